#include "untSignedIn.h"
#include "LoginTestKit.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "untLogin.h"
#include "untProgramStartup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

class SignedIn : public SignInWindows
{
protected:
    // The stand-in main window with its login window, signed in as demo01.
    TfmSignedIn* SignInAsDemo01(bool autoLogin)
    {
        auto* window = new TfmSignedIn(Handler, {QStringLiteral("Qirra")}); // freed by the registry
        window->Start();
        TfmLogin* login = LoginWindow();
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function;
        // the early return below then keeps the null pointer from being used.
        EXPECT_NE(login, nullptr);
        if (!login)
            return window;
        EXPECT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
        login->UserIDEdit()->setText(QStringLiteral("demo01"));
        login->PasswordEdit()->setText(QStringLiteral("demo1234!"));
        login->AutoLoginCheck()->setChecked(autoLogin);
        login->LoginButton()->Click();
        EXPECT_TRUE(WaitUntil([window] { return window->SignedIn() && LoginWindow() == nullptr; }));
        // Waited for separately, as the login window being gone does not show that the token is
        // filled in.
        EXPECT_TRUE(WaitUntil([] { return !DispatchData().UserToken.Atk.isEmpty(); }));
        return window;
    }

    // What a sign-out leaves: the login window and nothing of the user.
    void ExpectSignedOut(const TfmSignedIn& window)
    {
        EXPECT_FALSE(window.SignedIn());
        EXPECT_FALSE(window.isVisible());
        // Fatal, since the lines below dereference the login window; it leaves only this helper,
        // not the test that called it.
        ASSERT_NE(LoginWindow(), nullptr);
        EXPECT_TRUE(LoginWindow()->isVisible());
        EXPECT_EQ(LoginWindow()->UserIDEdit()->text(), QStringLiteral("demo01"));
        EXPECT_TRUE(LoginWindow()->PasswordEdit()->text().isEmpty());
        // Holds even for a user who signed in with the box checked: sign-out turns automatic login
        // off, both here and in the stored setting below.
        EXPECT_FALSE(LoginWindow()->AutoLoginCheck()->isChecked());
        EXPECT_TRUE(Properties().UserID().isEmpty());
        EXPECT_TRUE(Properties().ReadSecret(Settings::UserPassword).isEmpty());
        EXPECT_EQ(Properties().GetValue(QStringLiteral("ACCOUNT"), QStringLiteral("AUTOLOGIN")),
                  QStringLiteral("0"));
        EXPECT_TRUE(DispatchData().UserToken.UserId.isEmpty());
        EXPECT_TRUE(DispatchData().UserToken.Atk.isEmpty());
        EXPECT_EQ(Terminations, 0);
    }
};

} // namespace

TEST_F(SignedIn, ShowsTheUserAndSignsOutToTheLoginWindow)
{
    StartServer();
    // Signs in with automatic login on, so that a password is stored for the check below and
    // sign-out has something to clear.
    TfmSignedIn* window = SignInAsDemo01(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->UserNameLabel()->text(), QStringLiteral("김민준"));
    EXPECT_EQ(Properties().ReadSecret(Settings::UserPassword), QStringLiteral("demo1234!"));
    EXPECT_EQ(Handler.MainWindowHooks().FileDownloadAddress(), AddressConfig().FileDownloadUrl());
    SaveTestPicture(*window, QStringLiteral("signin-signed-in"));

    window->LogoutButton()->Click();
    ExpectSignedOut(*window);
    EXPECT_EQ(LoginWindow()->focusWidget(), LoginWindow()->PasswordEdit());
    // The timer is looked at only after the notice check is through, so one started up to that
    // point would be caught.
    ASSERT_TRUE(WaitUntil([] { return LoginWindow()->NoticeChecked(); }));
    EXPECT_FALSE(LoginWindow()->LoginTimer()->isActive());
}

// Another client signing in with the same id pushes this one out: the core
// reports the kick-off, and the login window comes back with the toast on it.
TEST_F(SignedIn, KickOffReturnsToTheLoginWindowWithTheToast)
{
    StartServer();
    TfmSignedIn* window = SignInAsDemo01(false);
    TMessengerClient other(QStringLiteral(ZOLCORE_LIBRARY));
    other.SetProperties(QStringLiteral("TLS_CA_FILE"), Server.CaFile());
    other.SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
    other.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
    other.SetServerAddress(QString::fromStdString(Server.ServerList()));
    other.Login();
    ASSERT_TRUE(WaitUntil([window] { return !window->SignedIn(); }));
    ExpectSignedOut(*window);
    ASSERT_NE(Toast::Current(), nullptr);
    // The toast has to belong to the login window, as the signed-in window is hidden by now.
    EXPECT_EQ(Toast::Current()->ToastOwner(), LoginWindow());
    other.Close();
}

TEST_F(SignedIn, ClosingTheLoginWindowOrTheSignedInWindowEndsTheProgram)
{
    auto* window = new TfmSignedIn(Handler);
    window->Start();
    // Starts as true, so the check proves that OnEscape() wrote false to it.
    bool escapeCloses = true;
    window->OnEscape(escapeCloses);
    EXPECT_FALSE(escapeCloses);
    ASSERT_NE(LoginWindow(), nullptr);
    LoginWindow()->close();
    ASSERT_TRUE(WaitUntil([] { return LoginWindow() == nullptr; }));
    // Ending the program is only counted here, so the test runs on, and the second close brings
    // the same counter to 2.
    EXPECT_EQ(Terminations, 1);
    window->close();
    EXPECT_EQ(Terminations, 2);
}

// No server after all the retries: signed out, told so, and the program ends.
TEST_F(SignedIn, NoServerAfterTheRetriesEndsTheProgram)
{
    auto* window = new TfmSignedIn(Handler);
    window->Start();
    // Handed to the window directly, so the test needs no server and no real retries to run out.
    window->OnMessage(1, QStringLiteral("8"), QString(), nullptr);
    // Compares the whole list, so a second dialog would fail the test as well.
    EXPECT_EQ(Dialogs, std::vector<QString>{
                           QStringLiteral("서버에 접속할 수 없습니다.\r\n잠시 후 다시 시도해 주세요.")});
    EXPECT_EQ(Terminations, 1);
    EXPECT_FALSE(window->SignedIn());
    EXPECT_NE(LoginWindow(), nullptr);
}

namespace {

// This process as the running instance, reached by second starts while
// another window has the focus.
class SecondStart : public SignedIn
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Instance.Claim());
        // Empties the slot of a record that an earlier test in this process may have left.
        TakeHandOver();
        QObject::connect(&Instance, &TSingleInstance::BringToFrontRequested, [this] { ++Fronts; });
        QObject::connect(&Instance, &TSingleInstance::HandOverReceived, [this] { ++HandOvers; });
    }

    // One second start per record, back from here once the running side has read them all.
    void Run(const std::vector<std::optional<THandOverRecord>>& records)
    {
        // Takes the focus away first; otherwise a window that was active all along would pass for
        // one that was raised.
        Elsewhere.show();
        Elsewhere.activateWindow();
        ASSERT_TRUE(WaitUntil([this] { return Elsewhere.isActiveWindow(); }));
        // Targets are set from the current counts before anything is sent, so Run() can be
        // repeated. Two records with a value raise both counters by 2; a single nullopt raises
        // Fronts by 1 and HandOvers by 0.
        const int fronts = Fronts + int(records.size());
        const int handOvers =
            HandOvers +
            int(std::ranges::count_if(records, [](const auto& record) { return record.has_value(); }));
        for (const std::optional<THandOverRecord>& record : records)
            ASSERT_TRUE(TSingleInstance::PassToRunningInstance(SocketPath(), record));
        ASSERT_TRUE(WaitUntil([&] { return Fronts == fronts && HandOvers == handOvers; }));
    }

    QString SocketPath() const { return Runtime.filePath(QStringLiteral("instance")); }

    // Must stay above Instance: members are built in this order and SocketPath() reads Runtime. In
    // the reverse order of destruction, Instance goes before the directory is removed.
    QTemporaryDir Runtime;
    TSingleInstance Instance{SocketPath()};
    QWidget Elsewhere;
    int Fronts = 0;
    int HandOvers = 0;
};

} // namespace

TEST_F(SecondStart, RaisesTheLoginWindowAndKeepsTheLatestHandOver)
{
    auto* window = new TfmSignedIn(Handler); // freed by the registry
    window->AnswerSecondStarts(Instance);
    window->Start();
    TfmLogin* login = LoginWindow();
    ASSERT_NE(login, nullptr);
    // Minimized, so the test also covers restoring the window and not just activating it.
    login->showMinimized();

    Run({THandOverRecord{hkArgument, QStringLiteral("merrow://join?l=XY")},
         THandOverRecord{hkStockCode, QStringLiteral("005930,삼성전자")}});
    EXPECT_TRUE(WaitUntil([login] { return login->isActiveWindow(); }));
    EXPECT_FALSE(login->isMinimized());
    // Two records were delivered but one is kept: the stock code, which came last, replaced the
    // argument.
    const std::optional<THandOverRecord> kept = TakeHandOver();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Kind, hkStockCode);
    EXPECT_EQ(kept->Text, QStringLiteral("005930,삼성전자"));
    EXPECT_FALSE(TakeHandOver()) << "taken once";
}

TEST_F(SecondStart, RaisesTheSignedInWindowOnceTheLoginWindowIsGone)
{
    StartServer();
    TfmSignedIn* window = SignInAsDemo01(false);
    window->AnswerSecondStarts(Instance);
    Run({std::nullopt});
    EXPECT_TRUE(WaitUntil([window] { return window->isActiveWindow(); }));
    EXPECT_FALSE(TakeHandOver()) << "a start without an argument hands nothing over";
}
