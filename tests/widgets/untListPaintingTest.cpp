/*
 * Paints list rows off screen and checks them in three ways: by single pixels, by the texts drawn
 * and by the rectangles that painting leaves in the row for hit tests. Those rectangles come from
 * the last paint, so a row is painted before its buttons are looked up. The fixture gives the
 * painters a photo cache in a temporary folder and restores the process-wide properties
 * afterwards. Later tests put the painters into real list views, and the last one follows a photo
 * from the test server through the cache to a repaint of the rows that show it.
 */
#include "untListPainting.h"
#include "EventWait.h"
#include "PaintRecorder.h"
#include "PhotoCacheFill.h"
#include "TestPictures.h"
#include "TrustedServerSuite.h"
#include "untListPictures.h"
#include "untPhotoControl.h"
#include "untProperties.h"
#include "untTypes.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <QHash>

#include <functional>
#include <memory>

namespace {

constexpr int RowWidth = 320;
// A photo is filled with one of these colours, so a single pixel tells which photo was drawn.
constexpr QRgb Red = qRgb(0xE0, 0x20, 0x20);
constexpr QRgb Green = qRgb(0x20, 0xC0, 0x40);
constexpr QRgb Blue = qRgb(0x20, 0x40, 0xE0);
constexpr QRgb Yellow = qRgb(0xF0, 0xD0, 0x10);

TRowPaintState StateOf(int height, bool selected = false, bool hovered = false, bool expanded = true)
{
    // The row starts at the origin, so row coordinates and picture coordinates are the same in the
    // tests below.
    return {QRect(0, 0, RowWidth, height), selected, hovered, expanded};
}

QImage PaintRow(const TRowPainter& painter, TVqListItemEx& row, const TRowPaintState& state)
{
    QImage image(state.Rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta); // a row that is not filled shows it
    QPainter canvas(&image);
    painter(canvas, row, state);
    return image;
}

// The tests compare the result as an ordered list, so it fixes the order of drawing as well as the
// wording.
QStringList RowTexts(const TRowPainter& painter, TVqListItemEx& row, const TRowPaintState& state)
{
    TPaintRecorder recorder;
    QPainter canvas(&recorder);
    painter(canvas, row, state);
    return recorder.Texts();
}

TVqListItemEx* AddRow(TVqListItemEx* parent, int tag, const QString& caption, std::unique_ptr<TBaseItem> data,
                      std::unique_ptr<TVqListItemEx>* owner = nullptr)
{
    // With a parent, the parent owns the row and frees it. Without one, owner must be given, as it
    // is dereferenced, and a row it already held is freed.
    auto* row = new TVqListItemEx();
    row->setText(0, caption);
    row->setData(0, RowTagRole, tag);
    row->SetItemData(std::move(data));
    if (parent)
        parent->addChild(row);
    else
        owner->reset(row);
    return row;
}

std::unique_ptr<TItemUser> User(const QString& id, const QString& name, const QString& alias = QString())
{
    auto user = std::make_unique<TItemUser>();
    user->SetUserID(id);
    user->SetUserName(name);
    user->SetAlias(alias);
    return user;
}

std::unique_ptr<TItemGroup> Group(qint32 groupType = 0)
{
    auto group = std::make_unique<TItemGroup>();
    group->SetGroupType(groupType);
    return group;
}

QRect ButtonRect(const TVqListItemEx& row, const QString& name)
{
    // The stored right and bottom edges lie one beyond the button, so they are pulled in. A stored
    // right edge of 315 gives right() 314, the button's last column.
    return TextToRect(row.ButtonList().GetItem(name)->GetValues(u"rect")).adjusted(0, 0, -1, -1);
}

// Rows of the picture that hold pixels other than the colour, within the columns.
std::pair<int, int> InkRows(const QImage& image, int left, int right, QRgb background)
{
    // Both stay at -1 if no pixel differs. The right column is not included, and one differing
    // pixel is enough to count a line, hence the break.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            if (image.pixel(x, y) != (background | 0xFF000000)) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// A photo cache below a temporary data root, with photos of solid colours.
class ListPainting : public testing::Test
{
protected:
    ListPainting()
    {
        // The variable must be set before the photo cache is opened below, so that the cache lands
        // in the temporary folder.
        qputenv("QIRRA_HOME", FHome.path().toUtf8());
        FPhotos = std::make_unique<TPhotoControl>();
        FPhotos->OpenCacheDB(true);
        // Properties() is shared by the whole process, so the values that tests change are kept
        // here and put back in the destructor.
        FOldUserID = Properties().UserID();
        FOldDisplayUserId = Properties().Data.Main.DisplayUserId;
    }
    ~ListPainting() override
    {
        // The cache is closed while its folder and QIRRA_HOME still exist.
        FPhotos.reset();
        Properties().SetUserID(FOldUserID);
        Properties().Data.Main.DisplayUserId = FOldDisplayUserId;
        qunsetenv("QIRRA_HOME");
    }

    void PutPhoto(const QString& key, QRgb color, const QString& roomId = QString())
    {
        PutCachedPhoto(*FPhotos, key, color, roomId);
    }

    QTemporaryDir FHome;
    std::unique_ptr<TPhotoControl> FPhotos;
    QString FOldUserID;
    bool FOldDisplayUserId = false;
};

const TRowPainter UserPainter = DrawUserItem;
const TRowPainter RoomPainter = DrawChatRoomItem;

TRowPainter MemberPainter(const TMemberListInfo& list)
{
    // The list information is captured by value because callers pass a temporary that is gone
    // before the first row is painted.
    return [list](QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state) {
        DrawMemberItem(list, canvas, row, state);
    };
}

} // namespace

TEST(ListPictures, EverySetItemIsDrawnAndFoundByName)
{
    const struct
    {
        const TPngCollection& Set;
        qsizetype Count;
    } sets[] = {{ImglProfile(), 24}, {ImglProfileMask(), 7}, {ImglIcon(), 16}};
    for (const auto& s : sets) {
        ASSERT_EQ(s.Set.size(), s.Count);
        for (const TPngItem& item : s.Set) {
            EXPECT_GT(CountInkPixels(item.Png), 0) << item.Name.toStdString();
            // The name is looked up in capitals and must lead to this very item, so case does not
            // count and no earlier item may have the same name.
            EXPECT_EQ(FindPngByName(s.Set, item.Name.toUpper()), &item.Png) << item.Name.toStdString();
        }
    }
    // A mask is named after its edge length, so its name and its size must agree.
    for (const TPngItem& mask : ImglProfileMask())
        EXPECT_EQ(mask.Png.size(), QSize(mask.Name.toInt(), mask.Name.toInt()));
    EXPECT_EQ(GetProfileImage(1).size(), QSize(42, 42));
    EXPECT_EQ(FindPngByName(ImglIcon(), QStringLiteral("Number_Badge")), &ImglIcon().at(8).Png);
    // Only a whole name counts; the beginning of Number_Badge finds nothing.
    EXPECT_EQ(FindPngByName(ImglIcon(), QStringLiteral("number")), nullptr);
    // Indexes start at 0: sixteen icons end at 15, so 16 is already outside. Indexes outside a set
    // give an empty picture.
    EXPECT_TRUE(GetIconImage(16).isNull());
    EXPECT_TRUE(GetProfileMaskImage(-1).isNull());
}

TEST(ListPictures, AMaskedPhotoIsMadeOncePerPhotoAndTakesTheMasksShape)
{
    // A wide photo: only its centred square, the red part, is used.
    QImage photo(300, 100, QImage::Format_RGB32);
    photo.fill(Green);
    // The temporary painter ends with this statement, so the picture is finished before it is
    // used.
    QPainter(&photo).fillRect(100, 0, 100, 100, QColor(Red));
    const QPixmap first = MaskedPhoto(photo, 3);
    // An equal cache key means the same pixmap came back and was not made again. Another mask
    // needs a pixmap of its own.
    EXPECT_EQ(first.cacheKey(), MaskedPhoto(photo, 3).cacheKey());
    EXPECT_NE(first.cacheKey(), MaskedPhoto(photo, 0).cacheKey());
    const QImage shaped = first.toImage();
    ASSERT_EQ(shaped.size(), QSize(42, 42));
    // The corner lies outside the mask's shape and must be fully transparent.
    EXPECT_EQ(qAlpha(shaped.pixel(0, 0)), 0);
    // The two outer points tell cropping from squeezing. At x = 3 the centred square is read near
    // photo column 107, which is red; the whole photo squeezed into 42 pixels would be read near
    // column 21, which is green.
    for (const QPoint at : {QPoint(21, 21), QPoint(3, 21), QPoint(38, 21)})
        EXPECT_EQ(shaped.pixel(at), Red | 0xFF000000) << at.x();
    // An empty photo and an index past the seven masks both give an empty pixmap.
    EXPECT_TRUE(MaskedPhoto(QImage(), 3).isNull());
    EXPECT_TRUE(MaskedPhoto(photo, 7).isNull());
}

TEST_F(ListPainting, BuddyRowsShowThePhotoOrTheDefaultPictureWhereTheyStoreIt)
{
    PutPhoto(QStringLiteral("kim"), Red);
    const struct
    {
        int Tag;
        const char* Id;
        // Both sizes sit in the middle of a row 55 high: (55 - 42) / 2 is 6, and (55 - 48) / 2 is
        // 3 after rounding down.
        QRect Photo;
        QRgb Expected; // 0: the default picture
    } cases[] = {
        {12, "kim", QRect(15, 6, 42, 42), Red},
        {12, "park", QRect(15, 6, 42, 42), 0},
        {10, "park", QRect(15, 3, 48, 48), 0}, // the own row's picture is larger
    };
    for (const auto& c : cases) {
        std::unique_ptr<TVqListItemEx> row;
        AddRow(nullptr, c.Tag, QStringLiteral("이름"),
               User(QString::fromLatin1(c.Id), QStringLiteral("이름")), &row);
        const QImage image = PaintRow(UserPainter, *row, StateOf(55));
        SaveTestPicture(image,
                        QStringLiteral("ListPainting-buddy-%1-%2").arg(c.Tag).arg(QLatin1String(c.Id)));
        EXPECT_EQ(row->ItemData()->PhotoRect(), c.Photo) << c.Id;
        // The probe lies four pixels inside the left edge at half height. For the smaller picture
        // that is (19, 27) in the row and (4, 21) in the default picture.
        const QPoint probe = c.Photo.topLeft() + QPoint(4, c.Photo.height() / 2);
        const QImage fallback = GetProfileImage(c.Tag == 10 ? 2 : 1);
        const QRgb expected = c.Expected ? c.Expected : fallback.pixel(probe - c.Photo.topLeft());
        EXPECT_EQ(image.pixel(probe), expected | 0xFF000000) << c.Id;
        // The row's corner lies outside the photo and shows that the row was filled with white.
        EXPECT_EQ(image.pixel(0, 0), qRgb(0xFF, 0xFF, 0xFF)) << c.Id;
    }
}

TEST_F(ListPainting, BuddyRowNamesFollowTheAliasTheIdSwitchAndTheGroup)
{
    Properties().SetUserID(QStringLiteral("me#google"));
    const struct
    {
        bool DisplayUserId;
        int Tag;
        const char* Id;
        const char* Alias;
        qint32 GroupType;
        const char* Branch;
        // The first text is the alias, or the name without one. The second is the name below an
        // alias, or the id when ids are shown. An id starting with ## gets no second text, the own
        // row names its login kind, and a group of type 2 shows the branch, or nothing if that is
        // empty.
        QStringList Expected;
    } cases[] = {
        {false, 12, "kim", "", 0, "", {"김철수"}},
        {false, 12, "kim", "철수형", 0, "", {"철수형", "김철수"}},
        {true, 12, "kim", "철수형", 0, "", {"철수형", "kim"}},
        {true, 12, "kim", "", 0, "", {"김철수", "kim"}},
        {true, 13, "##news", "", 0, "", {"김철수"}},
        {true, 10, "me#google", "", 0, "", {"김철수", "구글 계정 로그인"}},
        {true, 12, "kim", "", 2, "강남지점", {"김철수", "강남지점"}},
        {true, 12, "kim", "", 2, "", {"김철수"}},
    };
    for (const auto& c : cases) {
        Properties().Data.Main.DisplayUserId = c.DisplayUserId;
        std::unique_ptr<TVqListItemEx> header;
        // The group type reaches the painter through the parent row, so the header must exist
        // before the user's row is added.
        AddRow(nullptr, 2, QStringLiteral("그룹"), Group(c.GroupType), &header);
        auto user = User(QString::fromUtf8(c.Id), QStringLiteral("김철수"), QString::fromUtf8(c.Alias));
        user->SetBranchName(QString::fromUtf8(c.Branch));
        // Row 10 has no parent. It is put into the same owner as the header, which frees the
        // header.
        TVqListItemEx* row = AddRow(c.Tag == 10 ? nullptr : header.get(), c.Tag, QStringLiteral("김철수"),
                                    std::move(user), c.Tag == 10 ? &header : nullptr);
        EXPECT_EQ(RowTexts(UserPainter, *row, StateOf(55)), c.Expected) << c.Id << " " << c.DisplayUserId;
        // One line sits in the middle; two lines reach the lower part of the row.
        const QImage image = PaintRow(UserPainter, *row, StateOf(55));
        // Columns from 80 on lie right of the photo, which ends at 57, so only the text is
        // measured.
        const auto [top, bottom] = InkRows(image, 80, RowWidth, qRgb(0xFF, 0xFF, 0xFF));
        EXPECT_EQ(bottom > 40, c.Expected.size() == 2) << c.Id << " " << top << "-" << bottom;
    }
}

TEST_F(ListPainting, HeadersShowCountArrowAndButtonsThatHitTestsFind)
{
    std::unique_ptr<TVqListItemEx> header;
    AddRow(nullptr, 2, QStringLiteral("주식 모임"), Group(0), &header);
    header->AddButton(QStringLiteral("groupchat"), QStringLiteral("그룹쪽지"));
    header->AddButton(QStringLiteral("groupchat_add"), QStringLiteral("+"))
        .SetValue(u"icon_index"_qs, u"15"_qs);
    // The header's count is the number of its child rows, so three children give the "3" expected
    // below.
    for (int i = 0; i < 3; ++i)
        AddRow(header.get(), 12, QStringLiteral("친구"),
               User(QStringLiteral("u%1").arg(i), QStringLiteral("친구")));
    EXPECT_EQ(RowTexts(UserPainter, *header, StateOf(38)), QStringList({"주식 모임", "3", "그룹쪽지"}));
    const QImage open = PaintRow(UserPainter, *header, StateOf(38, false, false, true));
    const QImage closed = PaintRow(UserPainter, *header, StateOf(38, false, false, false));
    SaveTestPicture(open, QStringLiteral("ListPainting-header"));
    // The arrow's box starts at 320 - 13 - 10 = 297 and is centred in the height: (38 - 10) / 2 is
    // 14.
    const QRect arrow(RowWidth - 13 - 10, 14, 10, 10);
    EXPECT_GT(CountInkPixels(open, arrow.adjusted(-1, -1, 1, 1)), 0);
    // The arrow must look different when the group is closed; the rest of the header is left out
    // of the comparison.
    EXPECT_NE(open.copy(arrow), closed.copy(arrow));

    const QRect chat = ButtonRect(*header, QStringLiteral("groupchat"));
    const QRect add = ButtonRect(*header, QStringLiteral("groupchat_add"));
    // Two pixels inside the left edge the button shows its fill, clear of the caption.
    EXPECT_EQ(open.pixel(chat.left() + 2, chat.center().y()), qRgb(0x46, 0x58, 0x82));
    EXPECT_LT(chat.right(), add.left());
    EXPECT_EQ(header->Hit(chat.center().x(), chat.center().y()), QStringLiteral("groupchat"));
    EXPECT_EQ(header->Hit(add.center().x(), add.center().y()), QStringLiteral("groupchat_add"));
    // Three pixels past the last button nothing is hit, and the result is an empty name.
    EXPECT_EQ(header->Hit(add.right() + 3, add.center().y()), QString());

    // An empty group header draws no buttons.
    std::unique_ptr<TVqListItemEx> empty;
    AddRow(nullptr, 2, QStringLiteral("빈 그룹"), Group(0), &empty);
    empty->AddButton(QStringLiteral("groupchat"), QStringLiteral("그룹쪽지"));
    // Without children the count is missing as well, so the caption is the only text.
    EXPECT_EQ(RowTexts(UserPainter, *empty, StateOf(38)), QStringList({"빈 그룹"}));
    // The same point hits a button on the full header. Here nothing was drawn, so nothing may be
    // hit although the button was added.
    EXPECT_EQ(empty->Hit(chat.center().x(), chat.center().y()), QString());
}

TEST_F(ListPainting, InRowButtonsLineUpFromTheRightAndAreHit)
{
    std::unique_ptr<TVqListItemEx> row;
    AddRow(nullptr, 12, QStringLiteral("김철수"), User(QStringLiteral("kim"), QStringLiteral("김철수")),
           &row);
    row->AddButton(QStringLiteral("invite"), QStringLiteral("초대하기"));
    row->AddButton(QStringLiteral("delete"), QStringLiteral("삭제"));
    const QImage image = PaintRow(UserPainter, *row, StateOf(55, true));
    SaveTestPicture(image, QStringLiteral("ListPainting-buttons"));
    const QRect invite = ButtonRect(*row, QStringLiteral("invite"));
    const QRect remove = ButtonRect(*row, QStringLiteral("delete"));
    // The last button added stands furthest right, five pixels from the edge: its last column is
    // 320 - 5 - 1 = 314.
    EXPECT_EQ(remove.right(), RowWidth - 5 - 1);
    // Four free columns lie between the buttons; the extra 1 is there because right() names the
    // last column inside.
    EXPECT_EQ(invite.right(), remove.left() - 4 - 1);
    // (55 - 30) / 2 rounds down to 12.
    EXPECT_EQ(remove.top(), (55 - 30) / 2);
    EXPECT_EQ(remove.height(), 30);
    // The button stays white on a selected row, whose own fill is grey.
    EXPECT_EQ(image.pixel(remove.left() + 3, remove.center().y()), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(image.pixel(invite.left() - 2, 2), qRgb(0xEE, 0xEE, 0xEE)); // selected
    EXPECT_EQ(row->Hit(invite.center().x(), invite.center().y()), QStringLiteral("invite"));
    EXPECT_EQ(row->Hit(remove.center().x(), remove.center().y()), QStringLiteral("delete"));
}

TEST_F(ListPainting, MemberRowsMarkTheOwnRowAndColourTheirButtons)
{
    Properties().SetUserID(QStringLiteral("me"));
    Properties().Data.Main.DisplayUserId = true;
    // The photo is stored for this room, so it is found only if the painter looks it up with the
    // room's id.
    PutPhoto(QStringLiteral("me"), Blue, QStringLiteral("room-1"));
    const struct
    {
        const char* Id;
        qint32 RoomType;
        // The button's caption comes first because the buttons are drawn before the name.
        QStringList Expected;
    } cases[] = {
        {"me", 0, {"강퇴", "나", "me"}},
        {"kim", 2, {"강퇴", "김철수"}}, // channels never show ids
        {"kim", -1, {"강퇴", "김철수", "kim"}},
    };
    for (const auto& c : cases) {
        const TRowPainter painter = MemberPainter({QStringLiteral("room-1"), c.RoomType});
        const QString id = QString::fromLatin1(c.Id);
        const QString name = id == u"me" ? QStringLiteral("나") : QStringLiteral("김철수");
        std::unique_ptr<TVqListItemEx> row;
        // The caption given to the row and the user's name are the same, so the texts do not tell
        // which of the two was drawn.
        AddRow(nullptr, 12, name, User(id, name), &row);
        row->AddButton(QStringLiteral("kick"), QStringLiteral("강퇴"))
            .SetValue(u"bg_color"_qs, QString::number(0x823F1F)) // $BBGGRR
            .SetValue(u"font_color"_qs, QString::number(0xFFFFFF));
        EXPECT_EQ(RowTexts(painter, *row, StateOf(55)), c.Expected) << c.Id;
        const QImage image = PaintRow(painter, *row, StateOf(55));
        SaveTestPicture(image, QStringLiteral("ListPainting-member-%1-%2").arg(id).arg(c.RoomType));
        const QRect kick = ButtonRect(*row, QStringLiteral("kick"));
        // The colour value has blue in its highest byte: 0x823F1F is red 1F, green 3F and blue 82.
        EXPECT_EQ(image.pixel(kick.left() + 3, kick.top() + 5), qRgb(0x1F, 0x3F, 0x82));
        const bool own = id == u"me";
        // The photo starts at (15, 6), so this pixel is (6, 21) inside it, the same point that is
        // read from the default picture.
        EXPECT_EQ(image.pixel(21, 27), own ? Blue | 0xFF000000 : GetProfileImage(1).pixel(6, 21)) << c.Id;
        // The own row's mark, 10 pixels right of the photo; other rows' names start further left.
        EXPECT_EQ(image.pixel(69, 27) == qRgb(0x46, 0x58, 0x82), own) << c.Id;
    }
}

TEST_F(ListPainting, RoomRowsPickTheirPictureByRoomType)
{
    // The keys differ by room type: type 0 uses the other user's id, type 2 an @ with the profile
    // picture's name, and type 8 a # with what follows STC_ in the room id.
    PutPhoto(QStringLiteral("dest"), Red);
    PutPhoto(QStringLiteral("@chnl.png"), Green);
    PutPhoto(QStringLiteral("#005930"), Blue);
    // The digit picks the colour, so the small photos of a composed picture can be told apart: m1
    // red, m2 green, m3 blue.
    for (const char* member : {"m1", "m2", "m3"})
        PutPhoto(QString::fromLatin1(member), member[1] == '1' ? Red : member[1] == '2' ? Green : Blue);
    const struct
    {
        qint32 Type;
        const char* RoomId;
        // Members are separated by tabs. An empty list in a type 1 room gives the default picture,
        // whereas a list that is too long leaves the place white.
        const char* Members;
        QList<std::pair<QPoint, QRgb>> Expected; // from the photo's top-left; 0: that default picture
        // Read only where an expected colour is 0, so the cases that name real colours can leave
        // it at -1.
        int Fallback;
    } cases[] = {
        {0, "r0", "", {{{21, 21}, Red}}, -1},
        {2, "r2", "", {{{21, 21}, Green}}, -1},
        {8, "STC_005930", "", {{{21, 21}, Blue}}, -1},
        {6, "r6", "", {{{4, 21}, 0}}, 13},
        {1, "r1", "", {{{4, 21}, 0}}, 1},
        // Three members: two small photos on top, one below in the middle.
        {1,
         "r1",
         "m1\tm2\tm3",
         {{{10, 10}, Red}, {{33, 10}, Green}, {{20, 31}, Blue}, {{2, 38}, 0xFFFFFF}},
         -1},
        // More than four members: nothing is composed.
        {1, "r1", "m1\tm2\tm3\tm1\tm2", {{{10, 10}, 0xFFFFFF}, {{21, 21}, 0xFFFFFF}}, -1},
    };
    for (const auto& c : cases) {
        auto room = std::make_unique<TItemChatRoom>();
        room->SetRoomType(c.Type);
        room->SetRoomID(QString::fromLatin1(c.RoomId));
        room->SetDestUserID(QStringLiteral("dest"));
        room->SetRoomProfileImage(QStringLiteral("chnl.png"));
        room->SetRoomMember(QString::fromLatin1(c.Members));
        room->SetRoomTitle(QStringLiteral("방"));
        std::unique_ptr<TVqListItemEx> row;
        AddRow(nullptr, 20, QStringLiteral("방"), std::move(room), &row);
        const QImage image = PaintRow(RoomPainter, *row, StateOf(65));
        SaveTestPicture(image, QStringLiteral("ListPainting-room-type%1-%2")
                                   .arg(c.Type)
                                   .arg(row->ItemData()->PhotoRect().width()));
        // The photo of a room row starts here; the points in the table count from it.
        const QPoint origin(15, 10);
        for (const auto& [at, color] : c.Expected) {
            // The white in the table is written without alpha, so the alpha bits are added before
            // the comparison.
            const QRgb expected = color ? color : GetProfileImage(c.Fallback).pixel(at);
            EXPECT_EQ(image.pixel(origin + at), expected | 0xFF000000)
                << c.Type << " " << c.Members << " " << at.x();
        }
    }
}

TEST_F(ListPainting, RoomRowsSayTitleCountTimeMessageAndBadge)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString yesterday = now.addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const struct
    {
        qint32 Type;
        qint32 Unread;
        QString LastTime;
        QString Badge;
        // "12" and "99+" need the wide badge. A single digit and the N fit the narrow one.
        bool WideBadge;
    } cases[] = {
        {0, 12, today, "12", true},     {0, 3, yesterday, "3", false}, {1, 150, today, "99+", true},
        {2, 40, yesterday, "N", false}, {0, 0, QString(), "", false},
    };
    for (const auto& c : cases) {
        auto room = std::make_unique<TItemChatRoom>();
        room->SetRoomType(c.Type);
        room->SetRoomTitle(QStringLiteral("삼성전자 투자 모임"));
        room->SetUserCount(7);
        room->SetUserCountOpenType(true);
        room->SetUseNoti(1);
        room->SetLastMessage(QStringLiteral("내일 장 시작 전에 확인해 주세요"));
        room->SetLastTime(c.LastTime);
        room->SetUnreadCount(c.Unread);
        room->SetEntered(true);
        std::unique_ptr<TVqListItemEx> row;
        AddRow(nullptr, 20, QStringLiteral("방"), std::move(room), &row);
        // The list is put together in the order of drawing: title, member count, time, message,
        // badge. Parts that a room does not show are left out, not replaced by empty texts.
        QStringList expected = {"삼성전자 투자 모임"};
        // Rooms of type 0 show no member count although one is set.
        if (c.Type != 0)
            expected << "7";
        if (!c.LastTime.isEmpty())
            expected << RoomListTimeText(c.LastTime, now);
        expected << "내일 장 시작 전에 확인해 주세요";
        if (!c.Badge.isEmpty())
            expected << c.Badge;
        EXPECT_EQ(RowTexts(RoomPainter, *row, StateOf(65)), expected) << c.Type << " " << c.Unread;

        const QImage image = PaintRow(RoomPainter, *row, StateOf(65));
        SaveTestPicture(image, QStringLiteral("ListPainting-room-badge-%1-%2").arg(c.Type).arg(c.Unread));
        // The narrow badge is 20 wide from 10 before the right edge; the wide one reaches further left.
        EXPECT_EQ(CountInkPixels(image, QRect(RowWidth - 10 - 20, 32, 20, 16)) > 100, c.Unread > 0)
            << c.Unread;
        // The narrow badge covers columns 290 to 309. Column 282 lies left of it, so it stays
        // white unless the badge is wide.
        EXPECT_EQ(image.pixel(RowWidth - 10 - 28, 40) == qRgb(0xFF, 0xFF, 0xFF), !c.WideBadge) << c.Unread;
    }
}

TEST_F(ListPainting, BlinkingSelectedAndPinnedRooms)
{
    const struct
    {
        bool Blink;
        qint32 BlinkValue;
        bool Selected;
        bool Hovered;
        // An even blink value shows the blink colour, even on a selected row. With an odd one the
        // row looks as it would without blinking: value 3 gives white, or grey when selected.
        QRgb Fill;
    } cases[] = {
        {true, 2, false, false, qRgb(0xC7, 0xD2, 0xFF)}, {true, 3, false, false, qRgb(0xFF, 0xFF, 0xFF)},
        {true, 3, true, false, qRgb(0xEE, 0xEE, 0xEE)},  {true, 0, true, false, qRgb(0xC7, 0xD2, 0xFF)},
        {false, 0, false, true, qRgb(0xF5, 0xF5, 0xF5)},
    };
    for (const auto& c : cases) {
        auto room = std::make_unique<TItemChatRoom>();
        room->SetRoomTitle(QStringLiteral("방"));
        room->SetBlink(c.Blink);
        room->SetBlinkValue(c.BlinkValue);
        // The pin comes from the anchor, and the bell from switching notifications off on the next
        // line.
        room->SetAnchor(true);
        room->SetUseNoti(0);
        std::unique_ptr<TVqListItemEx> row;
        AddRow(nullptr, 20, QStringLiteral("방"), std::move(room), &row);
        const QImage image = PaintRow(RoomPainter, *row, StateOf(65, c.Selected, c.Hovered));
        SaveTestPicture(image,
                        QStringLiteral("ListPainting-room-blink-%1-%2").arg(c.BlinkValue).arg(c.Selected));
        // This point is in the bottom right corner, away from the texts and icons, so it shows the
        // plain fill.
        EXPECT_EQ(image.pixel(RowWidth - 3, 62), c.Fill | 0xFF000000) << c.BlinkValue << c.Selected;
        // The muted bell and the pin follow the short title on its line.
        const QRect icons(90, 13, 40, 14);
        EXPECT_GT(CountInkPixels(image, icons), 40);
        // The right half is counted on its own, from column 110 on, so that one icon alone in the
        // left half would not pass.
        EXPECT_GT(CountInkPixels(image, icons.adjusted(20, 0, 0, 0)), 20);
    }
}

TEST_F(ListPainting, RoomButtonsAndHeaderButtonsStoreTheirRectangles)
{
    auto room = std::make_unique<TItemChatRoom>();
    room->SetRoomTitle(QStringLiteral("초대받은 방"));
    std::unique_ptr<TVqListItemEx> row;
    AddRow(nullptr, 20, QStringLiteral("방"), std::move(room), &row);
    row->AddButton(QStringLiteral("invite"), QStringLiteral("참여"));
    row->AddButton(QStringLiteral("delete"), QStringLiteral("삭제"));
    const QImage image = PaintRow(RoomPainter, *row, StateOf(65));
    SaveTestPicture(image, QStringLiteral("ListPainting-room-buttons"));
    const QRect invite = ButtonRect(*row, QStringLiteral("invite"));
    const QRect remove = ButtonRect(*row, QStringLiteral("delete"));
    // A coloured button moves the slot down for itself and the buttons left of it.
    EXPECT_EQ(remove.top(), (65 - 30) / 2 + 15);
    EXPECT_EQ(invite.top(), remove.top());
    // The usual slot of 30 pixels starts at 17. The top moves down by 15 to 32 and the lower edge
    // by 8 to 55, which leaves a button 23 pixels high.
    EXPECT_EQ(remove.bottom() + 1, (65 - 30) / 2 + 30 + 8);
    EXPECT_EQ(image.pixel(remove.left() + 4, remove.center().y()), qRgb(0xFF, 0, 0)); // red by default
    EXPECT_EQ(row->Hit(invite.center().x(), invite.center().y()), QStringLiteral("invite"));
    EXPECT_EQ(row->Hit(remove.center().x(), remove.center().y()), QStringLiteral("delete"));

    std::unique_ptr<TVqListItemEx> header;
    // This header has no children either, yet it must draw its button, unlike the empty group
    // header in the buddy list.
    AddRow(nullptr, 6, QStringLiteral("종목 채널"), Group(0), &header);
    header->AddButton(QStringLiteral("more"), QStringLiteral("더보기"));
    const QImage headerImage = PaintRow(RoomPainter, *header, StateOf(38));
    const QRect more = ButtonRect(*header, QStringLiteral("more"));
    // The button has to end before column 297, where the arrow's box begins.
    EXPECT_LT(more.right(), RowWidth - 13 - 10);
    EXPECT_GT(CountInkPixels(headerImage, more), 0);
    EXPECT_EQ(header->Hit(more.center().x(), more.center().y()), QStringLiteral("more"));
}

TEST(ListPaintingText, TodayIsATimeOtherDaysADate)
{
    const QDateTime now(QDate(2024, 5, 2), QTime(18, 30));
    const struct
    {
        // The day decides, not the hours passed: 23:59:59 of the day before gives a date although
        // it is less than a day ago. Hour 0 reads as 12 in the morning and hour 12 as 12 in the
        // afternoon. A date alone counts as midnight, and text that is no valid time, such as
        // month 13, gives the present time.
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"2024-05-02 15:05:09", "오후 3:05"},  {"2024-05-02 00:07:00", "오전 12:07"},
        {"20240502120000", "오후 12:00"},      {"2024-05-01 23:59:59", "2024-05-01"},
        {"2023-12-31T08:00:00", "2023-12-31"}, {"2024-05-02", "오전 12:00"},
        {"2024-13-02 10:00:00", "오후 6:30"},  {"not a time", "오후 6:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomListTimeText(QString::fromLatin1(c.Text), now), QString::fromUtf8(c.Expected))
            << c.Text;
}

TEST(ListPaintingText, BadgesCountUpTo99)
{
    const struct
    {
        qint32 Type;
        qint32 Count;
        // Above 99 the number becomes "99+", so 99 is the last one shown in full. Types 2, 3 and 5
        // show an N whatever the count is.
        const char* Expected;
    } cases[] = {{0, 1, "1"},   {0, 99, "99"}, {0, 100, "99+"}, {1, 2500, "99+"},
                 {2, 150, "N"}, {3, 1, "N"},   {5, 7, "N"},     {9, 12, "12"}};
    for (const auto& c : cases)
        EXPECT_EQ(UnreadBadgeText(c.Type, c.Count), QString::fromLatin1(c.Expected))
            << c.Type << " " << c.Count;
}

TEST(ListScrollBar, PartsAndPressedColours)
{
    const struct
    {
        TScrollBarPart Part;
        bool Pressed;
        // Pressing shifts the grey DD by 30: down to BF for the thumb, up to FB for the arrow. The
        // track stays white.
        QRgb Centre;
    } cases[] = {
        {sbpThumb, false, qRgb(0xDD, 0xDD, 0xDD)},     {sbpThumb, true, qRgb(0xBF, 0xBF, 0xBF)},
        {sbpLeftArrow, false, qRgb(0xDD, 0xDD, 0xDD)}, {sbpRightArrow, true, qRgb(0xFB, 0xFB, 0xFB)},
        {sbpLeftTrack, true, qRgb(0xFF, 0xFF, 0xFF)},  {sbpNowhere, false, qRgb(0xFF, 0xFF, 0xFF)},
    };
    for (const auto& c : cases) {
        QImage image(11, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        {
            // The painter has a scope of its own so that painting has ended before the pixels are
            // read.
            QPainter canvas(&image);
            DrawListScrollPart(canvas, image.rect(), c.Part, true, false, c.Pressed);
        }
        EXPECT_EQ(image.pixel(5, 20), c.Centre | 0xFF000000) << c.Part << c.Pressed;
        // The thumb's corners are round and the arrows a pixel short at both ends: white there.
        EXPECT_EQ(image.pixel(0, 0), qRgb(0xFF, 0xFF, 0xFF)) << c.Part;
    }
    // Each channel stops at 255: FA is 250, and 280 would not fit.
    EXPECT_EQ(ShiftColor(qRgb(0xFA, 0xFA, 0xFA), 30), qRgb(0xFF, 0xFF, 0xFF));
    // DD is 221 and becomes 191, which is BF; 80 is 128 and becomes 98, which is 62. The green
    // value 16 would fall below zero and stops at 0.
    EXPECT_EQ(ShiftColor(qRgb(0xDD, 0x10, 0x80), -30), qRgb(0xBF, 0, 0x62));
    EXPECT_EQ(ShiftColor(qRgb(1, 2, 3), 0), qRgb(1, 2, 3));
}

TEST_F(ListPainting, ListsPaintTheirRowsAndScrollBarThroughThePainters)
{
    PutPhoto(QStringLiteral("u1"), Yellow);
    TVqListView view;
    view.resize(RowWidth, 300);
    view.SetRowPainter(DrawUserItem);
    SetListScrollLook(view);
    auto* header = new TVqListItemEx();
    header->setText(0, QStringLiteral("내 친구"));
    header->setData(0, RowTagRole, 4);
    header->SetItemData(Group());
    // The heights given here and to the rows below decide where each row lies, which the photo's
    // position is checked against. Together they come to 38 + 20 * 55 = 1138 pixels, far more than
    // the view's 300, so the scroll bar is needed.
    header->setSizeHint(0, QSize(RowWidth, 38));
    view.addTopLevelItem(header);
    for (int i = 0; i < 20; ++i) {
        TVqListItemEx* row = AddRow(header, 12, QStringLiteral("친구 %1").arg(i),
                                    User(QStringLiteral("u%1").arg(i), QStringLiteral("친구")));
        row->setSizeHint(0, QSize(RowWidth, 55));
        if (i == 2)
            row->AddButton(QStringLiteral("add"), QStringLiteral("친구추가"));
    }
    // An item keeps no expanded state of its own; the tree does, so this has to follow
    // addTopLevelItem.
    header->setExpanded(true);
    view.show();
    const QImage image = RenderWidget(view);
    SaveTestPicture(image, QStringLiteral("ListPainting-buddy-list"));
    EXPECT_EQ(view.verticalScrollBar()->width(), ListScrollBarWidth);
    // The top arrow, then the thumb at the top of its track, in the bar's middle column.
    const int barMiddle = view.width() - ListScrollBarWidth / 2 - 1;
    EXPECT_EQ(image.pixel(barMiddle, 5), qRgb(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(image.pixel(barMiddle, 10), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(image.pixel(barMiddle, 30), qRgb(0xDD, 0xDD, 0xDD));
    const auto* second = static_cast<TVqListItemEx*>(header->child(1));
    const QRect photo = second->ItemData()->PhotoRect();
    // The rectangle is in the view's coordinates: 38 for the header, 55 for the first row and 6
    // down to the photo make 99.
    EXPECT_EQ(photo, QRect(15, 38 + 55 + 6, 42, 42));
    EXPECT_EQ(image.pixel(photo.center()), Yellow | 0xFF000000);
}

namespace {

// The test server has a photo of everybody whose id does not begin with "nophoto".
class PhotoArrival : public TrustedServerSuite<ListPainting>
{
protected:
    PhotoArrival()
    {
        // The server's port is known only at run time, so the download address is set for each
        // test.
        FPhotos->SetFUSAddress(
            QStringLiteral("https://127.0.0.1:%1/file/api/down_proc.jsp").arg(Server->HttpPort()));
    }
};

} // namespace

// Rows painted before their user's photo was in the cache repaint by
// themselves once it arrives, with no pointer or scroll event: a buddy row, a
// 1:1 room and a group room with the user among its members.
TEST_F(PhotoArrival, RowsShowingAUserRepaintWhenThePhotoArrives)
{
    const QString user = QStringLiteral("kim");
    // Both counters are declared before the views, whose painters refer to them, and so outlive
    // them.
    QHash<QString, int> paints;
    QHash<QString, int> paintsWithPhoto;
    const auto counted = [&](const TRowPainter& painter) {
        // The painter is copied because the parameter is gone once the wrapper is returned. The
        // counters and the user id are locals of the test and stay references.
        return [&, painter](QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state) {
            painter(canvas, row, state);
            ++paints[row.text(0)];
            // The cache is looked at after the painting, so a first paint that found no photo
            // counts only in the total.
            if (!CachedPhoto(user).isNull())
                ++paintsWithPhoto[row.text(0)];
        };
    };
    const auto addRow = [](TVqListView& list, int tag, const QString& caption,
                           std::unique_ptr<TBaseItem> data) {
        auto* row = new TVqListItemEx();
        row->setText(0, caption);
        row->setData(0, RowTagRole, tag);
        row->SetItemData(std::move(data));
        row->setSizeHint(0, QSize(RowWidth, 65));
        // The list takes ownership of the row.
        list.addTopLevelItem(row);
    };
    const auto room = [](qint32 type, const QString& destUser, const QString& members) {
        auto item = std::make_unique<TItemChatRoom>();
        item->SetRoomType(type);
        item->SetDestUserID(destUser);
        item->SetRoomMember(members);
        return item;
    };

    TVqListView buddies;
    addRow(buddies, 12, QStringLiteral("buddy"), User(user, QStringLiteral("김철수")));
    TVqListView rooms;
    addRow(rooms, 20, QStringLiteral("1:1 room"), room(0, user, QString()));
    // The user is the second of two members, so the group room has to react to any member's photo
    // and not just to the first.
    addRow(rooms, 20, QStringLiteral("group room"), room(1, QString(), QStringLiteral("lee\tkim")));
    for (TVqListView* list : {&buddies, &rooms}) {
        list->resize(RowWidth, 200);
        // The lists are connected before they are shown, so no photo can arrive between the first
        // paint and the connection.
        RepaintRowsOnPhotoArrival(*list, *FPhotos);
    }
    buddies.SetRowPainter(counted(DrawUserItem));
    rooms.SetRowPainter(counted(DrawChatRoomItem));
    buddies.show();
    rooms.show();

    const QStringList captions = {QStringLiteral("buddy"), QStringLiteral("1:1 room"),
                                  QStringLiteral("group room")};
    // value() gives 0 for a row that has not been painted yet, so the wait goes on until all three
    // rows were painted with the photo in the cache.
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(captions.cbegin(), captions.cend(),
                           [&](const QString& caption) { return paintsWithPhoto.value(caption) > 0; });
    }));
    // The total must be larger, which proves at least one paint before the photo arrived. Had it
    // been cached from the start, the wait above would have passed without a repaint.
    for (const QString& caption : captions)
        EXPECT_GT(paints.value(caption), paintsWithPhoto.value(caption)) << "first painted without the photo";
}
