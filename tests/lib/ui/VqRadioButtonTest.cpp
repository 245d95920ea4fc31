/*
 * Drives TVqRadioButton through click() calls and one synthetic mouse event. Checks how toggle
 * mode changes the outcome of repeated clicks, that two buttons under one parent stay exclusive,
 * and that a double click is reported once.
 */
#include "VqRadioButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

TEST(VqRadioButton, ClicksCheckOrToggleByMode)
{
    // Without toggle mode a second click leaves the button checked. In toggle mode the parity of
    // the clicks decides: two end unchecked, three end checked.
    const struct
    {
        bool ToggleMode;
        int Clicks;
        bool Checked;
    } cases[] = {
        {false, 1, true}, {false, 2, true}, {true, 1, true}, {true, 2, false}, {true, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "toggle " << c.ToggleMode << ", clicks " << c.Clicks);
        QWidget parent;
        TVqRadioButton button(&parent);
        TVqRadioButton sibling(&parent);
        button.SetToggleMode(c.ToggleMode);
        for (int i = 0; i < c.Clicks; ++i)
            button.click();
        EXPECT_EQ(button.isChecked(), c.Checked);
        EXPECT_FALSE(sibling.isChecked());
        // Unchecking once must not leave the group non-exclusive.
        sibling.click();
        EXPECT_TRUE(sibling.isChecked());
        EXPECT_FALSE(button.isChecked());
    }
}

TEST(VqRadioButton, DoubleClickRaisesItsEvent)
{
    TVqRadioButton button;
    button.resize(80, 20);
    int doubleClicks = 0;
    QObject::connect(&button, &TVqRadioButton::OnDblClick, [&doubleClicks] { ++doubleClicks; });
    const QPointF centre(10, 10);
    // The event goes straight to the button, so no window has to be shown; (10, 10) lies inside
    // the 80 by 20 size.
    QMouseEvent event(QEvent::MouseButtonDblClick, centre, button.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &event);
    EXPECT_EQ(doubleClicks, 1);
}
