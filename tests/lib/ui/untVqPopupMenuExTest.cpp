/*
 * Checks a popup menu that shows a form's menu in a window of its own. Free functions compute
 * size, item rectangles and position, and their tests feed them plain values. The other tests open
 * a real popup on TMenuScene: Popup() copies the items, lays them out and shows the window, and
 * events sent to that window track an item, trigger the form's action or close the popup.
 * PopupForm() is null once a popup has ended and differs for each new one, so it is fetched again
 * after Popup().
 */
#include "untVqPopupMenuEx.h"
#include "TestMouse.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TVqPopupMenuItem Item(const QString& caption, bool visible = true)
{
    TVqPopupMenuItem item;
    item.Caption = caption;
    item.Visible = visible;
    return item;
}

TEST(VqPopupMenuEx, SizeCountsOnlyVisibleItemsAndSeparatorsAreFivePixelsHigh)
{
    const QFont font;
    const QFontMetrics metrics(font);
    const QMargins padding(15, 3, 15, 3);
    const std::vector<TVqPopupMenuItem> hidden{Item(QStringLiteral("열기"), false),
                                               Item(QStringLiteral("-"), false)};
    // Hidden items add nothing, which leaves padding and a frame of 1 pixel per side: 3 + 3 + 2 =
    // 8 high. The width would be 15 + 15 + 2 = 32, so the minimum of 80 wins, and with a minimum
    // of 0 the 32 remains.
    EXPECT_EQ(PopupMenuClientSize(hidden, metrics, 26, padding, 80), QSize(80, 3 + 3 + 2));
    EXPECT_EQ(PopupMenuClientSize(hidden, metrics, 26, padding, 0), QSize(15 + 15 + 2, 8));

    const QString wide = QStringLiteral("대화방 나가기 및 알림 끄기");
    // A dash with spaces around it is a separator too and takes 5 pixels instead of 26. The hidden
    // caption must not widen the menu, so the width comes from the longest visible one plus 32.
    const std::vector<TVqPopupMenuItem> items{
        Item(QStringLiteral("열기")), Item(QStringLiteral(" - ")), Item(wide),
        Item(QStringLiteral("숨김 항목이 가장 넓어도 상관없음"), false)};
    EXPECT_EQ(PopupMenuClientSize(items, metrics, 26, padding, 80),
              QSize(qMax(80, metrics.horizontalAdvance(wide) + 32), 26 + 5 + 26 + 8));
}

TEST(VqPopupMenuEx, ItemsStackInsideTheFrameBelowTheTopPadding)
{
    std::vector<TVqPopupMenuItem> items{Item(QStringLiteral("a")), Item(QStringLiteral("b"), false),
                                        Item(QStringLiteral("-")), Item(QStringLiteral("c"))};
    LayoutPopupMenuItems(items, 120, 26, QMargins(15, 3, 15, 3));
    // The first item starts at 1 (frame) + 3 (top padding) = 4 and is 120 - 2 = 118 wide; the side
    // padding does not narrow it. The hidden "b" takes no height, so the separator follows at 4 +
    // 26 = 30 and "c" at 30 + 5 = 35.
    EXPECT_EQ(items[0].ItemRect, QRect(1, 4, 118, 26));
    EXPECT_EQ(items[2].ItemRect, QRect(1, 30, 118, 5));
    EXPECT_EQ(items[3].ItemRect, QRect(1, 35, 118, 26));
}

TEST(VqPopupMenuEx, PopupOpensUpwardAndIsPushedLeftInsideTheWorkArea)
{
    const QRect workArea(0, 0, 1000, 700);
    const QSize size(120, 100);
    const struct
    {
        QPoint Point;
        QPoint Expected;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{100, 600}, {100, 600}}, // ends exactly on the bottom edge
        {{100, 601}, {100, 501}}, {{880, 100}, {880, 100}},
        {{950, 100}, {880, 100}}, {{990, 690}, {880, 590}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupMenuPosition(c.Point, size, workArea), c.Expected)
            << c.Point.x() << ',' << c.Point.y();
    // A work area that does not start at 0: its right edge is 1000 + 1000 = 2000, so x becomes
    // 2000 - 120 = 1880.
    EXPECT_EQ(PopupMenuPosition(QPoint(1990, 300), size, QRect(1000, 0, 1000, 700)), QPoint(1880, 300));
}

// A form's menu: "열기", a separator, a disabled "삭제", "숨김" hidden by the
// on-popup handler, and a submenu whose own items are not copied.
struct TMenuScene
{
    TMenuScene() : Menu(&Form)
    {
        Menu.setObjectName(QStringLiteral("popmUser"));
        Open = Menu.addAction(QStringLiteral("열기"));
        Menu.addSeparator();
        Delete = Menu.addAction(QStringLiteral("삭제"));
        Delete->setEnabled(false);
        Hidden = Menu.addAction(QStringLiteral("숨김"));
        QMenu* more = Menu.addMenu(QStringLiteral("더보기"));
        more->addAction(QStringLiteral("하위 1"));
        more->addAction(QStringLiteral("하위 2"));
        // The item is hidden only when the menu announces itself, so a copy taken before
        // aboutToShow would still have it visible.
        QObject::connect(&Menu, &QMenu::aboutToShow, [this] { Hidden->setVisible(false); });
        // Menu.actions() holds the top level only, so the two submenu actions are not recorded.
        for (QAction* action : Menu.actions())
            QObject::connect(action, &QAction::triggered,
                             [this, action] { Triggered.append(action->text()); });
    }
    // The body runs before the members are destroyed, so an open popup is closed while Menu and
    // Form still exist.
    ~TMenuScene()
    {
        if (TVqPopupMenuFormEx* popup = Menu.PopupMenuEx().PopupForm())
            popup->close();
    }
    // The rectangles are set by the layout, so this point means something only after Popup(). It
    // is relative to the popup window, as SendMouse() gets it.
    QPoint CentreOf(int index) const { return Menu.PopupMenuEx().Items().at(index).ItemRect.center(); }

    QWidget Form;
    TPopupMenuEx Menu;
    QAction* Open;
    QAction* Delete;
    QAction* Hidden;
    QStringList Triggered;
};

TEST(VqPopupMenuEx, PopupCopiesTheTopLevelItemsAfterTheOnPopupHandler)
{
    TMenuScene scene;
    scene.Menu.Popup(200, 150);
    const TVqPopupMenuEx& popup = scene.Menu.PopupMenuEx();
    // Four actions and the separator. The hidden item is copied as well and keeps its index, so
    // indexes match the order in the form's menu.
    ASSERT_EQ(popup.Items().size(), 5u);
    EXPECT_TRUE(popup.Items()[1].IsSeparator());
    EXPECT_FALSE(popup.Items()[2].Enabled);
    EXPECT_FALSE(popup.Items()[3].Visible);
    EXPECT_EQ(popup.Items()[4].Caption, QStringLiteral("더보기"));
    EXPECT_EQ(popup.PopupPoint(), QPoint(200, 150));

    TVqPopupMenuFormEx* form = popup.PopupForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->objectName(), QStringLiteral("PopupMenuFormEx_popmUser"));
    // Visible are two items around the separator and the submenu's entry: 26 + 5 + 26 + 26 + 8 =
    // 91.
    EXPECT_EQ(form->height(), 26 + 5 + 26 + 26 + 8);
    EXPECT_EQ(form->pos(), QPoint(200, 150));
}

TEST(VqPopupMenuEx, ReleaseOverAnEnabledItemClosesThePopupAndRunsTheFormsItem)
{
    TMenuScene scene;
    scene.Menu.Popup(10, 10);
    TVqPopupMenuFormEx* form = scene.Menu.PopupMenuEx().PopupForm();
    for (int index : {1, 2}) { // the separator, then the disabled item
        SendMouse(*form, QEvent::MouseButtonRelease, scene.CentreOf(index));
        EXPECT_EQ(scene.Menu.PopupMenuEx().PopupForm(), form);
    }
    // At y = 1 the release falls into the top padding, above the first item at y = 4, and must
    // trigger nothing.
    SendMouse(*form, QEvent::MouseButtonRelease, QPoint(form->width() / 2, 1));
    EXPECT_TRUE(scene.Triggered.isEmpty());

    SendMouse(*form, QEvent::MouseButtonRelease, scene.CentreOf(0));
    EXPECT_EQ(scene.Triggered, QStringList{QStringLiteral("열기")});
    EXPECT_EQ(scene.Menu.PopupMenuEx().PopupForm(), nullptr);
    // The old pointer is still used here, so the window must outlive the release that closed it
    // and may only be freed later.
    EXPECT_FALSE(form->isVisible());
}

TEST(VqPopupMenuEx, TheMouseTracksTheItemUnderItAndLeavingUntracksAll)
{
    TMenuScene scene;
    scene.Menu.Popup(10, 10);
    TVqPopupMenuFormEx* form = scene.Menu.PopupMenuEx().PopupForm();
    // Returns all tracked indexes, so comparing with a one-element list also proves that the
    // previous item was untracked. The disabled item at index 2 is tracked like the others.
    const auto tracked = [&] {
        QList<int> indexes;
        for (int i = 0; i < int(scene.Menu.PopupMenuEx().Items().size()); ++i)
            if (scene.Menu.PopupMenuEx().Items()[i].Tracked)
                indexes.append(i);
        return indexes;
    };
    SendMouse(*form, QEvent::MouseMove, scene.CentreOf(2));
    EXPECT_EQ(tracked(), QList<int>{2});
    SendMouse(*form, QEvent::MouseMove, scene.CentreOf(4));
    EXPECT_EQ(tracked(), QList<int>{4});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form, &leave);
    EXPECT_TRUE(tracked().isEmpty());
}

TEST(VqPopupMenuEx, EscAndANewPopupEndTheOldWindow)
{
    TMenuScene scene;
    scene.Menu.Popup(10, 10);
    TVqPopupMenuFormEx* first = scene.Menu.PopupMenuEx().PopupForm();
    scene.Menu.Popup(40, 40);
    TVqPopupMenuFormEx* second = scene.Menu.PopupMenuEx().PopupForm();
    // Both pointers can be compared because the first window still exists, as the next check reads
    // it; a freed one could have given its address to the second.
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isVisible());

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(second, &esc);
    EXPECT_EQ(scene.Menu.PopupMenuEx().PopupForm(), nullptr);
    EXPECT_TRUE(scene.Triggered.isEmpty());
}

TEST(VqPopupMenuEx, AnOwnerDrawnMenuCallsTheItemsDrawHandlers)
{
    TMenuScene scene;
    QList<QRect> drawn;
    scene.Menu.SetDrawItemHandler(scene.Open,
                                  [&](const TVqPopupMenuItem& item, QPainter&, const QRect& rect, bool) {
                                      EXPECT_EQ(item.Caption, QStringLiteral("열기"));
                                      drawn.append(rect);
                                  });
    scene.Menu.Popup(10, 10);
    // grab() paints the window at once, without waiting for the event loop, so the handler has
    // been called, or not, by the next line.
    scene.Menu.PopupMenuEx().PopupForm()->grab();
    EXPECT_TRUE(drawn.isEmpty()) << "not owner-drawn yet";

    scene.Menu.SetOwnerDraw(true);
    scene.Menu.Popup(10, 10);
    scene.Menu.PopupMenuEx().PopupForm()->grab();
    // One rectangle in the list means one call for one painting, with the item's own rectangle as
    // the area to draw in.
    EXPECT_EQ(drawn, QList<QRect>{scene.Menu.PopupMenuEx().Items()[0].ItemRect});
}

} // namespace
