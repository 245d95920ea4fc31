/*
 * Runs one buddy screen on a real main handler with fake windows, once with the user search built
 * and once without. An address list packet goes through the handler, and the intro panel's
 * visibility must then equal the Built flag. The built run goes on to check where the panel
 * stands, what its button calls and that typed search text hides it.
 */
#include "untBuddyScreen.h"
#include "ProgramServiceFakes.h"

#include "DataRootGuard.h"
#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untBuddyTree.h"
#include "untListSearch.h"
#include "untMainHandler.h"
#include "untMessengerClient.h"
#include "untZOLPacket.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Nobody in "내 친구": the intro panel stands over the empty tree and its
// button adds a buddy; typing a search hides it. Without a user search it
// never shows.
TEST(BuddyScreen, TheIntroPanelShowsOverAnEmptyBuddyListUntilASearchIsTyped)
{
    for (const bool built : {true, false}) {
        SCOPED_TRACE(built ? "built" : "not built");
        DataRootGuard root;
        TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
        QWidget body;
        new QVBoxLayout(&body);
        body.resize(320, 600);
        TFakeWindows windows;
        windows.Built = built;
        TBuddyScreen screen(body, handler, {{}, {}, {}, nullptr, windows, windows, windows, windows});
        body.show();

        // The group code is the command with its low 16 bits cleared: 0x40041 would give 0x40000.
        TZOLPacket list;
        list.SetPTG(PTC_IMS_ADDRESS_LIST & ~0xFFFF);
        list.SetPTC(PTC_IMS_ADDRESS_LIST);
        list.SetBody(QByteArray("{}"));
        handler.Dispatch(list);
        QWidget* intro = screen.IntroFriendPanel();
        ASSERT_NE(screen.Tree().FindAddrHeader(TBuddyTree::rtMyFriends), nullptr);
        EXPECT_EQ(intro->isVisible(), built);
        if (!built)
            continue;
        // Both sides use integer halves, so for a body 320 wide the centres meet at x 160.
        EXPECT_EQ(intro->x() + intro->width() / 2, body.width() / 2);
        EXPECT_GT(intro->y(), body.height() / 2);

        intro->findChild<TVqButton*>()->Click();
        EXPECT_EQ(windows.Calls, QStringList{QStringLiteral("search user")});

        screen.Search().Open();
        screen.Search().Box()->setText(QStringLiteral("김"));
        // Called directly, so the check does not depend on when the text change itself takes
        // effect.
        screen.Tree().UpdateIntroFriendPanel();
        EXPECT_FALSE(intro->isVisible());
    }
}
