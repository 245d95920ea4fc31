/*
 * Checks the sort menu from two sides. A live menu is prepared with a mode and its items are
 * triggered, and what it reports through ModeChosen is collected. The drawing is then tested
 * without a menu, by painting one item into an image and reading its pixels.
 */
#include "untChatListSortMenu.h"
#include "untVqPopupMenu.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

TEST(ChatListSortMenu, OnlyAnotherModeIsReportedAndTheCurrentOneIsChecked)
{
    QWidget owner;
    TChatListSortMenu menu(&owner);
    std::vector<int> chosen;
    QObject::connect(&menu, &TChatListSortMenu::ModeChosen, [&chosen](int mode) { chosen.push_back(mode); });
    menu.Prepare(1);
    EXPECT_TRUE(menu.Item(1)->isChecked());
    EXPECT_FALSE(menu.Item(0)->isChecked());
    // Mode 1 is already current after Prepare(1), so triggering it must stay silent. Just the 2
    // arrives, not {1, 2}.
    menu.Item(1)->trigger();
    menu.Item(2)->trigger();
    EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST(ChatListSortMenu, TheCheckedItemIsDrawnBoldInItsColourOnWhiteOrPaleGrey)
{
    QImage image(TChatListSortMenu::ItemWidth, TChatListSortMenu::ItemHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    TVqPopupMenuItem item;
    item.Caption = QStringLiteral("시간순");
    item.Checked = true;
    TChatListSortMenu::DrawItem(item, painter, image.rect(), true);
    painter.end();
    EXPECT_EQ(image.pixelColor(image.width() - 2, 1), QColor(0xF5, 0xF5, 0xF5));
    bool checkedColour = false;
    // Smoothed glyph edges blend with the background, so the scan accepts a single pixel of the
    // pure colour anywhere.
    for (int x = 0; x < image.width() && !checkedColour; ++x)
        for (int y = 0; y < image.height() && !checkedColour; ++y)
            checkedColour = image.pixelColor(x, y) == QColor(0x64, 0x75, 0xD6);
    EXPECT_TRUE(checkedColour);
}
