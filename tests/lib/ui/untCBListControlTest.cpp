/*
 * Checks TCBListControl, a scrolling column of rows with individual heights and its own scroll
 * bar. The CBList fixture holds a list 400 high with 200 pixels for the rows; tests add rows, send
 * wheel and mouse events and compare each row's VTop, which is relative to the view and negative
 * above it. Much depends on StopUpdate: while it is off the list stays glued to its bottom, and
 * ScrollBottom() switches it off again. The last tests compare the screen with a fresh paint, to
 * show that reused pixels are right.
 */
#include "untCBListControl.h"

#include "EventWait.h"
#include "TestPictures.h"
#include "TestWidgets.h"
#include "VqGDIUtil.h"
#include "untUiFonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int ListHeight = 400;

class CBList : public testing::Test
{
protected:
    // The scroll bar's width is added so that rows keep 200 pixels. ForceResize() brings the
    // layout up to date at once, as the list is not shown and would get no resize event in time.
    CBList()
    {
        List.resize(200 + TCBListControl::ScrollBarWidth, ListHeight);
        List.ForceResize();
        QObject::connect(&List, &TCBListControl::OnScrollTop, [this] { ++ScrollTops; });
    }

    // A row is added with its default height and changed afterwards, so each step here also
    // exercises the height change of the last row.
    void AddRows(int count, int height = 40)
    {
        for (int i = 0; i < count; ++i)
            List.Items().Add()->SetVHeight(height);
    }

    // Rows of heights 30, 47, 64, ... repeating.
    void AddVariedRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            TCBListItem* item = List.Items().Add();
            item->SetCaption(QString::number(i));
            item->SetVHeight(30 + (i % 7) * 17);
        }
    }

    // The delta goes into the vertical angle; a positive one scrolls up, towards the first row.
    // Wheel events of a scroll area are handled through its viewport.
    void Wheel(int delta)
    {
        QWheelEvent event(QPointF(50, 50), List.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(List.viewport(), &event);
    }

    // Qt reports a move with no causing button, just the buttons held. The default therefore
    // stands for a drag; pass Qt::NoButton for hovering and for a release.
    void Mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Every row starts where the one above it ends.
    void ExpectEdgeToEdge() const
    {
        for (const TCBListItem* item = List.Items().First(); item && item->NextItem();
             item = item->NextItem())
            ASSERT_EQ(item->NextItem()->VTop(), item->VTop() + item->VHeight());
    }

    // Needs at least one row, as Last() is dereferenced.
    int LastBottom() const { return List.Items().Last()->VTop() + List.Items().Last()->VHeight(); }

    TCBListControl List;
    int ScrollTops = 0;
};

} // namespace

TEST_F(CBList, EmptyListHasNoThumbAndIgnoresTheWheel)
{
    int scrollEvents = 0;
    QObject::connect(&List, &TCBListControl::OnScrollEvent, [&] { ++scrollEvents; });
    EXPECT_TRUE(List.VScrollBar().ThumbRect().isEmpty());
    EXPECT_TRUE(List.isLastVisible());
    Wheel(-120);
    Wheel(120);
    List.ScrollBottom();
    List.ScrollTop();
    EXPECT_EQ(scrollEvents, 2);
    EXPECT_EQ(ScrollTops, 0);
    EXPECT_EQ(List.ThumbSize(), 0);
    EXPECT_EQ(List.ItemAt(QPoint(10, 10)), nullptr);
}

TEST_F(CBList, ShortContentStaysTopAligned)
{
    AddRows(3, 50);
    // The three rows are 150 high in a view of 400, so there is nothing to scroll: neither
    // direction of the wheel nor a new layout may push them to the bottom edge.
    for (int delta : {-120, 120, -120})
        Wheel(delta);
    List.ForceResize();
    EXPECT_EQ(List.Items().First()->VTop(), 0);
    EXPECT_EQ(List.Items().Last()->VTop(), 100);
    EXPECT_EQ(ScrollTops, 0) << "the first row was at the top already";
    EXPECT_EQ(List.ThumbSize(), 0);
    EXPECT_TRUE(List.isLastVisible());
}

TEST_F(CBList, AppendingFollowsTheBottomUnlessStopped)
{
    // Thirty rows are far higher than the view. Followed, the last one ends at 400; stopped, the
    // first stays at 0 and the end lies out of sight.
    for (bool stop : {false, true}) {
        List.Clear();
        List.SetStopUpdate(stop);
        AddVariedRows(30);
        if (stop) {
            EXPECT_EQ(List.Items().First()->VTop(), 0);
            EXPECT_FALSE(List.isLastVisible());
        } else {
            EXPECT_EQ(LastBottom(), ListHeight);
            EXPECT_TRUE(List.isLastVisible());
        }
        ExpectEdgeToEdge();
    }
    // The list is still stopped from the second round, so this shows that going to the bottom
    // takes up following again.
    List.ScrollBottom();
    EXPECT_FALSE(List.StopUpdate());
    EXPECT_EQ(LastBottom(), ListHeight);
}

TEST_F(CBList, ResizingKeepsTheLastRowOnTheBottomEdge)
{
    AddRows(20);
    for (int height : {300, 500, 790, 900}) {
        List.resize(List.width(), height);
        List.ForceResize();
        // The rows are 800 high. At a height of 300 the first starts at -500, at 790 at -10; at
        // 900 they all fit, and the minimum with 0 keeps them at the top instead of the bottom.
        EXPECT_EQ(List.Items().First()->VTop(), qMin(0, height - 800)) << height;
    }
}

TEST_F(CBList, ReachingTheTopFiresScrollTopOncePerVisit)
{
    // Wheel steps of 80 from a bottom 800 above the top: one landing exactly on the top
    // and one passing it must both fire.
    const struct
    {
        int Rows;
        std::vector<int> Wheels;
        int Fired;
    } cases[] = {
        {30, {10}, 1},           // lands on the top
        {30, {12}, 1},           // further up fires no more
        {29, {10}, 1},           // passes the top (cut)
        {30, {10, -1, 1}, 1},    // going down alone does not clear the mark
        {30, {10, -2, 1, 1}, 2}, // a scroll up that stops short of the top clears it
    };
    // Thirty rows are 1200 high, so from the bottom the first is at -800 and the tenth step lands
    // on 0. With 29 it starts at -760, and the tenth step would go 40 too far. In the last case
    // the rows go to -160, back to -80, which clears the mark, and to 0, which fires again.
    for (const auto& c : cases) {
        List.Clear();
        AddRows(c.Rows);
        List.ScrollBottom();
        // Set after ScrollBottom(), which would switch it off again. The counter is reset next, so
        // that filling the list does not count.
        List.SetStopUpdate(true);
        ScrollTops = 0;
        for (int steps : c.Wheels) {
            for (int i = 0; i < std::abs(steps); ++i)
                Wheel(steps > 0 ? 120 : -120);
        }
        EXPECT_EQ(ScrollTops, c.Fired) << c.Rows << " rows, " << c.Wheels.size() << " moves";
    }
}

TEST_F(CBList, WheelScrollsEightyPixelsAndStopsAtTheEnds)
{
    AddRows(30);
    List.SetStopUpdate(true);
    List.ScrollTop();
    bool updatingDuringScroll = false;
    QObject::connect(&List, &TCBListControl::OnScrollEvent,
                     [&] { updatingDuringScroll = List.IsUpdating(); });
    Wheel(-120);
    EXPECT_EQ(List.Items().First()->VTop(), -80);
    EXPECT_TRUE(updatingDuringScroll);
    EXPECT_FALSE(List.IsUpdating());
    // Even a delta of -1 has to move a good distance: 720 pixels remain, and twenty events cover
    // them only if each moves at least 36. At full steps of 80 they overshoot, so the stop at the
    // end is tested as well.
    for (int i = 0; i < 20; ++i)
        Wheel(-1);
    EXPECT_EQ(LastBottom(), ListHeight);
    // A purely horizontal wheel has no vertical delta and must not count as a step up; the list is
    // at the bottom, where such a step would be seen.
    QWheelEvent sideways(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(120, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(List.viewport(), &sideways);
    EXPECT_EQ(LastBottom(), ListHeight);
}

TEST_F(CBList, MakeVisibleItemKeepsFortyPixelsFromTheEdge)
{
    AddRows(30);
    List.ScrollBottom();
    List.SetStopUpdate(true);
    TCBListItem* above = List.Items()[5];
    List.MakeVisibleItem(above);
    // From the bottom, row 5 lies at -600, above the view, and comes to rest 40 below the top
    // edge.
    EXPECT_EQ(above->VTop(), 40);
    ExpectEdgeToEdge();
    TCBListItem* below = List.Items()[29];
    List.MakeVisibleItem(below);
    // Coming from below, the row ends 40 above the bottom edge, at top 320. This holds for the
    // last row too, so 40 pixels stay free beneath it.
    EXPECT_EQ(below->VTop(), ListHeight - 40 - 40);
    ExpectEdgeToEdge();
}

TEST_F(CBList, DeletingRowsRelinksAndKeepsTheRestInPlace)
{
    std::vector<TCBListItem*> deleted;
    QObject::connect(&List, &TCBListControl::OnItemDelete, [&](TCBListItem* item) {
        // A handler that looks at the list must already see it without the row, though the row
        // itself can still be passed along.
        EXPECT_EQ(List.Items().IndexOf(item), -1) << "already out of the list";
        deleted.push_back(item);
    });
    AddRows(5);
    List.SetStopUpdate(true);
    TCBListItem* first = List.Items()[0];
    TCBListItem* second = List.Items()[1];
    List.SetSelectItem(first);
    List.Items().DeleteItem(first);
    // Taking away the first row leaves the others in place instead of closing the gap at the top.
    // A middle row is different: the fourth moves from 120 to 80 to fill the place of the third.
    EXPECT_EQ(second->VTop(), 40) << "removing the first row moves nothing";
    EXPECT_EQ(second->PrevItem(), nullptr);
    EXPECT_EQ(List.SelectItem(), nullptr);

    TCBListItem* third = List.Items()[1];
    TCBListItem* fourth = List.Items()[2];
    List.Items().DeleteItem(third);
    EXPECT_EQ(fourth->VTop(), 80) << "the rows after a middle row move up";
    EXPECT_EQ(second->NextItem(), fourth);
    EXPECT_EQ(fourth->PrevItem(), second);
    TCBListItem* fifth = List.Items()[2];
    List.Items().Delete(2);
    EXPECT_EQ(fourth->NextItem(), nullptr);
    // The pointers are compared as plain addresses; the rows behind them may be gone by now.
    EXPECT_EQ(deleted, (std::vector<TCBListItem*>{first, third, fifth}));

    List.Clear();
    // The second call finds nothing to remove and must not report again: three single deletions
    // and two cleared rows make the five counted below.
    List.Clear();
    EXPECT_EQ(List.Items().Count(), 0);
    EXPECT_TRUE(List.isLastVisible());
    EXPECT_EQ(deleted.size(), 5u);
    List.Items().Add();
    // An emptied list forgets its old offset, so the next row starts at the top again.
    EXPECT_EQ(List.Items().First()->VTop(), 0);
}

TEST_F(CBList, ThumbIsHalfTheProportionalSizeAndAtLeastForty)
{
    const struct
    {
        int Rows;
        int Height;
        int Thumb;
    } cases[] = {{20, 40, 100}, {10, 40, 0}, {100, 400, 40}, {50, 20, 80}, {41, 20, 97}};
    // The size is 400 * 400 / content / 2, rounded down: 800 gives 100, 1000 gives 80, 820 gives
    // 97.56 and so 97. For 40000 it would be 2 and is raised to 40. Content of exactly 400 fits
    // and has no thumb.
    for (const auto& c : cases) {
        List.Clear();
        AddRows(c.Rows, c.Height);
        EXPECT_EQ(List.ThumbSize(), c.Thumb) << c.Rows << "x" << c.Height;
        if (c.Thumb > 0) {
            List.ScrollTop();
            EXPECT_EQ(List.VScrollBar().ThumbRect(), QRect(0, 0, TCBListControl::ScrollBarWidth, c.Thumb));
            List.ScrollBottom();
            // The thumb has to touch both ends of the bar, also when it has been raised to its
            // minimum size.
            EXPECT_EQ(List.VScrollBar().ThumbRect().bottom() + 1, ListHeight);
        }
    }
}

// The thumb is painted from a cached round end and a fill: it looks as the
// antialiased rounded bar does, and follows the rows wherever they move it.
TEST_F(CBList, TheThumbLooksLikeARoundedBarWhereverItMoves)
{
    AddRows(20);
    for (const bool bottom : {false, true}) {
        bottom ? List.ScrollBottom() : List.ScrollTop();
        QWidget& bar = List.VScrollBar();
        const QImage painted = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect thumb = List.VScrollBar().ThumbRect().adjusted(1, 0, -1, 0);
        // The background is read at the end where the thumb is not. With 800 pixels of rows the
        // thumb is 100 of 400 high, so the far end is free.
        const QColor background = painted.pixelColor(0, bottom ? 0 : painted.height() - 1);
        const QColor color = painted.pixelColor(thumb.center());
        ASSERT_NE(color, background);
        QImage expected(painted.size(), QImage::Format_RGB32);
        expected.fill(background);
        QPainter reference(&expected);
        // The reference is one antialiased fill with fully round ends, one pixel in from each side
        // of the bar. A difference of up to 8 per colour channel is allowed, since joined pieces
        // need not round as one fill does.
        FillRoundRect(reference, thumb, TCornerRadii::Uniform(thumb.width() / 2), color.rgba());
        reference.end();
        int worst = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                const QColor a = painted.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        }
        EXPECT_LE(worst, 8) << (bottom ? "at the bottom" : "at the top");
    }
}

TEST_F(CBList, ThumbDragMovesTheRowsAndFiresScrollTopAtTheTop)
{
    AddRows(20); // 800 high: thumb 100, range 300
    List.ScrollBottom();
    int scrollEvents = 0;
    QObject::connect(&List, &TCBListControl::OnScrollEvent, [&] { ++scrollEvents; });
    QWidget* bar = &List.VScrollBar();
    // At the bottom the thumb spans 300 to 400, so this press grabs it 50 pixels below its top,
    // and that offset holds for the whole drag.
    Mouse(bar, QEvent::MouseButtonPress, QPoint(6, 350));
    EXPECT_TRUE(List.VScrollBar().Dragging());
    Mouse(bar, QEvent::MouseMove, QPoint(6, 200));
    EXPECT_EQ(List.VScrollBar().ThumbRect().top(), 150);
    // The thumb's 300 pixels of travel stand for 400 pixels of hidden rows, so a thumb at 150 puts
    // the first row at -200.
    EXPECT_EQ(List.Items().First()->VTop(), -200);
    ExpectEdgeToEdge();
    Mouse(bar, QEvent::MouseMove, QPoint(6, -100));
    Mouse(bar, QEvent::MouseMove, QPoint(6, -120));
    EXPECT_EQ(List.Items().First()->VTop(), 0);
    // Dragging differs from the wheel, where staying at the top does not fire again.
    EXPECT_EQ(ScrollTops, 2) << "every move that stays at the top";
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(6, -120), Qt::NoButton);
    EXPECT_FALSE(List.VScrollBar().Dragging());
    EXPECT_EQ(List.ThumbTop(), 0);
    // The thumb is now at 0 to 100, so a press at 390 misses it and starts no drag.
    Mouse(bar, QEvent::MouseButtonPress, QPoint(6, 390));
    EXPECT_FALSE(List.VScrollBar().Dragging()) << "below the thumb";
    // The three moves shift the rows twice, to -200 and then to 0; the last one changes nothing,
    // and the count agrees.
    EXPECT_EQ(scrollEvents, 2);
}

TEST_F(CBList, PrependingAboveTheViewKeepsItSteady)
{
    for (bool stop : {true, false}) {
        List.Clear();
        List.SetStopUpdate(stop);
        AddVariedRows(60);
        if (stop) {
            // Moves the start of the list out of sight, so that the new rows really go in above
            // the view. When following, the list is already at its bottom.
            for (int i = 0; i < 5; ++i)
                Wheel(-120);
        }
        TCBListItem* reference = List.ItemAt(QPoint(10, 100));
        ASSERT_NE(reference, nullptr);
        const int before = reference->VTop();
        for (int i = 0; i < 30; ++i) {
            TCBListItem* item = List.Items().Insert(0);
            // The height is set after the insertion, so both the insertion and the later growth
            // above the view have to leave the visible rows where they are.
            item->SetVHeight(25 + (i % 5) * 31);
        }
        EXPECT_EQ(reference->VTop(), before) << stop;
        EXPECT_EQ(List.Items().IndexOf(reference) >= 30, true);
        ExpectEdgeToEdge();
    }
}

TEST_F(CBList, GrowingRowKeepsTheViewWhereItCan)
{
    AddRows(40);
    List.SetStopUpdate(true);
    for (int i = 0; i < 10; ++i)
        Wheel(-120); // first row at -800
    // Rows wholly above the view grow upwards and rows in it grow downwards. Row 19 ends exactly
    // at 0 and still counts as above; row 20 starts at 0 and counts as in view. The cases build on
    // each other, but each growth above shifts the earlier rows up, so these positions stay true.
    const struct
    {
        int Index;
        bool KeepsBottom;
    } cases[] = {{5, true}, {19, true}, {20, false}, {25, false}};
    for (const auto& c : cases) {
        TCBListItem* item = List.Items()[c.Index];
        const int top = item->VTop();
        const int bottom = top + item->VHeight();
        item->SetVHeight(item->VHeight() + 33);
        if (c.KeepsBottom)
            EXPECT_EQ(item->VTop() + item->VHeight(), bottom) << c.Index;
        else
            EXPECT_EQ(item->VTop(), top) << c.Index;
        ExpectEdgeToEdge();
    }
    List.ScrollBottom();
    TCBListItem* last = List.Items().Last();
    // Following applies here, as ScrollBottom() has switched StopUpdate off: the bottom edge stays
    // at 400 and the rows above move up.
    last->SetVHeight(200);
    EXPECT_EQ(LastBottom(), ListHeight) << "glued to the bottom, the last row grows upwards";
}

TEST_F(CBList, MousePressesFindTheirRowsAndReleaseGoesToThePressedRow)
{
    AddVariedRows(5); // tops 0, 30, 77, 141, 222; bottom 320
    struct TSeen
    {
        TCBListItem* Item;
        QPoint Pos;
    };
    std::vector<TSeen> downs;
    std::vector<TSeen> ups;
    QObject::connect(&List, &TCBListControl::OnMouseDown,
                     [&](TCBListItem* item, Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos) {
                         downs.push_back({item, pos});
                     });
    QObject::connect(&List, &TCBListControl::OnMouseUp,
                     [&](TCBListItem* item, Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos) {
                         ups.push_back({item, pos});
                         if (item) {
                             // The pressed point must still be there while the release is
                             // reported, so a handler can tell a click from a drag; it is cleared
                             // afterwards.
                             EXPECT_EQ(item->DownSave(), QPoint(7, 10));
                         }
                     });
    const struct
    {
        int Y;
        int Row;
    } hits[] = {{0, 0}, {29, 0}, {30, 1}, {140, 2}, {141, 3}, {319, 4}, {320, -1}, {399, -1}};
    // A row owns its top pixel but not its bottom edge: 29 is still row 0 and 30 is row 1. From
    // 320 on there are no rows, and nothing is hit.
    for (const auto& hit : hits) {
        TCBListItem* expected = hit.Row < 0 ? nullptr : List.Items()[hit.Row];
        EXPECT_EQ(List.ItemAt(QPoint(7, hit.Y)), expected) << hit.Y;
    }
    EXPECT_EQ(List.ItemAt(QPoint(200, 10)), nullptr) << "the scroll bar is no row";

    TCBListItem* second = List.Items()[1];
    Mouse(List.viewport(), QEvent::MouseButtonPress, QPoint(7, 40));
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].Item, second);
    // Positions are given relative to the row: the press at y 40 is 10 into the second row, which
    // starts at 30.
    EXPECT_EQ(downs[0].Pos, QPoint(7, 10));
    EXPECT_EQ(second->DownSave(), QPoint(7, 10));
    Mouse(List.viewport(), QEvent::MouseButtonRelease, QPoint(9, 250), Qt::NoButton);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].Item, second);
    // The pointer is over the fifth row by now, but the pressed one gets the release, with y 250 -
    // 30 = 220, well outside its own 47 pixels.
    EXPECT_EQ(ups[0].Pos, QPoint(9, 220));
    EXPECT_EQ(second->DownSave(), QPoint());

    Mouse(List.viewport(), QEvent::MouseButtonPress, QPoint(20, 350));
    EXPECT_EQ(downs.back().Item, nullptr);
    // Without a row the position stays relative to the viewport.
    EXPECT_EQ(downs.back().Pos, QPoint(20, 350));
}

TEST_F(CBList, HoverEntersAndLeavesRows)
{
    AddRows(3);
    std::vector<std::pair<char, TCBListItem*>> events;
    QObject::connect(&List, &TCBListControl::OnMouseEnter, [&](TCBListItem* item) {
        events.push_back({'+', item});
    });
    QObject::connect(&List, &TCBListControl::OnMouseLeave, [&](TCBListItem* item) {
        events.push_back({'-', item});
    });
    TCBListItem* first = List.Items()[0];
    TCBListItem* second = List.Items()[1];
    Mouse(List.viewport(), QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    // A move within the same row must not report a second enter; the expected list below has one
    // per row.
    Mouse(List.viewport(), QEvent::MouseMove, QPoint(5, 15), Qt::NoButton);
    EXPECT_EQ(first->MouseStatus(), msEnter);
    Mouse(List.viewport(), QEvent::MouseMove, QPoint(5, 45), Qt::NoButton);
    EXPECT_EQ(first->MouseStatus(), msLeave);
    // Leaving the viewport brings no further move, so the hovered row has to be released by the
    // Leave event itself.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(List.viewport(), &leave);
    const std::vector<std::pair<char, TCBListItem*>> expected = {
        {'+', first}, {'-', first}, {'+', second}, {'-', second}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(second->MouseStatus(), msLeave);
}

TEST_F(CBList, SelectionMarksRowsAndShadesThemByDefault)
{
    AddRows(4);
    List.Items().SelectAll();
    EXPECT_EQ(List.Items().SelCount(), 4);
    List.ClearSelection();
    EXPECT_EQ(List.Items().SelCount(), 0);
    List.Items()[2]->SetSelected(true);
    EXPECT_EQ(List.Items()[2]->Status(), isDown);
    EXPECT_EQ(List.Items().SelCount(), 1);

    QWidget parent;
    parent.resize(List.size());
    FillBackground(parent, QColor(0x20, 0x40, 0x60));
    List.setParent(&parent);
    List.show();
    const QImage image = RenderWidget(parent);
    // Row 2 covers 80 to 119 and is shaded. The other two points lie in the unselected row 1 and
    // below the last row, which ends at 160.
    EXPECT_EQ(image.pixel(150, 100), qRgb(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(image.pixel(150, 60), qRgb(0x20, 0x40, 0x60)) << "unpainted rows show the parent";
    EXPECT_EQ(image.pixel(150, 300), qRgb(0x20, 0x40, 0x60));
    // The parent is local and would delete its children when it goes, but the list is a member of
    // the fixture. It must be taken out first.
    List.setParent(nullptr);
}

TEST_F(CBList, KoreanRowsRenderTheirCaptions)
{
    const QStringList captions = {QStringLiteral("안녕하세요"), QStringLiteral("키라 메신저"),
                                  QStringLiteral("오늘 회의는 세 시입니다"), QStringLiteral("감사합니다")};
    List.setFont(QFont(KoreanFontFamily(), 11));
    QPalette palette = List.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    List.setPalette(palette);
    for (int i = 0; i < captions.size(); ++i) {
        TCBListItem* item = List.Items().Add();
        item->SetCaption(captions[i]);
        // Differing heights, 36 to 72, put the rows at 0, 36, 84 and 144, so a caption drawn at
        // the wrong row's position would be missed by its rectangle.
        item->SetVHeight(36 + 12 * i);
    }
    List.Items()[1]->SetSelected(true);
    const QImage image = RenderWidget(List);
    SaveTestPicture(image, QStringLiteral("CBList_KoreanRows"));
    for (int i = 0; i < captions.size(); ++i) {
        const TCBListItem* item = List.Items()[i];
        // Keeps 4 pixels away from the row's top and bottom, so a neighbour's text or an edge
        // cannot pass for this caption.
        const QRect text(5, item->VTop() + 4, 80, item->VHeight() - 8);
        EXPECT_GT(CountInkPixels(image, text), 40) << i;
        // This holds for the selected row too, so its light shade must not count as ink.
        EXPECT_EQ(CountInkPixels(image, QRect(0, item->VTop(), 4, item->VHeight())), 0)
            << "text starts at x 5";
    }
    EXPECT_EQ(CountInkPixels(image, QRect(0, LastBottom() + 1, 200, ListHeight - LastBottom() - 1)), 0);
}

TEST_F(CBList, PaintsOnlyTheRowsInView)
{
    // Far more rows than fit, to show that the paint does not walk the whole list. At their
    // default height ten of them fill the view.
    for (int i = 0; i < 100000; ++i)
        List.Items().Add();
    List.ScrollBottom();
    List.SetStopUpdate(true);
    for (int i = 0; i < 100; ++i)
        Wheel(120);
    std::vector<int> drawn;
    List.SetOnItemDraw([&](TCBListItem& item, QPainter& canvas) {
        drawn.push_back(List.Items().IndexOf(&item));
        canvas.fillRect(0, 0, item.VWidth(), item.VHeight(), Qt::black);
        // One handler call fails; the remaining seven rows must still be drawn, and the painter
        // must be fit for use afterwards.
        if (drawn.size() == 3)
            throw std::runtime_error("a failing drawing handler");
    });
    const QImage image = RenderWidget(List);
    // The view ends 8000 above the bottom: rows 99790 to 99799.
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ(drawn.front(), 99790);
    EXPECT_EQ(drawn.back(), 99799);
    EXPECT_EQ(CountInkPixels(image, QRect(0, 0, 200, ListHeight)), 0) << "one colour, no gaps";
}

// Runs 3000 random changes on the list and on a plain vector side by side, then compares
// positions, indexes and hits with simple sums over the vector.
TEST_F(CBList, RowTreeAgreesWithPlainSums)
{
    // A fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    QRandomGenerator random(7);
    std::vector<int> heights;
    List.SetStopUpdate(true);
    for (int step = 0; step < 3000; ++step) {
        const int op = random.bounded(10);
        const int count = int(heights.size());
        // About half the steps insert, a fifth delete and the rest change a height; an empty list
        // can only be inserted into. The bound count + 1 is exclusive, so an index equal to the
        // count appends.
        if (op < 5 || count == 0) {
            const int index = random.bounded(count + 1);
            TCBListItem* item = List.Items().Insert(index);
            // Heights run from 0 to 89. Rows of height 0 are wanted here, as they share their top
            // with the next row.
            const int height = random.bounded(90);
            item->SetVHeight(height);
            heights.insert(heights.begin() + index, height);
        } else if (op < 7) {
            const int index = random.bounded(count);
            List.Items().Delete(index);
            heights.erase(heights.begin() + index);
        } else {
            const int index = random.bounded(count);
            const int height = random.bounded(90);
            List.Items()[index]->SetVHeight(height);
            heights[index] = height;
        }
    }
    ASSERT_EQ(List.Items().Count(), int(heights.size()));
    // Changes above the view may have shifted the column, so the sums start from the first row's
    // actual top and not from 0.
    const int firstTop = List.Items().First()->VTop();
    int top = firstTop;
    for (int i = 0; i < int(heights.size()); ++i) {
        const TCBListItem* item = List.Items()[i];
        ASSERT_EQ(item->VHeight(), heights[i]);
        ASSERT_EQ(item->VTop(), top) << i;
        ASSERT_EQ(List.Items().IndexOf(item), i);
        // A row without height has no pixel of its own, so a lookup by position cannot find it.
        if (heights[i] > 0) {
            ASSERT_EQ(List.Items().ItemAtY(top + heights[i] - 1), item);
        }
        top += heights[i];
    }
    EXPECT_EQ(List.Items().ClientHeight(), top - firstTop);
    ExpectEdgeToEdge();
}

TEST_F(CBList, ScrollTopMovesTheWholeColumn)
{
    AddRows(30);
    List.ScrollBottom();
    List.SetStopUpdate(true);
    List.ScrollTop();
    EXPECT_EQ(List.Items().First()->VTop(), 0);
    ExpectEdgeToEdge();
}

TEST_F(CBList, DeferredDeletionHappensOnceBackInTheEventLoop)
{
    AddRows(3);
    TCBListItem* first = List.Items()[0];
    List.DeleteItemLater(first);
    EXPECT_EQ(List.Items().Count(), 3);
    TCBListItem* second = List.Items()[1];
    List.DeleteItemLater(second);
    // The second row is deleted directly while its deferred deletion is still pending. That
    // request must lapse: three rows less two leaves one, and a stray deletion would take the
    // last.
    List.Items().DeleteItem(second);
    ASSERT_TRUE(WaitUntil([&] { return List.Items().Count() == 1; }));
    // The wait ends as soon as one row is left; these further events would let a leftover request
    // do its harm before the second check.
    RunEventsFor(std::chrono::milliseconds(10));
    EXPECT_EQ(List.Items().Count(), 1);
}

TEST_F(CBList, OwnedDataGoesWithItsRow)
{
    for (bool owned : {true, false}) {
        List.SetOwnerData(owned);
        QObject data;
        // The object has a parent of its own, so when the list does not own it, it is still freed
        // at the end of the round.
        auto* attached = new QObject(&data);
        QPointer<QObject> watch(attached);
        List.Items().Add()->SetData(attached);
        List.Clear();
        // Runs deletions put off with deleteLater(), so the check holds whether the list deletes
        // at once or later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(watch.isNull(), owned);
    }
}

TEST(CBListLifetime, DestructionTellsTheOwnerNothing)
{
    int deleted = 0;
    {
        // The inner scope destroys the list while the counter and its connection still exist, so a
        // signal from the destructor would be counted.
        TCBListControl list;
        list.Items().Add();
        QObject::connect(&list, &TCBListControl::OnItemDelete, [&] { ++deleted; });
    }
    EXPECT_EQ(deleted, 0);
}

// Moved rows keep their pixels and only what changed is painted again: after
// each kind of change, what the screen holds equals a fresh paint of the list.
class CBListScreen : public testing::TestWithParam<bool>
{
};

TEST_P(CBListScreen, WhatTheScreenShowsAfterEachChangeIsAFreshPaint)
{
    const bool filled = GetParam();
    QWidget window;
    TCBListControl list(&window);
    // A viewport that fills its own background is opaque and its pixels can be scrolled; a
    // transparent one shows the parent through. Both must end up with the right picture.
    list.viewport()->setAutoFillBackground(filled);
    list.setGeometry(0, 0, 200 + TCBListControl::ScrollBarWidth, 300);
    int painted = 0;
    list.SetOnItemDraw([&painted](TCBListItem& item, QPainter& canvas) {
        ++painted;
        // The colour depends on the caption, so neighbouring rows differ and a row copied to the
        // wrong place shows at once.
        const int hue = item.Caption().toInt() * 37 % 360;
        canvas.fillRect(0, 0, item.VWidth(), item.VHeight(), QColor::fromHsv(hue, 160, 230));
        canvas.drawText(4, 14, item.Caption());
    });
    int next = 0;
    const auto add = [&list, &next](int index, int height) {
        TCBListItem* item = list.Items().Insert(index);
        item->SetCaption(QString::number(next++));
        item->SetVHeight(height);
        return item;
    };
    for (int i = 0; i < 12; ++i)
        add(list.Items().Count(), 30 + i % 4 * 9);
    window.resize(list.size());
    window.show();
    // Nothing can be compared before the window has been on screen and painted once.
    ASSERT_TRUE(WaitUntil([&painted] { return painted > 0; }));
    RunEventsFor(std::chrono::milliseconds(20));

    // Takes what the window holds on screen, cut to the viewport; fresh() below makes the viewport
    // paint itself anew into a picture.
    const auto screen = [&list] {
        const QPoint at = list.viewport()->mapTo(list.window(), QPoint());
        return list.screen()
            ->grabWindow(list.window()->winId(), at.x(), at.y(), list.viewport()->width(),
                         list.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&list] {
        return list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    struct TChange
    {
        const char* Name;
        std::function<void()> Make;
        // Rows painted in a filled viewport: the rows that only moved are scrolled.
        int Painted = -1;
    };
    // The order matters: each change starts from the state the one before it left, including
    // StopUpdate, which some set and ScrollBottom() clears.
    const std::vector<TChange> changes{
        {"a row appended at the bottom",
         [&] {
             add(list.Items().Count(), 44);
             list.ScrollBottom();
         },
         1},
        {"three more",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 add(list.Items().Count(), 25);
                 list.ScrollBottom();
             }
         }},
        {"a row in view grows", [&] { list.Items()[list.Items().Count() - 3]->SetVHeight(70); }},
        {"a row in view goes", [&] { list.Items().Delete(list.Items().Count() - 2); }},
        {"rows prepended above the view",
         [&] {
             list.SetStopUpdate(true);
             for (int i = 0; i < 4; ++i)
                 add(0, 33);
         }},
        {"scrolled up by the wheel step", [&] { list.ScrollBy(TCBListControl::WheelStep); }},
        {"a row shifted sideways", [&] { list.Items()[list.Items().Count() - 5]->SetVLeft(12); }},
        {"parts of two rows apart",
         [&] {
             for (const int y : {20, 250}) {
                 TCBListItem* row = list.ItemAt(QPoint(5, y));
                 // Invalidate() takes row coordinates, so the row's top is subtracted. Both
                 // patches lie far apart, and two painted rows mean that those between were left
                 // alone.
                 row->Invalidate(QRect(2, y - row->VTop(), 20, 6));
             }
         },
         2},
        {"back to the bottom", [&] { list.ScrollBottom(); }},
        {"one more at the bottom",
         [&] {
             add(list.Items().Count(), 40);
             list.ScrollBottom();
         },
         1},
        {"the last row grows while the view is held",
         [&] {
             list.SetStopUpdate(true);
             list.Items().Last()->SetVHeight(list.Items().Last()->VHeight() + 20);
         }},
        {"and the view follows it down", [&] { list.ScrollBottom(); }},
        {"all but three rows go",
         [&] {
             while (list.Items().Count() > 3)
                 list.Items().Delete(0);
         }},
        {"the last of them grows, held in place",
         [&] {
             list.SetStopUpdate(true);
             list.Items().Last()->SetVHeight(list.Items().Last()->VHeight() + 20);
         }},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Name);
        painted = 0;
        change.Make();
        RunEventsFor(std::chrono::milliseconds(20));
        // Checked before fresh(), which paints the rows again and would raise the count.
        if (filled && change.Painted >= 0)
            EXPECT_EQ(painted, change.Painted);
        EXPECT_EQ(screen(), fresh());
    }
}

INSTANTIATE_TEST_SUITE_P(Viewports, CBListScreen, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Filled" : "Transparent";
                         });
