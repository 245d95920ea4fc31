/*
 * Checks the base class of the program's windows, the global registry that broadcasts to them and
 * locks them, and the geometry helpers for placing, resizing and snapping. Windows enter the
 * registry when constructed and leave it when destroyed, so the tests only create them and then
 * call the global functions. TJournalForm and TJournalNote write each hook call into a shared
 * journal, whose order is what most registry tests compare. The registry, lock state and main form
 * are global and outlive a test, so the fixture resets them after each one. The geometry tests
 * pass plain rectangles, apart from one that uses the real screen.
 */
#include "untZOLForm.h"
#include "EventWait.h"
#include "TestPackets.h"
#include "TestPictures.h"
#include "untBorderResizeHook.h"
#include "untSkinTitleBar.h"
#include "untZOLChatFrame.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Records every hook call into a shared journal.
class TJournalForm : public TZOLForm
{
public:
    // The lock hook only writes to the journal and leaves its second argument alone, so the
    // default hiding and showing still takes place. The journal is kept by reference and must
    // outlive the form.
    TJournalForm(QString name, std::vector<QString>& journal) : FName(std::move(name)), FJournal(journal)
    {
        SetOnLockMode([this](bool locked, bool&) {
            FJournal.push_back((locked ? QStringLiteral("lock ") : QStringLiteral("unlock ")) + FName);
        });
    }
    void OnPacket(const TZOLPacket& packet) override
    {
        // The entry is written before OnPacketDo runs, so a window whose callback throws still
        // shows up in the journal.
        FJournal.push_back(FName + u' ' + QString::number(packet.PTC()));
        if (OnPacketDo)
            OnPacketDo();
    }
    void OnMessage(int event, const QString& text, const QString&, QObject*) override
    {
        FJournal.push_back(FName + u' ' + QString::number(event) + u' ' + text);
    }
    // The answer goes back through the reference: false keeps the window open.
    void OnEscape(bool& canClose) override { canClose = !KeepOpenOnEscape; }
    void OnCloseButton() override { FJournal.push_back(FName + QStringLiteral(" close button")); }

    std::function<void()> OnPacketDo;
    bool KeepOpenOnEscape = false;

private:
    QString FName;
    std::vector<QString>& FJournal;
};

// A note window is served by BroadcastPacket() without being added by the test. Like the form, it
// writes its entry before it throws.
class TJournalNote : public TRecvNoteWindowBase
{
public:
    TJournalNote(QString name, std::vector<QString>& journal) : FName(std::move(name)), FJournal(journal) {}
    void OnPacket(const TZOLPacket&) override
    {
        FJournal.push_back(FName);
        if (Throws)
            throw std::runtime_error("note failed");
    }
    bool Throws = false;

private:
    QString FName;
    std::vector<QString>& FJournal;
};

class ZOLForm : public testing::Test
{
protected:
    // Runs while Journal still exists, so windows left by the test can write to it until they are
    // closed. The all-locked handler may refer to locals of a test body that has already returned,
    // so it must be dropped before the next lock.
    void TearDown() override
    {
        SetAllLockMode(false);
        SetMainForm(nullptr);
        SetOnAllLocked({});
        ZOLFormList().CloseAllForm();
    }
    std::vector<QString> Journal;
};

} // namespace

TEST_F(ZOLForm, RegistryKeepsCreationOrderAndForgetsDestroyedWindows)
{
    auto* a = new TJournalForm(QStringLiteral("a"), Journal);
    auto* b = new TJournalForm(QStringLiteral("b"), Journal);
    auto* c = new TJournalForm(QStringLiteral("c"), Journal);
    ZOLFormList().Add(b); // already there: no second entry
    ASSERT_EQ(ZOLFormList().Count(), 3);
    // Deleting the middle window takes it out of the registry with no further call, and c moves
    // from index 2 to index 1.
    delete b;
    ASSERT_EQ(ZOLFormList().Count(), 2);
    EXPECT_EQ(ZOLFormList().At(0), a);
    EXPECT_EQ(ZOLFormList().At(1), c);
}

TEST_F(ZOLForm, BroadcastsGoOnPastThrowingAndClosingWindows)
{
    std::vector<QString> none;
    // This note lives until the end of the test and so receives the second broadcast too. Its own
    // journal keeps that entry out of the order compared below.
    TJournalNote lonely(QStringLiteral("note alone"), none);
    BroadcastPacket(PacketOf(1)); // empty registry: the note window is still served
    EXPECT_EQ(none, std::vector<QString>{QStringLiteral("note alone")});

    auto* a = new TJournalForm(QStringLiteral("a"), Journal);
    auto* b = new TJournalForm(QStringLiteral("b"), Journal);
    auto* c = new TJournalForm(QStringLiteral("c"), Journal);
    auto* d = new TJournalForm(QStringLiteral("d"), Journal);
    a->OnPacketDo = [] { throw std::runtime_error("hook failed"); };
    // b deletes a window that the running broadcast has yet to reach, so the walk must notice that
    // c is gone instead of using a stale pointer.
    b->OnPacketDo = [c] { delete c; };
    TJournalNote first(QStringLiteral("note 1"), Journal);
    TJournalNote second(QStringLiteral("note 2"), Journal);
    // Notes are served from last to first, so the throwing one comes before "note 1", which must
    // get the packet all the same.
    second.Throws = true;
    Journal.clear();
    BroadcastPacket(PacketOf(7));
    // c closed during the broadcast is skipped, d still gets it; notes go last to first.
    EXPECT_EQ(Journal,
              (std::vector<QString>{QStringLiteral("a 7"), QStringLiteral("b 7"), QStringLiteral("d 7"),
                                    QStringLiteral("note 2"), QStringLiteral("note 1")}));
    (void)d;
}

TEST_F(ZOLForm, BroadcastEventReachesEveryWindowThenTheChatFrames)
{
    struct TChatView : TZOLChatFrame
    {
        std::vector<QString>* Journal = nullptr;
        void OnMessage(int event, const QString&, const QString&, QObject*) override
        {
            Journal->push_back(QStringLiteral("chat view ") + QString::number(event));
        }
    } view;
    // Must be set before the broadcast, as the hook writes through this pointer. The view is older
    // than both windows and still comes after them: the order goes by kind first, then by
    // creation.
    view.Journal = &Journal;
    new TJournalForm(QStringLiteral("a"), Journal);
    new TJournalForm(QStringLiteral("b"), Journal);
    BroadcastEvent(12, QStringLiteral("완료"), QString());
    EXPECT_EQ(Journal, (std::vector<QString>{QStringLiteral("a 12 완료"), QStringLiteral("b 12 완료"),
                                             QStringLiteral("chat view 12")}));
}

TEST_F(ZOLForm, LockHidesLastToFirstAndUnlockRestoresFirstToLast)
{
    auto* main = new TJournalForm(QStringLiteral("main"), Journal);
    // The main form is left out of the lock: it stays visible and its hook is not called, so
    // neither journal below mentions "main".
    SetMainForm(main);
    auto* a = new TJournalForm(QStringLiteral("a"), Journal);
    auto* b = new TJournalForm(QStringLiteral("b"), Journal);
    // Never shown. Its lock hook is called like the others, but unlocking must not make it appear.
    auto* hiddenBefore = new TJournalForm(QStringLiteral("c"), Journal);
    bool tileOff = false;
    SetOnAllLocked([&] { tileOff = true; });
    main->show();
    a->resize(200, 100);
    a->move(40, 50);
    a->show();
    b->show();
    Journal.clear();

    SetAllLockMode(true);
    EXPECT_EQ(Journal, (std::vector<QString>{QStringLiteral("lock c"), QStringLiteral("lock b"),
                                             QStringLiteral("lock a")}));
    EXPECT_TRUE(tileOff);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    // Moving the hidden window makes its current place differ from the saved one. If the second
    // lock saved again, a would come back at 300,300 instead of 40,50.
    a->move(300, 300);
    SetAllLockMode(true); // a second lock keeps the first saved places
    Journal.clear();
    SetAllLockMode(false);
    EXPECT_EQ(Journal, (std::vector<QString>{QStringLiteral("unlock a"), QStringLiteral("unlock b"),
                                             QStringLiteral("unlock c")}));
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->pos(), QPoint(40, 50));
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(hiddenBefore->isVisible());
}

TEST_F(ZOLForm, WindowsShownDuringTheLockFollowTheirSetter)
{
    SetAllLockMode(true);
    auto* plain = new TJournalForm(QStringLiteral("plain"), Journal);
    auto* opener = new TJournalForm(QStringLiteral("opener"), Journal);
    // Both windows stay hidden during the lock, but only SetVisibleTrue() leaves a request that
    // unlocking fulfils. A plain show() is lost.
    plain->show();
    opener->move(70, 80);
    opener->SetVisibleTrue();
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(opener->isVisible());
    SetAllLockMode(false);
    EXPECT_FALSE(plain->isVisible());
    EXPECT_TRUE(opener->isVisible());
    EXPECT_EQ(opener->pos(), QPoint(70, 80));
}

TEST_F(ZOLForm, LockHookMayTakeOverHidingAndShowing)
{
    auto* self = new TJournalForm(QStringLiteral("self"), Journal);
    // Replaces the journal hook set by the constructor. With useDefault false the form counts as
    // locked but is not hidden, as hiding is then up to the hook.
    self->SetOnLockMode([](bool, bool& useDefault) { useDefault = false; });
    self->show();
    self->SetLockMode(true);
    EXPECT_TRUE(self->IsLocked());
    EXPECT_TRUE(self->isVisible());
}

TEST_F(ZOLForm, EscapeClosesUnlessTheWindowKeepsItself)
{
    // A QPointer becomes null when its window is destroyed, so the test can see the deletion
    // without touching a freed object.
    QPointer<TJournalForm> closing = new TJournalForm(QStringLiteral("closing"), Journal);
    QPointer<TJournalForm> keeping = new TJournalForm(QStringLiteral("keeping"), Journal);
    closing->setAttribute(Qt::WA_DeleteOnClose);
    keeping->setAttribute(Qt::WA_DeleteOnClose);
    keeping->KeepOpenOnEscape = true;
    closing->show();
    keeping->show();
    closing->EscAction()->trigger();
    keeping->EscAction()->trigger();
    EXPECT_TRUE(WaitUntil([&] { return closing.isNull(); }));
    // Runs events a little longer, so that a deletion wrongly scheduled for the second window
    // would have happened before the check.
    RunEventsFor(std::chrono::milliseconds(20));
    ASSERT_FALSE(keeping.isNull());
    EXPECT_TRUE(keeping->isVisible());
}

TEST_F(ZOLForm, CloseButtonCallsTheHookThenReportsTheSkinObject)
{
    auto* form = new TJournalForm(QStringLiteral("w"), Journal);
    QString reported;
    form->SetOnSkinMouseDown(
        [&](const QString& name, int, int, const QRect&, Qt::MouseButton) { reported = name; });
    form->resize(300, 200);
    form->show();
    QToolButton* close = form->TitleBar()->CloseButton();
    // A button counts a click only when press and release both fall on it, so both events are
    // sent, at the same point.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    QApplication::sendEvent(close, &release);
    EXPECT_EQ(Journal, std::vector<QString>{QStringLiteral("w close button")});
    EXPECT_EQ(reported, QStringLiteral("closebutton"));
    // The overridden hook only writes to the journal, so the window is closed by the base class
    // and not by the hook.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ZOLForm, OnlySizeableAndSingleFormsAndNoteWindowsResizeFromTheirBorder)
{
    // Created without a border style, so this checks that the default is resizable. All windows
    // here are locals and leave the registry by their destructors, before TearDown() runs.
    TJournalForm sizeable(QStringLiteral("s"), Journal);
    TZOLForm dialog(nullptr, TFormBorderStyle::Dialog);
    TZOLForm single(nullptr, TFormBorderStyle::Single);
    TJournalNote note(QStringLiteral("n"), Journal);
    QWidget plain;
    EXPECT_TRUE(IsBorderResizable(&sizeable));
    EXPECT_TRUE(IsBorderResizable(&single));
    EXPECT_TRUE(IsBorderResizable(&note));
    EXPECT_FALSE(IsBorderResizable(&dialog));
    EXPECT_FALSE(IsBorderResizable(&plain));
    // A dialog has no minimize button at all, so callers have to expect a null pointer.
    EXPECT_EQ(dialog.TitleBar()->MinimizeButton(), nullptr);
}

TEST_F(ZOLForm, RendersASkinnedWindowWithAKoreanCaption)
{
    TZOLForm form;
    form.setWindowTitle(QStringLiteral("친구 추가"));
    form.resize(320, 200);
    const QImage picture = RenderWidget(form);
    SaveTestPicture(picture, QStringLiteral("zolform-default"));
    EXPECT_EQ(picture.size(), QSize(320, 200));
    // The rectangle covers the left part of the title bar. Only a lower bound is checked, as the
    // number of pixels varies with the font.
    EXPECT_GT(CountInkPixels(picture, QRect(10, 6, 120, 20)), 20); // the caption
}

// ---- placement ----

struct TPlacementCase
{
    const char* Name;
    TFormDirection Direction;
    // Empty when there is no owner; centring then uses the whole screen: (1080 - 300) / 2 = 390,
    // not the 370 of the work area.
    std::optional<QRect> Reference;
    QPoint Expected;
};

class OwnerPlacementTest : public testing::TestWithParam<TPlacementCase>
{
};

// Work area 0,0 1920x1040 on a 1920x1080 screen; the window is 400x300.
TEST_P(OwnerPlacementTest, PlacesAsComputed)
{
    const TPlacementCase& c = GetParam();
    // The values are matched to the fields by position: window size, reference, work area, screen
    // size, direction. Changing the order of the fields breaks this line.
    TOwnerPlacementInput input{QSize(400, 300), c.Reference, QRect(0, 0, 1920, 1040), QSize(1920, 1080),
                               c.Direction};
    EXPECT_EQ(OwnerPlacement(input), c.Expected) << c.Name;
}

// One pixel stays free beside the owner: right gives 100 + 300 + 1 = 401, left gives 1000 - 400 -
// 1 = 599. At 1500 the right side would end at 2201, past 1920, so the window goes left to 1500 -
// 401 = 1099. Centring adds half the difference, cut toward zero: 100 + (301 - 400) / 2 = 51. The
// results are then kept inside the work area: y is at most 1040 - 300 = 740 and x at most 1920 -
// 400 = 1520. With no room on either side, fdRight centres x, while fdLeft ends at that right
// limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnerPlacementTest,
    testing::Values(TPlacementCase{"right of owner", fdRight, QRect(100, 100, 300, 500), QPoint(401, 100)},
                    TPlacementCase{"right at the right edge goes left", fdRight, QRect(1500, 100, 300, 500),
                                   QPoint(1099, 100)},
                    TPlacementCase{"no room either side: centred in work area", fdRight,
                                   QRect(150, 100, 1700, 500), QPoint(760, 100)},
                    TPlacementCase{"bottom clamp", fdRight, QRect(100, 900, 300, 100), QPoint(401, 740)},
                    TPlacementCase{"centre on owner", fdCenter, QRect(100, 100, 301, 501), QPoint(51, 200)},
                    TPlacementCase{"centre without owner: screen", fdCenter, std::nullopt, QPoint(760, 390)},
                    TPlacementCase{"left of owner", fdLeft, QRect(1000, 100, 300, 500), QPoint(599, 100)},
                    TPlacementCase{"left without room goes right", fdLeft, QRect(100, 100, 300, 500),
                                   QPoint(401, 100)},
                    TPlacementCase{"left bottom aligns bottoms", fdLeftBottom, QRect(1000, 100, 300, 500),
                                   QPoint(599, 300)},
                    TPlacementCase{"right bottom clamps to work area", fdRightBottom,
                                   QRect(100, 800, 300, 400), QPoint(401, 740)},
                    TPlacementCase{"above the work area comes down", fdLeftBottom, QRect(1000, -50, 300, 100),
                                   QPoint(599, 0)},
                    TPlacementCase{"centred on a narrow owner at the left edge stays inside", fdCenter,
                                   QRect(0, 100, 236, 500), QPoint(0, 200)},
                    TPlacementCase{"centred on a narrow owner at the right edge stays inside", fdCenter,
                                   QRect(1684, 100, 236, 500), QPoint(1520, 200)},
                    TPlacementCase{"left without room, right without room: inside at the right", fdLeft,
                                   QRect(100, 100, 1700, 500), QPoint(1520, 100)}));

// A window wider than the main window it opens beside, with the main window at
// either edge of the screen: whatever the direction, it stays on that screen.
TEST_F(ZOLForm, WindowsBesideAnotherStayOnItsScreen)
{
    // Taken from the real screen, whose available area must hold at least 534x451 for the check to
    // be possible.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TZOLForm main;
    main.resize(350, 550);
    TZOLForm beside;
    beside.resize(534, 451);
    // The two positions put the 350 wide main window flush with the left and then the right edge
    // of the available area. Beside it, the 534 wide window has no room on the outer side.
    for (const int mainLeft : {available.left(), available.left() + available.width() - 350}) {
        main.move(mainLeft, available.top());
        main.show();
        for (TFormDirection direction : {fdRight, fdCenter, fdLeft, fdLeftBottom, fdRightBottom}) {
            beside.ShowOwner(&main, direction);
            // frameGeometry() includes any frame around the window, so the frame has to fit on the
            // screen as well.
            EXPECT_TRUE(available.contains(beside.frameGeometry()))
                << "main at x = " << mainLeft << ", direction " << direction
                << ": placed at x = " << beside.x();
        }
    }
}

struct TZoneCase
{
    QPoint Offset; // from the frame's top-left; the frame is 200x100
    TResizeZone Zone;
};

TEST(BorderResizeZone, ClassifiesCornersBeforeEdges)
{
    const QRect frame(10, 20, 200, 100);
    // Corners reach further than edges: {4, 4} is a corner, but {4, 5} is nothing, since 4 pixels
    // from the left is already too far for the edge. {5, 3} is just past the corner and still on
    // the top edge. On the far sides the distance counts from the last pixel, 199 or 99, so {196,
    // 0} is 3 away from the right.
    const TZoneCase cases[] = {
        {{4, 4}, TResizeZone::TopLeft},     {{5, 3}, TResizeZone::Top},
        {{4, 5}, TResizeZone::None},        {{196, 0}, TResizeZone::TopRight},
        {{0, 96}, TResizeZone::BottomLeft}, {{199, 99}, TResizeZone::BottomRight},
        {{100, 98}, TResizeZone::Bottom},   {{1, 50}, TResizeZone::Left},
        {{197, 50}, TResizeZone::Right},    {{100, 50}, TResizeZone::None},
    };
    for (const TZoneCase& c : cases)
        EXPECT_EQ(ResizeZoneAt(frame, frame.topLeft() + c.Offset), c.Zone)
            << c.Offset.x() << "," << c.Offset.y();
    EXPECT_EQ(ResizeZoneEdges(TResizeZone::BottomRight), Qt::BottomEdge | Qt::RightEdge);
    // The cursor has to lie along the diagonal of its corner: top right and bottom left share the
    // "/" shape.
    EXPECT_EQ(ResizeZoneCursor(TResizeZone::TopRight), Qt::SizeBDiagCursor);
}

TEST(MagneticSnap, SnapsWithinTenPixelsOfTheWorkAreaEdges)
{
    const QRect work(0, 0, 1000, 800);
    EXPECT_EQ(SnapToWorkArea(QRect(8, 300, 200, 100), work), QPoint(0, 300));
    // Each axis snaps by itself. The right edge is at 791 + 200 = 991, 9 short of 1000, so x
    // becomes 800; the bottom is at 795, 5 short, so y becomes 700. In the last case 11 pixels are
    // too many and x stays.
    EXPECT_EQ(SnapToWorkArea(QRect(791, 695, 200, 100), work), QPoint(800, 700));
    EXPECT_EQ(SnapToWorkArea(QRect(11, 300, 200, 100), work), QPoint(11, 300));
}
