#pragma once

#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestServerProcess.h"
#include "untIdleHandler.h"
#include "untMainHandler.h"
#include "untMessengerClient.h"
#include "untProperties.h"
#include "untSessionUser.h"
#include "untToast.h"
#include "untZOLForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// An idle source that never reports input.
class NoInputIdleSource : public TIdleSource
{
public:
    std::optional<qint64> IdleTime() override { return 0; }
};

// The settings windows' surroundings: a private data root and config home, a
// fresh user of their own for every test, and an idle detector.
class ConfigWindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Root = std::make_unique<DataRootGuard>(); }
    static void TearDownTestSuite() { Root.reset(); }

    ConfigWindowTest() : FOldConfigHome(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", ConfigHome.path().toUtf8());
        UseFreshUser();
    }
    ~ConfigWindowTest() override
    {
        Toast::CloseToast();
        ZOLFormList().CloseAllForm();
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
    }

    // Settings as a new user signs in with them.
    void UseFreshUser()
    {
        static int count = 0;
        Properties().SetUserID(QStringLiteral("settings-user-%1").arg(++count));
        // An earlier suite's data root may be gone; the files need their folder.
        QDir().mkpath(Properties().Folder());
        Properties().MainConfig().EraseSection(QStringLiteral("CONFIG"));
        Properties().Data.Init();
        Properties().LoadMainData();
        Properties().LoadUserData();
    }

    static inline std::unique_ptr<DataRootGuard> Root;
    QTemporaryDir ConfigHome;
    TIdleHandler Idle{std::make_unique<NoInputIdleSource>()};

private:
    QByteArray FOldConfigHome;
};

// The program's dispatcher over the real core library, signed in to the
// loopback test server, so windows get the server's answers as in the program.
class SignedInConfigTest : public ConfigWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        ConfigWindowTest::SetUpTestSuite();
        Server = std::make_unique<TestServerProcess>();
        ASSERT_TRUE(Server->Start());
    }
    static void TearDownTestSuite()
    {
        Server.reset();
        ConfigWindowTest::TearDownTestSuite();
    }
    ~SignedInConfigTest() override { ZOLFormList().CloseAllForm(); }

    bool SignIn(const QString& userId)
    {
        TMessengerClient& messenger = Handler.Messenger();
        messenger.SetProperties(QStringLiteral("TLS_CA_FILE"), Server->CaFile());
        messenger.SetProperties(QStringLiteral("LOGIN_USERID"), userId);
        messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
        messenger.SetServerAddress(QString::fromStdString(Server->ServerList()));
        messenger.Login();
        return WaitUntil([&userId] { return SessionUserId() == userId; });
    }

    static inline std::unique_ptr<TestServerProcess> Server;
    TMainHandler Handler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
};
