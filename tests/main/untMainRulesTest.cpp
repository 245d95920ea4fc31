/*
 * Pins down the rules behind the main window by calling them directly with plain values, mostly as
 * tables of input and expected result. They decide which requests follow a sign-in, when a build
 * number counts as newer, where a saved window is placed, who is asked to verify, which tabs
 * appear and where a link leads. No window or server is involved. The unlock throttle differs in
 * that it keeps state between calls, so it is walked through a sequence of failures on a clock the
 * test moves itself.
 */
#include "EventWait.h"
#include "ZOLPacketCodes.h"
#include "untMainHandOver.h"
#include "untMainLockPanel.h"
#include "untMainScreens.h"
#include "untMainSignInSteps.h"

#include <gtest/gtest.h>

TEST(MainSignInSteps, FirstSignInsAskForTheAddressListAndAdsEverySignInForTheRest)
{
    const QByteArray user = R"({"userId":"u1"})";
    const QList<TMainRequest> always = {{PTG_IMS_SYSTEM, PTC_IMS_SYSTEM_NORECV_DATA, user},
                                        {PTG_IMS_LINK, PTC_IMS_LINK_LIST, user},
                                        {PTG_IMS_SERVICE, PTC_IMS_SERVICE_PLUGIN_LIST, R"({"mode":"main"})"},
                                        {PTG_IMS_USER, PTC_IMS_USER_KEYWORD_LIST, "{}"}};
    const TMainRequest address = {PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_LIST, user};
    const TMainRequest ads = {PTG_IMS_ADVERTISE, PTC_IMS_ADVERTISE_LIST, "{}"};
    // Lists compare by position, so the order is part of the rule: address list, advertisements,
    // then the rest. The last flag adds the advertisements just when the first one is set; false
    // with true gives the same four requests as any later sign-in.
    EXPECT_EQ(SignInRequests(QStringLiteral("u1"), true, true), QList<TMainRequest>({address, ads}) + always);
    EXPECT_EQ(SignInRequests(QStringLiteral("u1"), true, false), QList<TMainRequest>({address}) + always);
    EXPECT_EQ(SignInRequests(QStringLiteral("u1"), false, true), always);
    EXPECT_EQ(RoomListRequest(QStringLiteral("u1")),
              (TMainRequest{PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ROOM_LIST, user}));
}

TEST(MainSignInSteps, OnlyANewerNumberIsAnUpdate)
{
    // The running build is 151, so 151 itself is no update. Spaces around the number are accepted
    // (" 160 " gives 160), but a letter or a dot rejects the whole text instead of cutting it down
    // to its leading digits.
    const struct
    {
        const char* Text;
        std::optional<qint32> Expected;
    } cases[] = {{"151", std::nullopt}, {"150", std::nullopt},  {"152", 152},           {" 160 ", 160},
                 {"", std::nullopt},    {"v152", std::nullopt}, {"152.1", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(NewerBuild(QString::fromLatin1(c.Text), 151), c.Expected) << c.Text;
}

TEST(MainSignInSteps, ASavedPlacementCountsOnlyWhenItsCornerIsOnAScreen)
{
    // The screens stand side by side: the second covers x from 1920 to 3199, so a corner at x 2000
    // lies on it and one at 4000 lies on neither.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect primary = screens.front();
    const QSize current(350, 550);
    // The fallback keeps the current size and centres it on the primary screen, here at 785,265. A
    // rejected text therefore loses its size as well as its position. Too few numbers, a letter or
    // a width of 0 reject it, even where the corner would be on a screen.
    const QRect centred((1920 - 350) / 2, (1080 - 550) / 2, 350, 550);
    const struct
    {
        const char* Saved;
        QRect Expected;
    } cases[] = {
        {"100,50,400,600", QRect(100, 50, 400, 600)},
        {"2000,10,400,600", QRect(2000, 10, 400, 600)}, // on the second screen
        {"4000,10,400,600", centred},                   // that screen is gone
        {"", centred},
        {"1,2,3", centred},
        {"a,2,3,4", centred},
        {"10,10,0,600", centred},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoredPlacement(QString::fromLatin1(c.Saved), screens, current, primary), c.Expected)
            << c.Saved;
    // A negative coordinate is kept as it is, since a window may stand left of the primary screen.
    EXPECT_EQ(PlacementText(QRect(-5, 7, 350, 550)), QStringLiteral("-5,7,350,550"));
}

TEST(MainSignInSteps, OnlyUnverifiedUsersAreAskedToVerifyWhenTheServerWantsIt)
{
    // This first case is the one that prompts. Each line below changes a single argument, and that
    // alone is enough to suppress the prompt.
    EXPECT_TRUE(NeedsVerificationPrompt("0", "0", "", "1"));
    EXPECT_FALSE(NeedsVerificationPrompt("1", "0", "", "1"));
    EXPECT_FALSE(NeedsVerificationPrompt("0", "1", "", "1"));
    EXPECT_FALSE(NeedsVerificationPrompt("0", "0", "1", "1"));
    EXPECT_FALSE(NeedsVerificationPrompt("0", "0", "", "0"));
}

TEST(MainScreens, TheServerListOrdersTheTabsAndUnknownIdsAreSkipped)
{
    // TabOrder gives indexes into MainTabs(). Turning them back into server ids lets the order be
    // compared as text.
    const auto ids = [](const QString& menu) {
        QStringList names;
        for (int index : TabOrder(menu))
            names.append(QString::fromLatin1(MainTabs()[std::size_t(index)].ServerId));
        return names.join(u',');
    };
    EXPECT_EQ(ids(QStringLiteral("tb_chat,TB_BUDDY,tb_unknown")), QStringLiteral("tb_chat,tb_buddy"));
    // Spaces around an id are ignored, and a repeated id counts once, at its first place.
    EXPECT_EQ(ids(QStringLiteral(" tb_box , tb_chat,tb_box")), QStringLiteral("tb_box,tb_chat"));
    EXPECT_EQ(ids(QString()), QString());
    EXPECT_EQ(ScreenOfTab(ttChannel), smChannel);
    EXPECT_EQ(ScreenOfTab(ttNoPanel), smNoPanel);
    EXPECT_EQ(ScreenOfTab(ttPlugins), std::nullopt);
}

TEST(MainHandOver, LinksAreSortedOutAsDataOnly)
{
    // A join link needs a signed-in user and a non-empty l, and hands on just that value. The
    // password link works signed in or not and is handed on whole. Text in front of the scheme
    // makes a link be ignored.
    const struct
    {
        const char* Link;
        bool SignedIn;
        TDeepLinkAction Action;
        const char* Parameter;
    } cases[] = {
        {"merrow://join?l=AbC1", true, TDeepLinkAction::ShowJoinRoom, "AbC1"},
        {"merrow://join?l=AbC1", false, TDeepLinkAction::Ignore, ""},
        {"merrow://join", true, TDeepLinkAction::Ignore, ""},
        {"merrow://join?l=", true, TDeepLinkAction::Ignore, ""},
        {"merrow://tarn/find_password?k=1", false, TDeepLinkAction::ResetPassword,
         "merrow://tarn/find_password?k=1"},
        {"merrow://tarn/find_password", true, TDeepLinkAction::ResetPassword, "merrow://tarn/find_password"},
        {"x merrow://tarn/find_password", true, TDeepLinkAction::Ignore, ""},
        {"$(rm -rf ~)", true, TDeepLinkAction::Ignore, ""},
    };
    for (const auto& c : cases) {
        const TDeepLink link = ClassifyDeepLink(QString::fromLatin1(c.Link), c.SignedIn);
        EXPECT_EQ(link.Action, c.Action) << c.Link;
        EXPECT_EQ(link.Parameter, QString::fromLatin1(c.Parameter)) << c.Link;
    }
    EXPECT_EQ(ParseStockHandOver(QStringLiteral("005930")).Code, QStringLiteral("005930"));
    EXPECT_TRUE(ParseStockHandOver(QStringLiteral("005930")).Name.isEmpty());
    EXPECT_EQ(ParseStockHandOver(QStringLiteral("005930,삼성전자")).Name, QStringLiteral("삼성전자"));
}

TEST(UnlockThrottle, WrongPasswordsPastTheFreeOnesDoubleTheWaitUpToItsCeiling)
{
    qint64 now = 0;
    // The throttle reads the time through this callback, so waiting means adding to now and the
    // test never sleeps.
    TUnlockThrottle throttle([&now] { return now; });
    for (int i = 0; i < TUnlockThrottle::FreeAttempts; ++i) {
        throttle.Failed();
        EXPECT_EQ(throttle.RemainingWaitMs(), 0);
    }
    qint64 expected = TUnlockThrottle::FirstWaitMs;
    for (int i = 0; i < 12; ++i) {
        throttle.Failed();
        EXPECT_EQ(throttle.RemainingWaitMs(), std::min(expected, TUnlockThrottle::MaxWaitMs));
        // Moving on by exactly the remaining wait puts the next failure at the moment the lock
        // opens. The expected wait goes 1, 2, 4 times the first one and so on, up to 2048 times in
        // the twelfth round, unless the ceiling cuts it.
        now += throttle.RemainingWaitMs();
        EXPECT_EQ(throttle.RemainingWaitMs(), 0);
        expected *= 2;
    }
    throttle.Succeeded();
    // After a success the free attempts are back, so this failure costs no wait although the
    // previous one did.
    throttle.Failed();
    EXPECT_EQ(throttle.RemainingWaitMs(), 0);
}
