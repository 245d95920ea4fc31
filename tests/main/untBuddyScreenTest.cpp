#include "untBuddyScreen.h"

#include "DataRootGuard.h"
#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untBuddyTree.h"
#include "untListSearch.h"
#include "untMainHandler.h"
#include "untMainServices.h"
#include "untMessengerClient.h"
#include "untZOLPacket.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Nobody in "내 친구": the intro panel stands over the empty tree and its
// button adds a buddy; typing a search hides it.
TEST(BuddyScreen, TheIntroPanelShowsOverAnEmptyBuddyListUntilASearchIsTyped)
{
    DataRootGuard root;
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    QWidget body;
    new QVBoxLayout(&body);
    body.resize(320, 600);
    TBuddyScreen screen(body, handler, {});
    int searches = 0;
    MainWindowServices().ShowSearchUser = [&searches] { ++searches; };
    body.show();

    TZOLPacket list;
    list.SetPTG(PTC_IMS_ADDRESS_LIST & ~0xFFFF);
    list.SetPTC(PTC_IMS_ADDRESS_LIST);
    list.SetBody(QByteArray("{}"));
    handler.Dispatch(list);
    QWidget* intro = screen.IntroFriendPanel();
    ASSERT_NE(screen.Tree().FindAddrHeader(TBuddyTree::rtMyFriends), nullptr);
    EXPECT_TRUE(intro->isVisible());
    EXPECT_EQ(intro->x() + intro->width() / 2, body.width() / 2);
    EXPECT_GT(intro->y(), body.height() / 2);

    intro->findChild<TVqButton*>()->Click();
    EXPECT_EQ(searches, 1);

    screen.Search().Open();
    screen.Search().Box()->setText(QStringLiteral("김"));
    screen.Tree().UpdateIntroFriendPanel();
    EXPECT_FALSE(intro->isVisible());
    MainWindowServices() = {};
}
