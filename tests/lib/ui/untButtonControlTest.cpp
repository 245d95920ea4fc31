/*
 * Checks TButtonControl, which lays out chips (TButtonItem) on a panel in lines and resizes both
 * the panel and the frame around it. Strip builds that set of widgets, and its Add hands a new
 * chip to the control and returns a reference to it. The tests compare geometry with fixed
 * metrics: chips 24 high, gaps of 4, so 28 per line. They then send clicks, paints and drags to
 * single chips and collect what the control reports.
 */
#include "untButtonControl.h"
#include "TestPictures.h"
#include "VqPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

// The composer's layout: a visible frame holding the chip panel.
struct Strip
{
    explicit Strip(int width = 200)
    {
        Frame.resize(width, 100);
        Panel = new TVqPanel(&Frame);
        Panel->resize(width, 40);
        Panel->SetColor(Qt::white);
        Control = std::make_unique<TButtonControl>(*Panel);
    }

    // The control takes ownership of the chip. The reference is good until that chip is deleted,
    // whether by Delete, Clear or a click on its close mark.
    TButtonItem& Add(const QString& caption, const QString& id = QString())
    {
        return Control->Add(std::make_unique<TButtonItem>(caption, id));
    }

    // Members are destroyed in reverse order: first the control, while the panel it was given
    // still exists, then the frame, which deletes the panel as its child. Moving Control above
    // Frame would turn that round.
    QWidget Frame;
    TVqPanel* Panel;
    std::unique_ptr<TButtonControl> Control;
};

// A 10 by 10 mark on a clear ground; the size matters, as the expected CloseRect is worked out
// from it.
QImage closeMark()
{
    QImage mark(10, 10, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.drawLine(1, 1, 8, 8);
    painter.drawLine(8, 1, 1, 8);
    return mark;
}

// Sends a press and then a release at the same point. The widget is used again for the release, so
// it has to survive the press.
void click(QWidget& widget, const QPoint& point)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

} // namespace

TEST(ButtonControl, StartsWithOneLineOfRoom)
{
    Strip strip;
    EXPECT_EQ(strip.Panel->height(), 32);
    // The frame begins at 36, four more than the panel's 32. Once chips have been laid out, one
    // line gives 32 for both, as the end of the next test shows.
    EXPECT_EQ(strip.Frame.height(), 1 * (24 + 4) + 2 * 4);
    EXPECT_EQ(strip.Control->LineCount(), 1);
}

TEST(ButtonControl, WrapsChipsIntoLinesAndHidesTheEmptyFrame)
{
    Strip strip;
    strip.Frame.show();
    // Chip widths follow from the caption in the control's own font, so the expected values are
    // measured and not fixed.
    const QFontMetrics metrics(strip.Control->Font());
    for (const char* caption : {"철수", "영희", "지성", "흥민", "약용"})
        strip.Add(caption);
    SaveTestPicture(strip.Frame, "ButtonControl_two_lines");

    ASSERT_EQ(strip.Control->LineCount(), 2);
    EXPECT_EQ(strip.Panel->height(), 4 + 2 * 28);
    EXPECT_EQ(strip.Frame.height(), 4 + 2 * 28);
    EXPECT_TRUE(strip.Frame.isVisible());
    int line = 0;
    for (int i = 0; i < strip.Control->Count(); ++i) {
        const TButtonItem* chip = strip.Control->Items(i);
        SCOPED_TRACE(chip->Caption().toStdString());
        // The caption's advance plus 33 is the full width of a chip that is not cut.
        EXPECT_EQ(chip->width(), metrics.horizontalAdvance(chip->Caption()) + 33);
        EXPECT_EQ(chip->height(), 24);
        // QRect::right() is the last pixel inside, so one is added to get the edge. On a panel 200
        // wide chips must end by 195.
        EXPECT_LE(chip->geometry().right() + 1, 195);
        EXPECT_TRUE(chip->isVisible());
        // A greater y than the previous chip's means a new line, which has to start at x 4.
        // Otherwise the chip follows its neighbour after a gap of 4. Line n has its chips at y 4 +
        // n * 28, so the second line is at 32.
        if (i > 0 && chip->y() > strip.Control->Items(i - 1)->y()) {
            ++line;
            EXPECT_EQ(chip->x(), 4);
        } else if (i > 0) {
            EXPECT_EQ(chip->x(), strip.Control->Items(i - 1)->geometry().right() + 1 + 4);
        }
        EXPECT_EQ(chip->y(), 4 + line * 28);
    }

    int deletes = 0;
    int postDeletes = 0;
    QObject::connect(strip.Control.get(), &TButtonControl::OnDelete, [&deletes] { ++deletes; });
    QObject::connect(strip.Control.get(), &TButtonControl::OnPostDelete, [&postDeletes] { ++postDeletes; });
    // Deleting from the front makes the remaining chips move up each time. Both signals must come
    // once per chip, and with the last one gone the frame hides but keeps the height of one line.
    while (strip.Control->Count() > 0)
        strip.Control->Delete(strip.Control->Items(0));
    EXPECT_EQ(deletes, 5);
    EXPECT_EQ(postDeletes, 5);
    EXPECT_EQ(strip.Control->LineCount(), 1);
    EXPECT_EQ(strip.Frame.height(), 4 + 28);
    EXPECT_FALSE(strip.Frame.isVisible());
}

TEST(ButtonControl, RowModeAndLongCaptionsStayInsideThePanel)
{
    // The panel grows with the lines, but the frame stops at four: twelve rows make the panel 4 +
    // 12 * 28 = 340 high and the frame 4 + 4 * 28 = 116.
    const struct
    {
        const char* Name;
        bool RowMode;
        int Chips;
        int Lines;
        int FrameLines;
    } cases[] = {
        {"row mode, twelve chips", true, 12, 12, 4},
        {"long captions", false, 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Strip strip;
        strip.Control->SetRowMode(c.RowMode);
        strip.Control->BeginUpdate();
        for (int i = 0; i < c.Chips; ++i)
            strip.Add(QStringLiteral("첨부파일_아주_긴_이름_%1_______________________________.pdf").arg(i));
        // Between BeginUpdate and EndUpdate no layout is done, so the count still stands at the
        // single line of an empty strip.
        EXPECT_EQ(strip.Control->LineCount(), 1);
        strip.Control->EndUpdate();
        EXPECT_EQ(strip.Control->LineCount(), c.Lines);
        EXPECT_EQ(strip.Panel->height(), 4 + c.Lines * 28);
        EXPECT_EQ(strip.Frame.height(), 4 + c.FrameLines * 28);
        // Both cases end in the same geometry, one chip per line from x 4 to 195, because a
        // caption too long for the panel is cut to 191 pixels.
        for (int i = 0; i < strip.Control->Count(); ++i)
            EXPECT_EQ(strip.Control->Items(i)->geometry(), QRect(4, 4 + i * 28, 195 - 4, 24));
    }
}

TEST(ButtonControl, ClicksDeleteOrReportByMode)
{
    // The place of the click and the read-only flag together choose the signal: the close mark
    // deletes, or in a read-only strip reports OnButtonClick, while the caption reports
    // OnItemClick in both.
    const struct
    {
        const char* Name;
        bool ReadOnly;
        bool OnClose;
        int Deletes;
        int ButtonClicks;
        int ItemClicks;
    } cases[] = {
        {"close mark deletes", false, true, 1, 0, 0},
        {"close mark of a read-only strip reports", true, true, 0, 1, 0},
        {"caption reports the chip", false, false, 0, 0, 1},
        {"caption of a read-only strip reports the chip", true, false, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Strip strip;
        strip.Control->SetCloseImage(closeMark());
        strip.Control->SetReadOnlyMode(c.ReadOnly);
        TButtonItem& chip = strip.Add(QStringLiteral("홍길동"));
        strip.Add(QStringLiteral("다른 사람"));
        // A chip whose default drawing is skipped has no valid CloseRect, as the paint test below
        // shows, so the strip is painted before the rectangle is used.
        RenderWidget(strip.Frame);
        // The mark ends 8 pixels before the right edge and is centred in the height: (24 - 10) / 2
        // = 7.
        ASSERT_EQ(chip.CloseRect(), QRect(chip.width() - 8 - 10, 7, 10, 10));

        QList<TButtonItem*> deleted;
        QList<TButtonItem*> buttonClicks;
        QList<TButtonItem*> itemClicks;
        QObject::connect(strip.Control.get(), &TButtonControl::OnDelete,
                         [&](TButtonItem* x) { deleted << x; });
        QObject::connect(strip.Control.get(), &TButtonControl::OnButtonClick,
                         [&](TButtonItem* x) { buttonClicks << x; });
        QObject::connect(strip.Control.get(), &TButtonControl::OnItemClick,
                         [&](TButtonItem* x) { itemClicks << x; });
        // The address is taken before the click because the chip may be gone afterwards; from then
        // on it is compared and not dereferenced.
        TButtonItem* clicked = &chip;
        click(chip, c.OnClose ? chip.CloseRect().center() : QPoint(10, 12));

        // QList(n, value) holds n copies, so a count of 0 expects an empty list and 1 expects
        // exactly this chip.
        EXPECT_EQ(deleted, QList<TButtonItem*>(c.Deletes, clicked));
        EXPECT_EQ(buttonClicks, QList<TButtonItem*>(c.ButtonClicks, clicked));
        EXPECT_EQ(itemClicks, QList<TButtonItem*>(c.ItemClicks, clicked));
        EXPECT_EQ(strip.Control->Count(), 2 - c.Deletes);
    }
}

TEST(ButtonControl, DeleteByIdTakesTheLastMatch)
{
    Strip strip;
    strip.Add("a", "id1");
    strip.Add("b", "id2");
    strip.Add("c", "id1");
    // "a" and "c" share the id and the later one goes, which leaves "a" and "b". An id that
    // matches nothing is ignored.
    strip.Control->Delete(QStringLiteral("id1"));
    strip.Control->Delete(QStringLiteral("missing"));
    ASSERT_EQ(strip.Control->Count(), 2);
    EXPECT_EQ(strip.Control->Items(0)->Caption(), "a");
    EXPECT_EQ(strip.Control->Items(1)->Caption(), "b");
    strip.Control->Clear();
    EXPECT_EQ(strip.Control->Count(), 0);
}

TEST(ButtonControl, PaintAndDragEventsReachTheStrip)
{
    Strip strip;
    strip.Control->SetCloseImage(closeMark());
    QStringList painted;
    // The handler runs before the default drawing and can switch it off for one chip through
    // drawDefault. The custom chip does so and therefore keeps its yellow ground and gets no close
    // rectangle.
    strip.Control->SetOnPaint([&painted](TButtonItem& chip, QPainter& canvas, bool& drawDefault) {
        painted << chip.Caption();
        if (chip.Id() == "custom") {
            canvas.fillRect(chip.rect(), Qt::yellow);
            drawDefault = false;
        }
    });
    QStringList dragged;
    strip.Control->SetOnDragOver([&dragged](TButtonItem& chip, QDragMoveEvent& event) {
        dragged << chip.Caption();
        event.acceptProposedAction();
    });
    TButtonItem& plain = strip.Add(QStringLiteral("기본"));
    TButtonItem& custom = strip.Add(QStringLiteral("직접"), QStringLiteral("custom"));
    const QImage picture = RenderWidget(strip.Frame);
    SaveTestPicture(picture, "ButtonControl_paint");

    EXPECT_EQ(painted, (QStringList{"기본", "직접"}));
    EXPECT_EQ(picture.pixel(custom.geometry().center()), qRgb(255, 255, 0));
    EXPECT_FALSE(custom.CloseRect().isValid());
    EXPECT_TRUE(plain.CloseRect().isValid());
    // The right 20 pixels are left out because the close mark lies there, 18 to 8 pixels from the
    // edge; what is counted must come from the caption.
    EXPECT_GT(CountInkPixels(picture, plain.geometry().adjusted(8, 3, -20, -3)), 20);

    ASSERT_TRUE(plain.acceptDrops());
    QMimeData data;
    // QDragEnterEvent derives from QDragMoveEvent, so entering a chip reaches the drag-over
    // handler too, and its acceptance must be visible on the event sent.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&plain, &enter);
    EXPECT_EQ(dragged, QStringList{"기본"});
    EXPECT_TRUE(enter.isAccepted());
}
