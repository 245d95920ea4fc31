/*
 * Tests the painting of chat rows by building rows in a real list control, drawing them one by
 * one, and comparing the result with the regions the rows laid out for themselves. A fixture holds
 * the row context, the list and the painter; its Add gives a row a message and lays it out, and
 * only then do the region rectangles used by the checks mean anything. Painting goes either into
 * an image, for checks on single pixels, or into a recording device, for checks on texts, fonts,
 * colours and fills. Tests steer the painter through the callbacks and values of its context, set
 * before the paint they affect. The later tests drive the shake animation and the withdrawal of
 * link previews, and the last one saves whole-room pictures to look at.
 */
#include "PaintRecorder.h"
#include "untChatItemPainter.h"

#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestMouse.h"
#include "TestPictures.h"
#include "VqGDIUtil.h"
#include "VqList.h"
#include "VqRGBHSLUtils.h"
#include "untCBListControl.h"
#include "untChatHandler.h"
#include "untChatItemTestKit.h"
#include "untChatPacketHandler.h"
#include "untChatTextMeasure.h"
#include "untUiFonts.h"
#include "untVqJSON.h"

#include <QDate>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextItem>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace ChatPaintColor;

// The width left to a row. The list is made wider than this by its scroll bar, so a painted row
// image is 500 px wide.
constexpr int RowWidth = 500;
// Differs from the fill of both bubble colours, so a pixel that nothing was painted on can be told
// from either bubble by exact comparison.
constexpr QRgb ViewBackground = qRgb(204, 206, 214);

// The kit's messages: room "R1", chat id "c1", sent 2024-05-02 15:05:09 by "me" or "other".
struct TMessages : chat_item_test::ChatItemRow
{
    using ChatItemRow::Message;
};

// Reaches the kit's Message through TMessages, whose using declaration makes that name public.
// With own false the sender is "other", which several tests rely on when they look up photos,
// names or readers.
TChatData Message(const QString& kind, bool own, const QString& text = QString(),
                  const QString& attachment = QString())
{
    return TMessages::Message(kind, own, text, attachment);
}

QImage Solid(QRgb color, int size = 20)
{
    // qRgb gives full alpha, so the premultiplied format stores the colour unchanged and tests can
    // compare pixels with it exactly.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A round photo shape: transparent outside the circle.
QImage RoundMask(int size)
{
    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the corners outside the circle are transparent only
    // because of this fill.
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(mask.rect());
    return mask;
}

// Antialiased corners of radius 0 are a square with the faintest rounding.
bool Near(QRgb pixel, QRgb color)
{
    // Sums the differences of the three channels and ignores alpha. Against white, (251, 251, 251)
    // gives 4 + 4 + 4 = 12 and passes, while (250, 251, 251) gives 13 and fails.
    return std::abs(qRed(pixel) - qRed(color)) + std::abs(qGreen(pixel) - qGreen(color)) +
               std::abs(qBlue(pixel) - qBlue(color)) <=
           12;
}

int Right(const QRect& r)
{
    // One past the last column, unlike QRect::right(), which is x + width - 1. A rectangle at x 10
    // with width 5 gives 15 while its last pixel is 14, so callers that read the edge pixel
    // subtract 1.
    return r.x() + r.width();
}

int Bottom(const QRect& r)
{
    // One past the last row, in the same way as Right.
    return r.y() + r.height();
}

QPoint Centre(const QRect& r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// A point of a text row's bubble shape that no text covers.
QPoint InsideBubble(const TCBChatItem& row, bool own)
{
    const QRect& bubble = row.Rects(ChatRegion::Bubble);
    // The visible shape starts 2 px inside the region for own rows and 8 px inside for others'
    // rows, so 5 and 11 both land 3 px within its left edge, halfway down.
    return QPoint(bubble.x() + (own ? 5 : 11), Centre(bubble).y());
}

// The baseline point of a text whose top-left corner is at (x, y).
QPointF TextAt(int x, int y, int pointSize, bool underline = false)
{
    // Text is drawn from its baseline, so the ascent is added to the top edge. The metrics must
    // come from the same font and point size as the painter uses, or y would be off by the
    // difference of the ascents.
    QFont font = ChatCanvasFont(pointSize);
    font.setUnderline(underline);
    return QPointF(x, y + QFontMetrics(font).ascent());
}

// A room cache that answers from a list the test fills by hand and reports itself as initialised
// from the start.
class TFakeRooms : public TChatRoomCache
{
public:
    const TVqStringItem* RoomEntry(const QString& roomId) const override { return List.GetItem(roomId); }
    bool IsInit() const override { return true; }
    const TChatViewServices& ChatViews() const override { return Services; }

    TVqStringList List;
    TFakeChatViews Views;
    // Built from Views, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    TChatViewServices Services = Views.Services();
};

// Holds everything a row needs to be laid out and painted without a chat window. A test gets its
// own instance, so rows and callbacks do not carry over to the next test.
class ChatPaint : public testing::Test
{
protected:
    ChatPaint()
    {
        Context.MyUserID = QStringLiteral("me");
        // Read through a callback rather than copied, so a test can change RoomType between rows
        // and the next query sees the new value.
        Context.RoomType = [this] { return RoomType; };
        // Must come before the first row is added: Add casts what the list creates to TCBChatItem,
        // which holds only with this item class in place.
        List.SetItemClass(TCBChatItem::ItemClass(Context));
        List.SetStopUpdate(true);
        // The scroll bar's width is added on top so that RowWidth remains for the rows.
        List.resize(RowWidth + TCBListControl::ScrollBarWidth, 1500);
        Painter.BindList(List);
    }

    // The view's part of the row state comes with the message: the unread count and the room's store.
    TCBChatItem& Add(const TChatData& data, qint32 unreadCount = 0)
    {
        // The list keeps the row, so the returned reference is good until the row is deleted or
        // the list is cleared.
        auto* row = static_cast<TCBChatItem*>(List.Items().Add());
        // The row gets its own copy of the message, so a test may change or reuse its TChatData
        // afterwards without affecting rows already added.
        row->SetChatData(std::make_shared<const TChatData>(data), RowStore, unreadCount);
        // Lays the row out for the message just set. Tests read the regions and the row height
        // straight after Add, so this has to follow SetChatData.
        row->CalcRect();
        return *row;
    }

    // Null for the plain fixture, where the row shows the unread count passed to Add. With a store
    // set, the count comes from the store's readers instead.
    TChatHandler* RowStore = nullptr;

    QImage Paint(TCBChatItem& row, QRgb background = ViewBackground)
    {
        // The image is exactly as large as the row and the row is drawn at its origin, so region
        // rectangles serve directly as pixel coordinates.
        QImage image(row.VWidth(), row.VHeight(), QImage::Format_ARGB32_Premultiplied);
        // Filled before drawing, so a pixel the painter leaves alone still has exactly the
        // background colour.
        image.fill(background);
        QPainter canvas(&image);
        Painter.ChatListControlItemDraw(row, canvas);
        return image;
    }

    void Record(TCBChatItem& row, TPaintRecorder& recorder)
    {
        // The same drawing call as in Paint, but the recorder is the paint device, so the checks
        // see the drawing operations instead of the finished pixels.
        QPainter canvas(&recorder);
        Painter.ChatListControlItemDraw(row, canvas);
    }

    QStringList Texts(TCBChatItem& row)
    {
        TPaintRecorder recorder;
        Record(row, recorder);
        return recorder.Texts();
    }

    // Moves the mouse onto the row, scrolling it into view first: a row that grew while
    // alone in the list grew upwards.
    void Hover(TCBChatItem& row)
    {
        if (row.VTop() < 0)
            row.SetVTop(0);
        // The point lies 2 px below the row's top edge, in viewport coordinates, so the list
        // itself finds the row and sets its mouse status, just as with a real mouse.
        SendMouse(*List.viewport(), QEvent::MouseMove, QPoint(5, row.VTop() + 2), Qt::NoButton);
    }

    void LeaveList()
    {
        QEvent leave(QEvent::Leave);
        // sendEvent delivers the event before it returns, so the row's mouse status can be checked
        // right after; it also leaves ownership of the event here, which is why a local object
        // will do.
        QApplication::sendEvent(List.viewport(), &leave);
    }

    // Starts as 0. Set it before adding or painting the row it is meant for.
    qint32 RoomType = 0;
    // The order of these members matters. Context is built from Measure, and since destruction
    // runs backwards, Painter and then List with its rows are gone before Context and Measure.
    TChatTextMeasure Measure{QFont(KoreanFontFamily(), 10)};
    TChatRowContext Context{Measure};
    TCBListControl List;
    TChatItemPainter Painter;
};

// ---- Bubbles ----

TEST_F(ChatPaint, OwnBubblesAreBlueOnTheRightOthersWhiteOnTheLeft)
{
    // Each row is checked in two halves of 250 px: its colour must appear more than 200 times in
    // its own half and not once in the opposite one.
    const QImage own = Paint(Add(Message("0", true, QStringLiteral("안녕하세요"))));
    const QImage other = Paint(Add(Message("0", false, QStringLiteral("반갑습니다"))));
    const QRect left(0, 0, RowWidth / 2, own.height());
    const QRect right(RowWidth / 2, 0, RowWidth / 2, own.height());
    const auto count = [](const QImage& image, const QRect& area, QRgb color) {
        int found = 0;
        // QRect::bottom() is the last row inside the area, hence the <=. The areas take their
        // height from the own row, so the second condition keeps the scan inside the other image
        // if that one is lower.
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                found += image.pixel(x, y) == (color);
        }
        return found;
    };
    EXPECT_GT(count(own, right, OwnBubble), 200);
    EXPECT_EQ(count(own, left, OwnBubble), 0);
    EXPECT_GT(count(other, left, White), 200);
    EXPECT_EQ(count(other, right, White), 0);
}

// Reads the outermost pixel of the corners. A rounded corner leaves that pixel as background, a
// square one fills it with the bubble colour.
TEST_F(ChatPaint, OwnBubblesHaveASquareBottomRightOthersASquareTopLeft)
{
    TCBChatItem& ownRow = Add(Message("0", true, QStringLiteral("내 말")));
    TCBChatItem& otherRow = Add(Message("0", false, QStringLiteral("남의 말")));
    // On these backgrounds neither bubble has an outline.
    const QImage own = Paint(ownRow, White);
    const QImage other = Paint(otherRow, ViewBackground);
    const QRect b = ownRow.Rects(ChatRegion::Bubble);
    // The visible shape is smaller than the bubble region: for own rows 2 px are left free on the
    // left, 10 on the right and 3 each above and below. A region of 100 by 40 at (300, 0) gives a
    // shape of 88 by 34 at (302, 3).
    const QRect ownShape(b.x() + 2, b.y() + 3, b.width() - 12, b.height() - 6);
    // The square corner is still drawn with antialiasing, so it is compared with a tolerance; the
    // rounded corners below must match the background exactly.
    EXPECT_TRUE(Near(own.pixel(Right(ownShape) - 1, Bottom(ownShape) - 1), OwnBubble));
    EXPECT_EQ(own.pixel(Right(ownShape) - 1, ownShape.y()), White);
    EXPECT_EQ(own.pixel(ownShape.x(), ownShape.y()), White);
    const QRect o = otherRow.Rects(ChatRegion::Bubble);
    // Mirrored margins for others' rows: 8 px on the left and 3 px on the right.
    const QRect otherShape(o.x() + 8, o.y() + 3, o.width() - 11, o.height() - 6);
    EXPECT_TRUE(Near(other.pixel(otherShape.x(), otherShape.y()), White));
    EXPECT_EQ(other.pixel(Right(otherShape) - 1, otherShape.y()), ViewBackground);
    EXPECT_EQ(other.pixel(Right(otherShape) - 1, Bottom(otherShape) - 1), ViewBackground);
}

TEST_F(ChatPaint, BubblesNearTheBackgroundGetADarkerOutline)
{
    // One combination of background and side. An own bubble needs its outline on the grey view
    // background, a white one on white, where its edge would otherwise vanish.
    struct TCase
    {
        QRgb Color;
        bool Own;
        bool Outlined;
    };
    const TCase cases[] = {
        {ViewBackground, true, true},
        {ViewBackground, false, false},
        {White, true, false},
        {White, false, true},
    };
    for (const TCase& c : cases) {
        // The painter decides on the outline from this colour, not from the canvas, so it has to
        // be the same colour that Paint fills the image with.
        Painter.Context().Color = c.Color;
        TCBChatItem& row = Add(Message("0", c.Own, QStringLiteral("테두리")));
        const QImage image = Paint(row, c.Color);
        const QRect b = row.Rects(ChatRegion::Bubble);
        // The leftmost column of the visible shape. It is read at half height, clear of the
        // rounded corners, where the pixel is either pure outline or pure fill.
        const int left = c.Own ? b.x() + 2 : b.x() + 8;
        const QRgb fill = c.Own ? OwnBubble : White;
        // The fill with red in the low byte, as ShiftLightness takes it.
        const quint32 fillColor = c.Own ? 0x00FFDFC4 : 0x00FFFFFF;
        const QRgb expected = c.Outlined ? ColorToARGB(ShiftLightness(fillColor, -15)) : fill;
        EXPECT_EQ(image.pixel(left, Centre(b).y()), expected) << c.Color << " own " << c.Own;
    }
}

// ---- The draw dispatch ----

TEST_F(ChatPaint, KindsWithoutAPainterPaintNothing)
{
    for (const char* kind : {"6", "7", "10", "13", "18", "25", "50", "56", "abc", ""}) {
        for (const bool own : {true, false}) {
            TCBChatItem& row = Add(Message(kind, own, QStringLiteral("보이지 않음")));
            // Gives the row a height whatever the layout made of it. With a height of 0 the image
            // would have no pixels and the check could not notice stray ink.
            row.SetVHeight(40);
            EXPECT_EQ(CountInkPixels(Paint(row)), 0) << kind << " own " << own;
        }
    }
}

TEST_F(ChatPaint, OwnRowsWithoutABodyShowOnlyTheirFooter)
{
    for (const char* kind : {"5", "19", "23"}) {
        TChatData data = Message(kind, true, QStringLiteral("본문"));
        // These kinds have no body when they are one's own, so the message text must not turn up
        // in the recorded texts even though it is set.
        TCBChatItem& row = Add(data, 2);
        const QStringList texts = Texts(row);
        QStringList footer;
        // A row may have no time text. The time is expected only if the row has one, while the
        // unread count of 2 must be there in any case.
        if (!row.State().DateStr.isEmpty())
            footer.append(row.State().DateStr);
        footer.append(QStringLiteral("2"));
        EXPECT_EQ(texts, footer) << kind;
    }
}

TEST_F(ChatPaint, StockSignalRowsGoToTheirOwnPainter)
{
    QStringList painted;
    // With this callback set, the row is handed over instead of being drawn by the painter itself.
    Painter.Context().DrawStockSignal = [&painted](TCBChatItem& row, QPainter&) {
        painted.append(row.ChatData()->ChatID);
    };
    // Added but not painted. Both rows carry the id "c1", so it is the length of the list, not the
    // id in it, that shows the callback ran once.
    Add(Message("12", false));
    TCBChatItem& row = Add(Message("12", true));
    Paint(row);
    EXPECT_EQ(painted, QStringList({QStringLiteral("c1")}));
}

TEST_F(ChatPaint, ARowWhosePaintingFailsLeavesTheOtherRowsIntact)
{
    // Throws in the middle of painting a row, for one sender only. Other senders get a null image
    // and fall back to the default photo.
    Painter.Context().UserPhoto = [](const QString& userId, const QString&) -> QImage {
        if (userId == u"broken")
            throw std::runtime_error("photo store gone");
        return QImage();
    };
    TCBChatItem& first = Add(Message("0", true, QStringLiteral("첫째")));
    TChatData brokenData = Message("0", false, QStringLiteral("깨진 줄"));
    brokenData.SenderId = QStringLiteral("broken");
    TCBChatItem& broken = Add(brokenData);
    TCBChatItem& last = Add(Message("0", false, QStringLiteral("마지막")));

    QImage canvasImage(RowWidth, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&canvasImage);
    // A transform other than the identity, so the check below can tell a restored canvas from one
    // that was merely reset.
    canvas.translate(3, 4);
    const QFont font = canvas.font();
    // The exception must not leave the draw call, and the canvas must come back with its transform
    // and font as they were. Otherwise the rows painted after this one would be shifted or use the
    // wrong font.
    EXPECT_NO_THROW(Painter.ChatListControlItemDraw(broken, canvas));
    EXPECT_EQ(canvas.transform(), QTransform::fromTranslate(3, 4));
    EXPECT_EQ(canvas.font(), font);
    canvas.end();

    // Here the list paints itself, so the background that Paint normally fills in has to come from
    // the viewport's palette.
    List.viewport()->setAutoFillBackground(true);
    QPalette palette = List.viewport()->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(ViewBackground));
    List.viewport()->setPalette(palette);
    const QImage image = RenderWidget(List);
    // The band of the list image that a row covers. VTop is needed because the rows now share one
    // image.
    const auto band = [&](const TCBChatItem& row) { return QRect(0, row.VTop(), RowWidth, row.VHeight()); };
    // A failed row leaves no half-painted remains: its band holds no ink, while the rows before
    // and after it are complete.
    EXPECT_EQ(CountInkPixels(image, band(broken)), 0);
    EXPECT_GT(CountInkPixels(image, band(first)), 100);
    EXPECT_GT(CountInkPixels(image, band(last)), 100);
    // Regions are relative to their row, so the row's top is added to reach the pixel in the list
    // image.
    EXPECT_EQ(image.pixel(InsideBubble(last, false) + QPoint(0, last.VTop())), White);
}

TEST_F(ChatPaint, ARowWithoutAMessagePaintsNothing)
{
    // Bypasses Add, so the row has neither a message nor a layout when it is painted.
    auto* row = static_cast<TCBChatItem*>(List.Items().Add());
    EXPECT_EQ(CountInkPixels(Paint(*row)), 0);
}

// ---- Footer: time, unread count, copy link ----

class ChatPaintStore : public ChatPaint
{
protected:
    // Points RowStore at an open store for room R1, so rows added afterwards take their unread
    // count from its readers rather than from the number passed in.
    void SetUp() override
    {
        Store.SetUserID(QStringLiteral("me"));
        Store.SetRoomID(QStringLiteral("R1"));
        Store.OpenDB();
        RowStore = &Store;
        // Against message 5, "me" and "other" have read up to 5, while a has reached 3 and b has
        // reached 1. Two readers are behind, so the expected count is 2.
        for (const char* reader : {R"({"userId":"me","start_cid":"1","last_read_cid":"5"})",
                                   R"({"userId":"a","start_cid":"1","last_read_cid":"3"})",
                                   R"({"userId":"b","start_cid":"1","last_read_cid":"1"})",
                                   R"({"userId":"other","start_cid":"1","last_read_cid":"5"})"})
            Store.SaveReader(*ParseJsonText(QByteArray(reader))->JSON());
    }

    TChatData StoredMessage(const QString& kind, const QString& text)
    {
        TChatData data = Message(kind, false, text);
        // The position that "me" and "other" have read up to and a and b have not.
        data.cId = 5;
        return data;
    }

    // Declared before Store, so it is still alive when the store is destroyed.
    DataRootGuard Root;
    TChatHandler Store;
};

TEST_F(ChatPaintStore, UnreadCountsShowOutsideChannelAndPlusIdRooms)
{
    // Members a and b have not read message 5 of "other".
    const std::pair<qint32, bool> cases[] = {{-1, true}, {0, true},  {1, true},  {2, false},
                                             {3, false}, {4, false}, {5, false}, {6, true},
                                             {7, false}, {8, false}, {9, false}};
    for (const auto& [roomType, shown] : cases) {
        RoomType = roomType;
        TChatData data = StoredMessage("0", QStringLiteral("읽었나요"));
        // The 7 is deliberately different from the store's answer of 2, so a row that kept the
        // number passed in would be caught by the last check.
        TCBChatItem& row = Add(data, 7);
        const QStringList texts = Texts(row);
        EXPECT_EQ(row.State().UnreadCount, shown ? 2 : 0) << roomType;
        // The list is searched for a whole text, so the 2 is found only as the count itself and
        // not as a digit of the time.
        EXPECT_EQ(texts.contains(QStringLiteral("2")), shown) << roomType;
        EXPECT_FALSE(texts.contains(QStringLiteral("7"))) << roomType;
    }
}

TEST_F(ChatPaintStore, AnEmptyNameFallsBackToTheMemberNameOfTheStore)
{
    // The name is saved first and then loaded with LoadUserData, before the row is painted with an
    // empty sender name.
    Store.SaveMember(*ParseJsonText(QByteArray(R"({"userId":"other","userName":"저장된 이름"})"))->JSON());
    Store.LoadUserData();
    TChatData data = StoredMessage("0", QStringLiteral("이름"));
    data.SenderName.clear();
    EXPECT_TRUE(Texts(Add(data)).contains(QStringLiteral("저장된 이름")));
}

TEST_F(ChatPaint, TimeAndUnreadCountSitAtTheirRegions)
{
    for (const bool own : {true, false}) {
        TChatData data = Message("0", own, QStringLiteral("시간"));
        TCBChatItem& row = Add(data, 3);
        TPaintRecorder recorder;
        Record(row, recorder);
        const QRect time = row.Rects(ChatRegion::Time);
        const TDrawnText drawnTime = recorder.Find(QStringLiteral("오후 3:05"));
        EXPECT_EQ(drawnTime.At, TextAt(time.x(), time.y(), 8));
        EXPECT_EQ(drawnTime.Color, Time);
        // 8 pt at 96 dpi is 8 * 96 / 72 = 10.67, which rounds to 11 px.
        EXPECT_EQ(drawnTime.PixelSize, 11);
        const QRect unread = row.Rects(ChatRegion::Unread);
        const TDrawnText count = recorder.Find(QStringLiteral("3"));
        EXPECT_EQ(count.At, TextAt(unread.x(), unread.y(), 8));
        EXPECT_EQ(count.Color, Unread);
    }
}

TEST_F(ChatPaint, HoveringACopyableRowShowsTheCopyLinkInPlaceOfTheCount)
{
    struct TCase
    {
        const char* Kind;
        bool Own;
        int Offset;
    };
    // Notes show their copy link 20 px further from the bubble.
    const TCase cases[] = {{"0", true, 0}, {"0", false, 0}, {"24", true, -20}, {"24", false, 20}};
    for (const TCase& c : cases) {
        // Leaves the row alone in the list, so the mouse position sent by Hover belongs to it.
        List.Items().Clear();
        TChatData data = Message(c.Kind, c.Own, QStringLiteral("복사할 말"));
        TCBChatItem& row = Add(data, 4);
        Hover(row);
        // The copy link depends on the mouse status at the time of painting. If the hover had
        // failed, the checks below would blame the painter for it.
        ASSERT_EQ(row.MouseStatus(), msEnter);
        TPaintRecorder recorder;
        Record(row, recorder);
        const QRect b = row.Rects(ChatRegion::Bubble);
        // For an own note with its bubble at x 300 this is 300 - 20 - 25 = 255. For another's note
        // whose bubble ends at 160 it is 160 + 20 + 3 = 183.
        const QRect copy = c.Own ? QRect(b.x() + c.Offset - 25, b.y() + 5, 25, 15)
                                 : QRect(Right(b) + c.Offset + 3, b.y() + 5, 25, 15);
        // Region 21 is set while the row is painted, not by the layout, so it is read only after
        // Record.
        EXPECT_EQ(row.Rects(21), copy) << c.Kind << " own " << c.Own;
        const TDrawnText link = recorder.Find(QStringLiteral("복사"));
        EXPECT_EQ(link.At, TextAt(copy.x(), copy.y(), 8, true));
        EXPECT_TRUE(link.Underline);
        EXPECT_EQ(link.Color, Time);
        EXPECT_FALSE(recorder.Texts().contains(QStringLiteral("4")));

        LeaveList();
        ASSERT_EQ(row.MouseStatus(), msLeave);
        // Painted again because the change back from link to count shows only in a new drawing.
        const QStringList after = Texts(row);
        EXPECT_TRUE(after.contains(QStringLiteral("4")));
        EXPECT_FALSE(after.contains(QStringLiteral("복사")));
        // The region stays for the click tests until the next copy link moves it.
        EXPECT_EQ(row.Rects(21), copy);
    }
}

TEST_F(ChatPaint, HoveringARowThatCannotBeCopiedKeepsItsCount)
{
    TChatData data = Message("1", true);
    TCBChatItem& row = Add(data, 1);
    Hover(row);
    ASSERT_EQ(row.MouseStatus(), msEnter);
    // Compares the complete list, so a copy link drawn in addition to the time and count would
    // fail as well.
    EXPECT_EQ(Texts(row), QStringList({row.State().DateStr, QStringLiteral("1")}));
    // The region is still null because no copy link was ever drawn for this row.
    EXPECT_TRUE(row.Rects(21).isNull());
}

TEST_F(ChatPaint, CopyableRowsAreTextKindsWithText)
{
    const std::pair<const char*, bool> cases[] = {
        {"0", true},  {"5", true},  {"11", true},  {"19", true},  {"20", true},  {"21", true},
        {"22", true}, {"23", true}, {"24", true},  {"60", true},  {"1", false},  {"2", false},
        {"3", false}, {"4", false}, {"12", false}, {"51", false}, {"55", false}, {"x", false},
    };
    for (const auto& [kind, copyable] : cases) {
        TCBChatItem& row = Add(Message(kind, false, QStringLiteral("말")));
        // Set by hand, so the answer depends on the kind alone and not on what text the row
        // derived from the message. Clearing it below shows that a copyable kind without text
        // cannot be copied either.
        row.State().MessageText = QStringLiteral("말");
        EXPECT_EQ(TChatItemPainter::CanCopyMessage(row), copyable) << kind;
        row.State().MessageText.clear();
        EXPECT_FALSE(TChatItemPainter::CanCopyMessage(row)) << kind;
    }
}

// ---- Text, marks and selection ----

TEST_F(ChatPaint, CellsTakeTheColourAndStyleOfTheirMark)
{
    // Expected look of one cell. The colour depends on whose row it is, underline and weight do
    // not.
    struct TExpect
    {
        QRgb Own;
        QRgb Other;
        bool Underline;
        bool Bold;
    };
    // a link, b user tag, c stock, d web address, e keyword, f plain.
    const TExpect expected[] = {
        {Link, Link, true, false}, {Link, Black, true, true},    {Stock, Stock, true, false},
        {Link, Link, true, false}, {Black, Black, false, false}, {Black, Black, false, false},
    };
    for (const bool own : {true, false}) {
        TCBChatItem& row = Add(Message("0", own, QStringLiteral("abcdef")));
        // The text has one cell per character, so cell i holds the letter 'a' + i, and the marks
        // can be set on single letters after the layout.
        TChatList& cells = row.TextList();
        cells[0].SetIsLink(true);
        cells[1].SetIsUserTag(true);
        cells[2].SetIsStock(true);
        cells[3].SetIsURL(true);
        cells[4].SetIsKeyword(true);
        TPaintRecorder recorder;
        Record(row, recorder);
        // Cell rectangles are relative to the text region, so its corner is added to get row
        // coordinates.
        const QPoint origin = row.Rects(ChatRegion::Text).topLeft();
        for (int i = 0; i < 6; ++i) {
            // Differently marked neighbours are drawn as texts of their own, so a single letter is
            // enough to find each one.
            const TDrawnText drawn = recorder.Find(QString(QChar(u'a' + i)));
            EXPECT_EQ(drawn.Color, own ? expected[i].Own : expected[i].Other) << i << " own " << own;
            EXPECT_EQ(drawn.Underline, expected[i].Underline) << i;
            EXPECT_EQ(drawn.Bold, expected[i].Bold) << i;
            const QPoint at = cells[i].Rect().topLeft() + origin;
            EXPECT_EQ(drawn.At, QPointF(at.x(), at.y() + QFontMetrics(ChatCanvasFont(10)).ascent())) << i;
        }
        // Only others' text rows mark an alarm keyword with a yellow background.
        const QPoint at = cells[4].Rect().topLeft() + origin;
        const QFontMetrics metrics(ChatCanvasFont(10));
        // The background is as wide as the letter's advance and as high as the font, not as large
        // as some other rectangle of the row.
        const QRect keyword(at, QSize(metrics.horizontalAdvance(u'e'), metrics.height()));
        EXPECT_EQ(recorder.Filled(keyword, KeywordBack), !own);
    }
}

// x is a selected link, y a selected keyword and z a plain letter. Selection overrides colours and
// backgrounds but leaves the link's underline.
TEST_F(ChatPaint, SelectedCellsAreWhiteOnBlueAndLoseTheirMarkColour)
{
    TCBChatItem& row = Add(Message("0", false, QStringLiteral("xyz")));
    TChatList& cells = row.TextList();
    cells[0].SetIsLink(true);
    cells[0].SetSelected(true);
    cells[1].SetIsKeyword(true);
    cells[1].SetSelected(true);
    TPaintRecorder recorder;
    Record(row, recorder);
    const QPoint origin = row.Rects(ChatRegion::Text).topLeft();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(recorder.Filled(cells[i].Rect().translated(origin), SelectedBack)) << i;
        EXPECT_EQ(recorder.Find(QString(QChar(u'x' + i))).Color, White) << i;
    }
    EXPECT_TRUE(recorder.Find(QStringLiteral("x")).Underline);
    EXPECT_EQ(recorder.Find(QStringLiteral("z")).Color, Black);
    // The only keyword is selected, so its yellow background must be replaced by the selection and
    // not drawn beneath it.
    for (const TDrawnFill& fill : recorder.Fills())
        EXPECT_NE(fill.Color, KeywordBack);
}

TEST_F(ChatPaint, OwnHtmlRowsDropTheSendersColours)
{
    const QString html = QStringLiteral("<p><span style=\"color:#ff0000\">빨간 글씨 빨간 글씨</span></p>");
    for (const bool own : {true, false}) {
        TChatData data = Message("0", own, html);
        // Makes the row treat the text as HTML, which the assertion on its document confirms
        // before any colours are compared.
        data.TxtType = 1;
        TCBChatItem& row = Add(data);
        ASSERT_NE(row.HtmlDoc(), nullptr);
        const QImage image = Paint(row, White);
        int red = 0;
        const QRect box = row.Rects(ChatRegion::Text);
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 for a clearly red pixel. Pure red counts, while an edge pixel half mixed
                // with white, about (255, 128, 128), does not, so the limit of 10 asks for solid
                // strokes.
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        EXPECT_EQ(red > 10, !own) << "own " << own;
    }
}

TEST_F(ChatPaint, CutTextsShowTheViewAllLink)
{
    // Answers for both sides by the common end of the name, with a magenta that occurs nowhere
    // else in the row. Which full name is asked for is checked separately below.
    Painter.Context().ChatPicture = [](const QString& name) {
        return name.endsWith(u"_text_detail_arrow") ? Solid(qRgb(255, 0, 255), 6) : QImage();
    };
    for (const bool own : {true, false}) {
        // 600 characters are enough for the row to cut its text, which the next assertion makes
        // sure of.
        TCBChatItem& row = Add(Message("0", own, QString(600, u'가')));
        ASSERT_TRUE(row.State().UseDetail);
        const QRect box = row.Rects(ChatRegion::Detail);
        // The link is centred vertically: with a box 34 px high and a font 18 px high its top is
        // (34 - 18) / 2 = 8 px below the box's top.
        const int top = box.y() + (box.height() - QFontMetrics(ChatCanvasFont(10)).height()) / 2;
        TPaintRecorder recorder;
        Record(row, recorder);
        const TDrawnText link = recorder.Find(QStringLiteral("전체보기"));
        EXPECT_EQ(link.At, TextAt(box.x() + (own ? 15 : 17), top, 10));
        EXPECT_EQ(link.Color, own ? Black : Time);
        EXPECT_FALSE(link.Underline);
        const QImage image = Paint(row);
        // Lands inside the 6 px arrow picture, measured from the right edge of the link's region.
        EXPECT_EQ(image.pixel(Right(box) - 35, box.y() + 17), qRgb(255, 0, 255));
    }
    // Records the complete picture names, since an own row has to ask for the right-hand arrow and
    // another's row for the left-hand one.
    QStringList asked;
    Painter.Context().ChatPicture = [&asked](const QString& name) {
        asked.append(name);
        return QImage();
    };
    Paint(Add(Message("0", true, QString(600, u'가'))));
    Paint(Add(Message("0", false, QString(600, u'가'))));
    EXPECT_EQ(asked, QStringList({QStringLiteral("right_text_detail_arrow"),
                                  QStringLiteral("left_text_detail_arrow")}));
}

// ---- Emoticons ----

TEST_F(ChatPaint, EmoticonsArePngFilesOrPlayedGifs)
{
    QTemporaryDir folder;
    const auto write = [&folder](const QString& name) {
        const QString path = folder.filePath(name);
        // The content is PNG whatever the name says. A file that is not drawn is therefore turned
        // down for its name and not because it cannot be read: "e2.PNG" shows that the extension
        // is matched in lower case.
        Solid(qRgb(0, 200, 0), 50).save(path, "PNG");
        return path;
    };
    // What should happen to one file: drawn by the painter, passed on to be played, or neither.
    struct TCase
    {
        QString File;
        bool Drawn;
        bool Played;
    };
    const TCase cases[] = {
        {write(QStringLiteral("e.png")), true, false},
        {write(QStringLiteral("e2.PNG")), false, false},
        {write(QStringLiteral("e.gif")), false, true},
        {write(QStringLiteral("e.bmp")), false, false},
        {folder.filePath(QStringLiteral("missing.png")), false, false},
    };
    for (const TCase& c : cases) {
        Painter.Context().EmoticonFile = [&c](const TChatData&) { return c.File; };
        QStringList played;
        Painter.Context().DrawGif = [&played](TCBChatItem&, QPainter&, const QString& file) {
            played.append(file);
        };
        for (const bool own : {true, false}) {
            TCBChatItem& row = Add(Message("1", own));
            const QImage image = Paint(row);
            // The picture is plain green, so the middle of the emoticon region tells whether it
            // was drawn.
            EXPECT_EQ(image.pixel(Centre(row.Rects(ChatRegion::Emoticon))) == qRgb(0, 200, 0), c.Drawn)
                << c.File.toStdString();
        }
        // Two entries for a GIF, one for the own row and one for the other's.
        EXPECT_EQ(played, c.Played ? QStringList({c.File, c.File}) : QStringList()) << c.File.toStdString();
    }
}

TEST_F(ChatPaint, AnEmoticonWithoutTextHasNoBubble)
{
    for (const bool own : {true, false}) {
        TCBChatItem& bare = Add(Message("1", own));
        TCBChatItem& worded = Add(Message("1", own, QStringLiteral("하하")));
        // The same inner point is read in both rows: it has the bubble colour only when the
        // emoticon comes with words.
        const QRgb bubble = own ? OwnBubble : White;
        EXPECT_NE(Paint(bare).pixel(InsideBubble(bare, own)), bubble) << own;
        EXPECT_EQ(Paint(worded).pixel(InsideBubble(worded, own)), bubble) << own;
    }
}

// ---- Others' photo and name ----

TEST_F(ChatPaint, OthersRowsShowTheMaskedPhotoOrTheDefaultPhoto)
{
    QList<QStringList> asked;
    // Notes the user and room of each request and has a photo for "other" alone; a null image
    // makes the painter use the default photo.
    Painter.Context().UserPhoto = [&asked](const QString& userId, const QString& roomId) {
        asked.append({userId, roomId});
        return userId == u"other" ? Solid(qRgb(0, 0, 255), 40) : QImage();
    };
    Painter.Context().ProfileMask = RoundMask(20);
    Painter.Context().ProfileImage = Solid(qRgb(0, 160, 0));
    TCBChatItem& withPhoto = Add(Message("0", false, QStringLiteral("사진")));
    const QImage photo = Paint(withPhoto);
    const QRect box = withPhoto.Rects(ChatRegion::Photo);
    EXPECT_EQ(photo.pixel(Centre(box)), qRgb(0, 0, 255));
    // The corner lies outside the mask's circle, so the square photo must let the background show
    // through there.
    EXPECT_EQ(photo.pixel(box.topLeft()), ViewBackground);

    TChatData data = Message("0", false, QStringLiteral("기본 사진"));
    data.SenderId = QStringLiteral("nophoto");
    TCBChatItem& without = Add(data);
    EXPECT_EQ(Paint(without).pixel(Centre(without.Rects(ChatRegion::Photo))), qRgb(0, 160, 0));

    // Photos of channel rooms and type 7 rooms are the room's own.
    asked.clear();
    // Types 2, 3 and 7 ask with the room id, types 0, 1 and 6 with an empty one. The list of
    // requests has to match in this order.
    for (const qint32 roomType : {0, 1, 2, 3, 6, 7}) {
        RoomType = roomType;
        TCBChatItem& row = Add(Message("0", false, QStringLiteral("방")));
        Paint(row);
    }
    const QStringList inRoom = {QStringLiteral("other"), QStringLiteral("R1")};
    const QStringList anywhere = {QStringLiteral("other"), QString()};
    EXPECT_EQ(asked, QList<QStringList>({anywhere, anywhere, inRoom, inRoom, anywhere, inRoom}));
}

TEST_F(ChatPaint, StaffNamesCarryTheOwnersOrTheStaffPrefix)
{
    TFakeRooms rooms;
    // The sender "other" owns R1 but not R2, and R9 is not in the list at all. A staff message
    // gets the owner's prefix in R1 and the staff prefix in the other two.
    rooms.List.Add(QStringLiteral("R1")).SetValues(QStringLiteral("ownerId"), QStringLiteral("other"));
    rooms.List.Add(QStringLiteral("R2")).SetValues(QStringLiteral("ownerId"), QStringLiteral("boss"));
    Painter.Context().Rooms = &rooms;
    struct TCase
    {
        const char* Room;
        const char* Staff;
        QString Name;
    };
    const TCase cases[] = {
        {"R1", "1", QStringLiteral("방장·상대")}, {"R2", "1", QStringLiteral("스탭·상대")},
        {"R9", "1", QStringLiteral("스탭·상대")}, {"R1", "2", QStringLiteral("방장·상대")},
        {"R1", "0", QStringLiteral("상대")},      {"R1", "", QStringLiteral("상대")},
        {"R1", "x", QStringLiteral("상대")},
    };
    for (const TCase& c : cases) {
        TChatData data = Message("0", false, QStringLiteral("공지"));
        data.RoomId = QString::fromLatin1(c.Room);
        // toInt returns 0 for text that is not a number, so the cases "" and "x" become ordinary
        // messages just like "0".
        data.IsStaffMsg = TStaffMsg(QString::fromLatin1(c.Staff).toInt());
        TCBChatItem& row = Add(data);
        TPaintRecorder recorder;
        Record(row, recorder);
        const TDrawnText name = recorder.Find(c.Name);
        // The name starts 10 px to the right of the photo and 1 px below the row's top.
        EXPECT_EQ(name.At, TextAt(Right(row.Rects(ChatRegion::Photo)) + 10, 1, 10)) << c.Room << c.Staff;
        EXPECT_EQ(name.Color, Black);
    }
}

TEST_F(ChatPaint, NamesFollowTheBuddyAliasExceptInChannels)
{
    // Knows just the alias of "other". For everything else nullopt tells the painter that there is
    // no entry, and the name from the message stays.
    Painter.Context().Directory = [](const QString& userId, std::string_view name) -> std::optional<QString> {
        if (userId == u"other" && name == "alias")
            return QStringLiteral("별명");
        return std::nullopt;
    };
    const std::pair<qint32, QString> cases[] = {{0, QStringLiteral("별명")},
                                                {1, QStringLiteral("별명")},
                                                {2, QStringLiteral("상대")},
                                                {7, QStringLiteral("상대")}};
    for (const auto& [roomType, name] : cases) {
        RoomType = roomType;
        EXPECT_TRUE(Texts(Add(Message("0", false, QStringLiteral("별명 확인")))).contains(name)) << roomType;
    }
}

// ---- System lines ----

TEST_F(ChatPaint, SystemLinesAreCentredInTheirColours)
{
    // Names the person an invite, leave or join line is about. The inviter in the first case is
    // the sender of the message.
    const QString users = QStringLiteral(R"({"user":[{"userId":"u2","userName":"박투자"}]})");
    struct TCase
    {
        const char* Kind;
        QString Text;
        QRgb Color;
    };
    const TCase cases[] = {
        {"51", QStringLiteral("상대님이 박투자님을 초대하였습니다"), Invite},
        {"52", QStringLiteral("박투자님이 퇴장했습니다."), Time},
        {"53", QStringLiteral("박투자님이 들어왔습니다."), Time},
        {"55", QStringLiteral("여기까지 읽으셨습니다."), Black},
    };
    for (const TCase& c : cases) {
        // Every case gets the same text and the same attachment. Only kind 55 shows the text; the
        // others build their line from the names.
        TChatData data = Message(c.Kind, false, QStringLiteral("여기까지 읽으셨습니다."), users);
        TCBChatItem& row = Add(data);
        TPaintRecorder recorder;
        Record(row, recorder);
        const TDrawnText line = recorder.Find(c.Text);
        EXPECT_EQ(line.Color, c.Color) << c.Kind;
        // 10 pt at 96 dpi is 10 * 96 / 72 = 13.33, which rounds to 13 px.
        EXPECT_EQ(line.PixelSize, 13) << c.Kind;
        // Centred between x 15 and the row's right edge.
        const int width = QFontMetrics(ChatCanvasFont(10)).horizontalAdvance(c.Text);
        // The middle is (15 + 500) / 2 = 257.5. A tolerance of 1 px allows for the text's start
        // being rounded to a whole pixel.
        EXPECT_NEAR(line.At.x() + width / 2.0, (15 + RowWidth) / 2.0, 1.0) << c.Kind;
    }
}

TEST_F(ChatPaint, DateLinesReadTheDateOrShowToday)
{
    const QString today =
        QLocale(QLocale::Korean).toString(QDate::currentDate(), QStringLiteral("yyyy년 M월 d일 dddd"));
    // Single-digit months and days are accepted and a time after the date is ignored. Slashes, an
    // empty text and a day that does not exist, such as 30 February, lead to today's date.
    const std::pair<const char*, QString> cases[] = {
        {"2024-05-02", QStringLiteral("2024년 5월 2일 목요일")},
        {"2024-05-02 15:05:09", QStringLiteral("2024년 5월 2일 목요일")},
        {"2024-5-2", QStringLiteral("2024년 5월 2일 목요일")},
        {"2023-12-31 23:59:59.123", QStringLiteral("2023년 12월 31일 일요일")},
        {"2024/05/02", today},
        {"2024-02-30", today},
        {"", today},
    };
    for (const auto& [date, text] : cases)
        EXPECT_EQ(TChatItemPainter::DateLineText(QString::fromLatin1(date)), text) << date;
}

TEST_F(ChatPaint, PillLinesAreCentredOrSpanTheRow)
{
    struct TCase
    {
        const char* Kind;
        int Width;
        QRgb Fill;
    };
    // The 120 px case makes the date wider than the space left for it, so the pill has to run to
    // the row's edge.
    const TCase cases[] = {{"54", RowWidth, White}, {"55", RowWidth, OwnBubble}, {"54", 120, White}};
    for (const TCase& c : cases) {
        // Must happen before Add, because the row is laid out for the width the list has at that
        // moment.
        List.resize(c.Width + TCBListControl::ScrollBarWidth, 1500);
        TChatData data = Message(c.Kind, false, QStringLiteral("여기까지 읽으셨습니다."));
        data.ChatDate = QStringLiteral("2024-05-02");
        TCBChatItem& row = Add(data);
        const QImage image = Paint(row);
        // string_view compares the characters; == on the two char pointers would compare
        // addresses.
        const QString text = c.Kind == std::string_view("54") ? QStringLiteral("2024년 5월 2일 목요일")
                                                              : QStringLiteral("여기까지 읽으셨습니다.");
        const int w = QFontMetrics(ChatCanvasFont(10)).horizontalAdvance(text);
        const int a = c.Width - 15;
        // At width 500, a is 485. A text 165 px wide gives left (485 - 165) / 2 = 160 and right
        // 160 + 165 + 30 = 355. At width 120, a is 105, and a text at least that wide gives left
        // 15 and right 120.
        const int left = w < a ? (a - w) / 2 : 15;
        const int right = w < a ? left + w + 30 : c.Width;
        // 3 px below the pill's top edge, which is at 2 for the date line and at 5 for the other
        // one.
        const int y = c.Kind == std::string_view("54") ? 2 + 3 : 5 + 3;
        // Both probes stay 16 px inside the ends, past the rounded parts.
        EXPECT_EQ(image.pixel(left + 16, y), c.Fill) << c.Kind << " " << c.Width;
        EXPECT_EQ(image.pixel(right - 17, y), c.Fill) << c.Kind << " " << c.Width;
        // Only a centred pill has free background beside it; one that spans the row has nothing to
        // compare there.
        if (left > 15) {
            EXPECT_EQ(image.pixel(left - 2, y), ViewBackground) << c.Kind;
        }
        if (right < c.Width) {
            EXPECT_EQ(image.pixel(right + 1, y), ViewBackground) << c.Kind;
        }
        TPaintRecorder recorder;
        Record(row, recorder);
        EXPECT_EQ(recorder.Find(text).Color, Black);
    }
}

// ---- Search highlight ----

TEST_F(ChatPaint, TheCurrentSearchHitIsDarkened)
{
    QString hit;
    // Captures hit by reference, so assigning to it changes the answer for the next paint without
    // touching the row.
    Painter.Context().SearchHit = [&hit] { return hit; };
    TCBChatItem& row = Add(Message("0", false, QStringLiteral("검색어")));
    const QRect area = row.Rects(ChatRegion::Area);
    // Inside the whole-message region, beside the photo.
    const QPoint probe(area.x() + 1, area.y() + 1);
    const QRgb plain = Paint(row).pixel(probe);
    hit = QStringLiteral("c1");
    const QColor dark = Paint(row).pixelColor(probe);
    const QColor before = QColor::fromRgb(plain);
    // Each channel keeps 185/255 of its value, so 204 becomes 148. The tolerance of 1 covers
    // rounding in the blend.
    EXPECT_NEAR(dark.red(), before.red() * 185 / 255, 1);
    EXPECT_NEAR(dark.green(), before.green() * 185 / 255, 1);
    EXPECT_NEAR(dark.blue(), before.blue() * 185 / 255, 1);
    // One pixel to the left of the message region keeps the background, so the darkening is
    // confined to the region.
    EXPECT_EQ(Paint(row).pixel(area.x() - 1, area.y() + 1), ViewBackground);
    hit = QStringLiteral("c2");
    // With another message as the hit, the row is plain again; the highlight follows the callback
    // and does not stick to the row.
    EXPECT_EQ(Paint(row).pixel(probe), plain);
}

// ---- Shake of a jumped-to row ----

QList<int> Ticks(TChatRowShake& shake, const TCBChatItem& row)
{
    QList<int> lefts;
    // Calls the timer's handler directly and processes no events in between, so the real timer
    // cannot add steps of its own. The guard ends the loop after 100 ticks if a shake never
    // finishes.
    for (int guard = 0; shake.Active() && guard < 100; ++guard) {
        shake.TimerChatAniTimer();
        lefts.append(row.VLeft());
    }
    return lefts;
}

TEST_F(ChatPaint, AShakeSlidesInBouncesOnceAndRestsAtZero)
{
    // The last tick only ends the shake.
    const QList<int> fromRight = {37, 34, 31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1,
                                  10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0, 0};
    QList<int> fromLeft;
    for (const int left : fromRight)
        fromLeft.append(-left);
    // Own rows of kinds 0 and 1 come in from the left with mirrored values, while own rows of
    // kinds 12 and 21 come from the right like the others' row.
    const std::tuple<const char*, bool, QList<int>> cases[] = {
        {"0", false, fromRight}, {"0", true, fromLeft},   {"1", true, fromLeft},
        {"21", true, fromRight}, {"12", true, fromRight}, {"22", false, fromRight},
    };
    for (const auto& [kind, own, lefts] : cases) {
        TCBChatItem& row = Add(Message(kind, own, QStringLiteral("답장 원문")));
        TChatRowShake shake;
        shake.Start(row);
        EXPECT_TRUE(shake.Active());
        EXPECT_EQ(shake.AniOrgMsg(), &row);
        EXPECT_EQ(Ticks(shake, row), lefts) << kind << " own " << own;
        EXPECT_FALSE(shake.Active());
        // Phase 2 is the finished state; a fresh start resets it to 0.
        EXPECT_EQ(shake.Phase(), 2);
    }
}

TEST_F(ChatPaint, ANewShakePutsTheRunningOneBack)
{
    TCBChatItem& first = Add(Message("0", false, QStringLiteral("하나")));
    TCBChatItem& second = Add(Message("0", true, QStringLiteral("둘")));
    TChatRowShake shake;
    shake.Start(first);
    shake.TimerChatAniTimer();
    shake.TimerChatAniTimer();
    ASSERT_EQ(first.VLeft(), 34);
    // Starting on another row while the first is at 34 must put the first back to 0, since no
    // further tick would move it and it would stay shifted.
    shake.Start(second);
    EXPECT_EQ(first.VLeft(), 0);
    EXPECT_EQ(shake.Phase(), 0);
    shake.TimerChatAniTimer();
    // The new shake begins at its own first step, on the left because this row is an own one, and
    // carries over nothing from the interrupted shake.
    EXPECT_EQ(second.VLeft(), -37);
    EXPECT_EQ(first.VLeft(), 0);
}

TEST_F(ChatPaint, AShakeEndsWhenItsRowIsRemoved)
{
    TCBChatItem& row = Add(Message("0", false, QStringLiteral("지워질 줄")));
    TChatRowShake shake;
    shake.Start(row);
    shake.TimerChatAniTimer();
    // Destroys the row, so the reference must not be used from here on, and the shake has to let
    // go of its pointer at once.
    List.Items().DeleteItem(&row);
    EXPECT_FALSE(shake.Active());
    EXPECT_EQ(shake.AniOrgMsg(), nullptr);
    // A tick that still arrives after the removal must do nothing, as the row it would move no
    // longer exists.
    shake.TimerChatAniTimer();
    EXPECT_FALSE(shake.Active());
}

TEST_F(ChatPaint, AShakeRunsOnItsTimer)
{
    TCBChatItem& row = Add(Message("0", false, QStringLiteral("타이머")));
    TChatRowShake shake;
    shake.Start(row);
    // Unlike the tests above, this one leaves the ticks to the real timer and only waits for the
    // shake to end.
    EXPECT_TRUE(WaitUntil([&shake] { return !shake.Active(); }));
    EXPECT_EQ(row.VLeft(), 0);
    EXPECT_EQ(shake.Phase(), 2);
}

// ---- Link previews of withdrawn messages ----

// A recalled or blinded message shows nothing of its preview and fetches nothing more for it,
// also when the page's fetch ends after the message was withdrawn.
TEST_F(ChatPaint, ARecalledOrBlindedMessageDropsItsPreviewAndFetchesNothing)
{
    int pages = 0;
    int pictures = 0;
    // Page requests come from the row's context and picture requests from the painter's, so each
    // kind is counted where it starts.
    Context.FetchSiteInfo = [&pages](TCBChatItem&, const QString&) { ++pages; };
    Painter.Context().FetchSitePicture = [&pictures](TCBChatItem&) { ++pictures; };
    // What the end of the page's fetch does to the row.
    const auto pageRead = [](TCBChatItem& row) {
        TChatSiteInfo& info = row.SiteInfo();
        info.IsSite = true;
        info.ImageURL = QStringLiteral("http://qirra.example/news.png");
        info.Title = QStringLiteral("기사 제목");
        row.ForceInvalidate();
        row.CalcRect();
    };
    struct TCase
    {
        const char* Name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*Withdraw)(TChatData& data);
    };
    const TCase cases[] = {
        {"recalled", [](TChatData& data) { data = data.Recalled(); }},
        {"blinded", [](TChatData& data) { data = data.Blinded(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        pages = 0;
        pictures = 0;
        TCBChatItem& row = Add(Message("0", false, QStringLiteral("이것 보세요 http://qirra.example/news")));
        // Adding the row with a web address in its text already asks for the page once. The count
        // must still be 1 at the end, after the withdrawal and the late result.
        ASSERT_EQ(pages, 1);
        pageRead(row);
        ASSERT_TRUE(row.SiteInfo().IsSite);

        // The view hands the row its message again, withdrawn.
        TChatData withdrawn = *row.ChatData();
        c.Withdraw(withdrawn);
        row.SetChatData(std::make_shared<const TChatData>(withdrawn));
        row.CalcRect();
        EXPECT_FALSE(row.SiteInfo().IsSite);
        EXPECT_FALSE(Texts(row).contains(QStringLiteral("기사 제목")));
        // A page that was still being fetched comes in now.
        pageRead(row);
        EXPECT_FALSE(row.SiteInfo().IsSite);
        EXPECT_FALSE(Texts(row).contains(QStringLiteral("기사 제목")));
        EXPECT_EQ(pages, 1);
        // The row is painted only after its withdrawal, so a picture request counted here would
        // come from the withdrawn message.
        EXPECT_EQ(pictures, 0);
    }
}

// ---- Pictures for people ----

TEST_F(ChatPaint, PaintsAOneToOneRoom)
{
    Painter.Context().ProfileMask = RoundMask(20);
    Painter.Context().UserPhoto = [](const QString& userId, const QString&) {
        QImage photo(40, 40, QImage::Format_RGB32);
        photo.fill(userId == u"other" ? qRgb(255, 170, 80) : qRgb(120, 160, 220));
        return photo;
    };
    QString hit;
    Painter.Context().SearchHit = [&hit] { return hit; };
    const auto add = [this](const char* kind, bool own, const QString& text, const QString& date,
                            const QString& attachment = QString()) -> TCBChatItem& {
        TChatData data = Message(kind, own, text, attachment);
        data.ChatDate = date;
        // The count is taken before the row is added, so the ids run c0, c1, c2 and so on. They
        // have to differ here, unlike the kit's fixed "c1", so that the search hit darkens a
        // single row.
        data.ChatID = QStringLiteral("c%1").arg(List.Items().Count());
        data.SenderName = own ? QStringLiteral("나") : QStringLiteral("김주주");
        return Add(data, own ? 1 : 0);
    };
    add("54", false, QString(), QStringLiteral("2024-05-02"));
    add("53", false, QString(), QStringLiteral("2024-05-02 09:00:00"),
        QStringLiteral(R"({"user":[{"userId":"other","userName":"김주주"}]})"));
    add("0", false, QStringLiteral("안녕하세요! 오늘 삼성전자 실적 발표 보셨어요?"),
        QStringLiteral("2024-05-02 09:01:00"));
    TCBChatItem& mine = add("0", true, QStringLiteral("네, 봤어요. 반도체 부문이 예상보다 좋네요 ^^"),
                            QStringLiteral("2024-05-02 09:02:00"));
    TCBChatItem& marked =
        add("0", false, QStringLiteral("저는 SK하이닉스도 관심 있게 보고 있어요. http://qirra.example/news"),
            QStringLiteral("2024-05-02 09:03:00"));
    // Cells 3 to 8 are the six characters of the stock name; cells 0 and 1, marked below as a
    // keyword, are the first word of the sentence.
    for (int i = 3; i < 9; ++i)
        marked.TextList()[i].SetIsStock(true);
    for (int i = 0; i < 2; ++i)
        marked.TextList()[i].SetIsKeyword(true);
    add("55", false, QStringLiteral("여기까지 읽으셨습니다."), QStringLiteral("2024-05-02 09:03:00"));
    add("0", true, QStringLiteral("장 마감 후에 다시 얘기해요!\r\n좋은 하루 보내세요."),
        QStringLiteral("2024-05-02 15:31:00"));
    for (int i = 0; i < 4; ++i)
        mine.TextList()[i].SetSelected(true);
    // Leaves the mouse on the own message, so the picture shows its copy link where the unread
    // count would be.
    Hover(mine);

    List.viewport()->setAutoFillBackground(true);
    QPalette palette = List.viewport()->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(ViewBackground));
    List.viewport()->setPalette(palette);
    // Makes the list as high as all its rows together, so the picture holds the whole room without
    // scrolling.
    List.resize(RowWidth + TCBListControl::ScrollBarWidth, List.Items().ClientHeight() + 10);
    const QImage room = RenderWidget(List);
    EXPECT_FALSE(SaveTestPicture(room, QStringLiteral("chat-paint-one-to-one")).isEmpty());
    EXPECT_GT(CountInkPixels(room), 5000);

    // Set only after the first picture was taken, so the same room is saved once plain and once
    // with this message highlighted.
    hit = marked.ChatData()->ChatID;
    EXPECT_FALSE(SaveTestPicture(RenderWidget(List), QStringLiteral("chat-paint-search-hit")).isEmpty());
}

} // namespace
