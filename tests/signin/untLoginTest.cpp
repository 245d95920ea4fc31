/*
 * Follows the login window from opening, through the notice check, the reset link and automatic
 * sign-in, to its reaction to the core library's results. The window reads kept settings, the
 * program argument and the server address as it opens, so tests set these up first and then open
 * it through the fixture, which waits for the notice check. Some tests feed results in by hand,
 * others go through the button as far as the core library, and one signs in to loopback servers
 * and then searches the logs. Terminations counts how often the window would have ended the
 * program.
 */
#include "untLogin.h"
#include "LoginTestKit.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "untCommBrowser.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

// Opens windows for the tests and prepares what they read. KeepAccount has to come before
// OpenLogin, because the window fills its fields and decides on automatic sign-in while it opens.
class Login : public SignInWindows
{
protected:
    // A shown login window whose notice check has ended.
    TfmLogin* OpenLogin()
    {
        auto* login = new TfmLogin(Account, State); // freed by the registry at the end
        login->show();
        // A function that returns a value cannot use a fatal assertion, so a wait that runs out is
        // recorded as a failure and the window is returned all the same.
        EXPECT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
        return login;
    }

    // Takes the flag as raw text, so a test can keep forms such as "True" or an empty one. The
    // password goes through WriteSecret instead and is enciphered on the way.
    void KeepAccount(const QString& autoLogin, const QString& userId, const QString& password)
    {
        Properties().WriteText(Settings::AutoLogin.Key, autoLogin);
        Properties().WriteText(Settings::UserId.Key, userId);
        Properties().WriteSecret(Settings::UserPassword, password);
    }

    // Reads back from the core library's client what a sign-in handed over.
    QString CoreProperty(const char* name)
    {
        return Handler.Messenger().Properties(QString::fromLatin1(name));
    }
};

// Sends the key straight to the widget, whether or not it has the focus, and returns after it was
// handled, so checks may follow at once.
void pressEnter(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

} // namespace

// Each failure ends the signing-in state and tells why over the window; the
// results the window leaves to others change nothing.
TEST_F(Login, EveryLoginResultGetsItsReaction)
{
    const struct
    {
        const char* Result;
        const char* Toast; // null: no reaction here
    } cases[] = {
        {"2", "등록되지 않은 아이디입니다."},
        {"3", "비밀번호가 올바르지 않습니다."},
        {"4", "로그인이 제한된 계정입니다."},
        {"5", "접속가능한 서버가 없습니다."},
        {"7", "서버에 로그인할 수 없습니다.\r\n잠시 후 다시 시도해 주세요."},
        {"9", "인증되지 않은 사용자입니다.\r\n잠시 후 다시 시도해 주세요."},
        {"0", nullptr},
        {"6", nullptr},
        {"8", nullptr},
        {"11", nullptr},
        {"x", nullptr},
    };
    TfmLogin* login = OpenLogin();
    login->UserIDEdit()->setText(QStringLiteral("demo01"));
    login->PasswordEdit()->setText(QStringLiteral("pw"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Result);
        // The current toast is global: one left from the round before would break the check that
        // silent results show none, and could pass for the toast of a round that made none.
        Toast::CloseToast();
        login->StartLogin();
        // Carries the same text under another event number, so the panel still showing proves that
        // the window looks at the number before the result.
        login->OnMessage(2, QString::fromLatin1(c.Result), QString(), nullptr); // another kind: ignored
        ASSERT_TRUE(login->LoginingPanel()->isVisible());
        login->OnMessage(TfmLogin::LoginResultEvent, QString::fromLatin1(c.Result), QString(), nullptr);
        const QString expected = c.Toast ? QString::fromUtf8(c.Toast) : QString();
        // "x" is no number and becomes -1, which has no text, so it ends up with the results that
        // get no reaction.
        EXPECT_EQ(LoginResultText(StrToIntDef(QString::fromLatin1(c.Result), -1)), expected);
        if (!c.Toast) {
            EXPECT_TRUE(login->LoginingPanel()->isVisible());
            EXPECT_EQ(Toast::Current(), nullptr);
            // A silent result leaves the sign-in running; it is stopped here so that the next
            // round starts from rest.
            login->StopLogin();
            continue;
        }
        EXPECT_FALSE(login->LoginingPanel()->isVisible());
        EXPECT_TRUE(login->MainPanel()->isEnabled());
        EXPECT_TRUE(login->UserIDEdit()->isEnabled() && login->PasswordEdit()->isEnabled());
        ASSERT_NE(Toast::Current(), nullptr);
        EXPECT_EQ(Toast::Current()->ToastOwner(), login);
        EXPECT_EQ(Toast::Current()->CloseWaitDelay(), TfmLogin::ToastDelay);
    }
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(Terminations, 0);
}

TEST_F(Login, AutoLoginStartsOnlyWithTheFlagAndBothFields)
{
    const struct
    {
        const char* AutoLogin;
        const char* UserId;
        const char* Password;
        bool Starts;
    } cases[] = {
        {"-1", "demo01", "demo1234!", true}, {"True", "demo01", "demo1234!", true},
        {"-1", "demo01", "", false}, // kept AUTOLOGIN with no kept password
        {"-1", "", "demo1234!", false},      {"0", "demo01", "demo1234!", false},
        {"", "demo01", "demo1234!", false}, // the default is off
    };
    // "-1" and "True" both switch automatic sign-in on, while "0" and an empty text leave it off.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.AutoLogin) + "/" + c.UserId + "/" + c.Password);
        KeepAccount(QString::fromLatin1(c.AutoLogin), QString::fromLatin1(c.UserId),
                    QString::fromLatin1(c.Password));
        TfmLogin* login = OpenLogin();
        EXPECT_EQ(login->UserIDEdit()->text(), QString::fromLatin1(c.UserId));
        EXPECT_EQ(login->PasswordEdit()->text(), QString::fromLatin1(c.Password));
        // The timer and the locked fields go together: once a sign-in is due, the id and password
        // can no longer be edited.
        EXPECT_EQ(login->LoginTimer()->isActive(), c.Starts);
        EXPECT_EQ(login->UserIDEdit()->isEnabled(), !c.Starts);
        EXPECT_EQ(login->PasswordEdit()->isEnabled(), !c.Starts);
        // The test only asks whether the timer was started, so it is stopped before it can fire
        // and sign in.
        login->LoginTimer()->stop();
        delete login;
    }
    // A login window that goes away without a sign-in counts as one end of the program, so six
    // rows give six.
    EXPECT_EQ(Terminations, int(std::size(cases)));
}

// The password is kept as the cipher's text, never as typed.
TEST_F(Login, KeptPasswordIsStoredEnciphered)
{
    KeepAccount(QStringLiteral("-1"), QStringLiteral("demo01"), QStringLiteral("demo1234!"));
    QFile config(Properties().MainConfig().ConfigFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    EXPECT_FALSE(text.contains("demo1234!"));
    // The check above would also pass if nothing had been written; finding the enciphered text
    // shows that the password really was kept.
    EXPECT_TRUE(text.contains(EncryptKeptPassword(QStringLiteral("demo1234!")).toUtf8()));
}

TEST_F(Login, TheAutoLoginTimerActsAsTheLoginButton)
{
    // A single space is enough to start the timer but counts as empty when the button checks the
    // fields. The dialog below therefore shows that the timer takes the button's path and not a
    // shorter one.
    KeepAccount(QStringLiteral("-1"), QStringLiteral("demo01"), QStringLiteral(" "));
    TfmLogin* login = OpenLogin();
    ASSERT_TRUE(login->LoginTimer()->isActive()) << "both fields hold text";
    ASSERT_TRUE(WaitUntil([this] { return !Dialogs.empty(); }));
    EXPECT_EQ(Dialogs, std::vector<QString>{QStringLiteral("비밀번호를 입력하세요.")});
    EXPECT_FALSE(login->LoginingPanel()->isVisible());
}

// The server's notice blocks signing in for the window's life, whatever else
// was asked; an answer that is no notice or no JSON blocks nothing.
TEST_F(Login, NoticeBlocksEverySignIn)
{
    StartServer();
    const QString noticeUrl = AddressConfig().ApiAddress(QStringLiteral("/static/agree/agree_info.html"));
    const QString serverApi = AddressConfig().ApiUrl;
    KeepAccount(QStringLiteral("-1"), QStringLiteral("demo01"), QStringLiteral("demo1234!"));
    // Both a reset link and a complete kept account are in place, so the blocked round shows the
    // notice stopping both.
    State.Argument = QStringLiteral("merrow://tarn/find_password?key=1");
    const struct
    {
        const char* Name;
        QString ApiUrl;
        const char* NoticeType;
        bool Blocked;
    } cases[] = {
        {"no notice", serverApi, "0", false},
        {"answer is no JSON", serverApi + QStringLiteral("/static/agree/agree_service.html?"), "1", false},
        {"request fails", QStringLiteral("https://127.0.0.1:1"), "1", false},
        {"notice", serverApi, "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(PostToServer(QStringLiteral("/test/notice"),
                                 {{QStringLiteral("ntc_tp"), QString::fromLatin1(c.NoticeType)},
                                  {QStringLiteral("ntc_url"), noticeUrl}}));
        // The second row's address ends in "?", which turns whatever path the window adds into a
        // query, so the server answers with the terms page. In that row and the failing one the
        // server does hold a notice of type "1"; nothing is blocked because the window never gets
        // to read it.
        AddressConfig().ApiUrl = c.ApiUrl;
        TfmLogin* login = OpenLogin();
        // The row's address is meant for this window's notice check alone, which has ended by now.
        AddressConfig().ApiUrl = serverApi;
        EXPECT_EQ(login->NoticeBlocked(), c.Blocked);
        EXPECT_EQ(login->MainPanel()->isEnabled(), !c.Blocked);
        EXPECT_EQ(login->ResetPwdTimer()->isActive(), !c.Blocked);
        EXPECT_FALSE(login->LoginTimer()->isActive()) << "the reset link wins over auto-login";
        EXPECT_EQ(CommBrowser() != nullptr, c.Blocked);
        if (TfmCommBrowser* notice = CommBrowser()) {
            EXPECT_EQ(notice->windowTitle(), QStringLiteral("공지"));
            EXPECT_EQ(notice->URL(), noticeUrl);
            EXPECT_EQ(notice->size(), QSize(350, 500));
            EXPECT_TRUE(notice->ClosePanel()->isVisibleTo(notice));
            // The popup is removed by hand, or the next round would find it through CommBrowser
            // and take it for its own.
            delete notice;
        }
        // Keeps the reset screen from opening; this test only asks whether it was due.
        login->ResetPwdTimer()->stop();
        delete login;
    }
}

TEST_F(Login, ResetLinkWinsOverAutoLogin)
{
    KeepAccount(QStringLiteral("-1"), QStringLiteral("demo01"), QStringLiteral("demo1234!"));
    const struct
    {
        const char* Argument;
        bool Reset;
    } cases[] = {
        {"merrow://tarn/find_password?key=abc", true},
        {"merrow://tarn/find_passwordX", true},
        {" merrow://tarn/find_password", false},
        {"merrow://tarn/other", false},
        {"", false},
    };
    // The link is matched by its beginning: "find_passwordX" and any query after the path still
    // count, but a space in front does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Argument);
        State.Argument = QString::fromLatin1(c.Argument);
        Account.Screens.clear();
        Account.RecordScreens = true;
        // A reference and not a copy, so the wait below sees entries added while events run.
        const QStringList& screens = Account.Screens;
        TfmLogin* login = OpenLogin();
        EXPECT_EQ(login->ResetPwdTimer()->isActive(), c.Reset);
        EXPECT_EQ(login->LoginTimer()->isActive(), !c.Reset);
        login->LoginTimer()->stop();
        if (c.Reset) {
            ASSERT_TRUE(WaitUntil([&screens] { return !screens.empty(); }));
            EXPECT_EQ(screens, QStringList{QStringLiteral("pnlMainResetPassword ") +
                                           QString::fromLatin1(c.Argument) + QStringLiteral(" 0")});
            // The argument is used up by the reset; a login window opened later finds it empty and
            // does not start another.
            EXPECT_TRUE(State.Argument.isEmpty());
            EXPECT_FALSE(login->isVisible());
        }
        delete login;
    }
}

// What the core library gets for one sign-in; the kept access token goes only
// with exactly the id it belongs to, and is taken back for any other id.
TEST_F(Login, PassesTheLoginPropertiesAndTheTokenOnlyWithItsOwnId)
{
    TfmLogin* login = OpenLogin();
    login->SetUserName(QStringLiteral("김민준"));
    login->SetUserTel(QStringLiteral("01000000000"));
    login->SetUserAgree(QStringLiteral("1"));
    AddressConfig().TlsCaFile = QStringLiteral("/tmp/extra-ca.pem");
    // The first text is the id the token belongs to, and the second is the access token expected
    // in LOGIN_ATK.
    DispatchData().UserToken = {QStringLiteral("demo01"), QStringLiteral("atk-1"), QStringLiteral("rtk-1")};
    const struct
    {
        const char* Typed;
        const char* Atk;
    } cases[] = {
        {"demo01", "atk-1"}, {" demo01", ""}, {"DEMO01", ""}, {"demo01", "atk-1"}, {"demo02", ""},
    };
    // The order of the rows matters, because properties stay in the core library between sign-ins.
    // The fourth shows the token coming back after two ids that cleared it, and the fifth shows it
    // being taken away again right after it was set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        login->UserIDEdit()->setText(QString::fromLatin1(c.Typed));
        // The spaces around the password must survive: the core library is expected to get " pw "
        // just as typed.
        login->PasswordEdit()->setText(QStringLiteral(" pw "));
        login->MessengerLogin();
        EXPECT_TRUE(login->LoginingPanel()->isVisible());
        EXPECT_FALSE(login->UserIDEdit()->isEnabled());
        EXPECT_EQ(CoreProperty("LOGIN_ATK"), QString::fromLatin1(c.Atk));
        EXPECT_EQ(CoreProperty("LOGIN_USERID"), QString::fromLatin1(c.Typed));
        // Ends the signing-in state but leaves the properties, which are read again after the
        // loop.
        login->StopLogin();
    }
    EXPECT_EQ(CoreProperty("LOGIN_PASSWORD"), QStringLiteral(" pw "));
    EXPECT_EQ(CoreProperty("LOGIN_USERNAME"), QStringLiteral("김민준"));
    EXPECT_EQ(CoreProperty("LOGIN_TEL"), QStringLiteral("01000000000"));
    EXPECT_EQ(CoreProperty("LOGIN_AGREE"), QStringLiteral("1"));
    EXPECT_EQ(CoreProperty("LOGIN_DEVICE_TYPE"), QStringLiteral("PC"));
    EXPECT_EQ(CoreProperty("LOGIN_VERSION"), QStringLiteral("151"));
    EXPECT_EQ(CoreProperty("TLS_CA_FILE"), QStringLiteral("/tmp/extra-ca.pem"));
    EXPECT_EQ(Handler.Messenger().ServerAddress(), QStringLiteral("127.0.0.1:1:ssl"));
}

TEST_F(Login, ButtonFollowsTheTrimmedFieldsAndEnterKeysSignIn)
{
    // This window is never shown, so its notice check has not ended; filled fields alone must
    // neither enable the button nor let Enter sign in.
    auto* early = new TfmLogin(Account, State);
    early->UserIDEdit()->setText(QStringLiteral("demo01"));
    early->PasswordEdit()->setText(QStringLiteral("pw"));
    ASSERT_FALSE(early->NoticeChecked());
    EXPECT_FALSE(early->LoginButton()->isEnabled()) << "not before the notice check has ended";
    pressEnter(early->PasswordEdit());
    EXPECT_FALSE(early->LoginingPanel()->isVisible());
    delete early;

    TfmLogin* login = OpenLogin();
    const struct
    {
        const char* Id;
        const char* Password;
        bool Enabled;
    } cases[] = {{"", "", false}, {"  ", "pw", false}, {"  demo01", "  ", false}, {"  demo01", "pw", true}};
    // Trimming only decides whether a field counts as filled: two spaces do not, and "  demo01"
    // does. The id itself goes to the core library with its spaces, as the check on LOGIN_USERID
    // below shows.
    for (const auto& c : cases) {
        login->UserIDEdit()->setText(QString::fromLatin1(c.Id));
        login->PasswordEdit()->setText(QString::fromLatin1(c.Password));
        EXPECT_EQ(login->LoginButton()->isEnabled(), c.Enabled) << c.Id << "/" << c.Password;
    }
    login->activateWindow();
    // The last row left both fields filled, so Enter in the id field could sign in; it has to move
    // to the password instead.
    login->UserIDEdit()->setFocus();
    pressEnter(login->UserIDEdit());
    EXPECT_EQ(login->focusWidget(), login->PasswordEdit());
    EXPECT_FALSE(login->LoginingPanel()->isVisible());
    pressEnter(login->PasswordEdit());
    EXPECT_TRUE(login->LoginingPanel()->isVisible());
    EXPECT_EQ(Handler.Messenger().Properties(QStringLiteral("LOGIN_USERID")), QStringLiteral("  demo01"));
    login->LoginCancelButton()->Click();
    EXPECT_FALSE(login->LoginingPanel()->isVisible());
    EXPECT_TRUE(login->UserIDEdit()->isEnabled());
    // Enter on the check box signs in just as it does in the password field.
    pressEnter(login->AutoLoginCheck());
    EXPECT_TRUE(login->LoginingPanel()->isVisible());
    login->StopLogin();
}

// No failure of the core binding may leave the window signing in for ever.
TEST_F(Login, ACoreLibraryThatCannotLoadEndsTheSignInWithAToast)
{
    TfmLogin* login = OpenLogin();
    login->UserIDEdit()->setText(QStringLiteral("demo01"));
    login->PasswordEdit()->setText(QStringLiteral("pw"));
    // Made once the window is open, this handler takes the place of the fixture's for the sign-in
    // below. Its library file does not exist, so loading it must fail.
    TMainHandler broken(std::make_unique<TMessengerClient>(Root.Dir.filePath(QStringLiteral("missing.so"))));
    login->LoginButton()->Click();
    // Checked without a wait: the failure has to be dealt with before the click returns.
    EXPECT_FALSE(login->LoginingPanel()->isVisible());
    EXPECT_TRUE(login->UserIDEdit()->isEnabled() && login->PasswordEdit()->isEnabled());
    ASSERT_NE(Toast::Current(), nullptr);
    EXPECT_EQ(Toast::Current()->ToastOwner(), login);
}

TEST_F(Login, ClosingBeforeASignInEndsTheProgram)
{
    TfmLogin* login = OpenLogin();
    // While no sign-in has succeeded, the window holds that closing it ends the program; the close
    // below has to count exactly once.
    EXPECT_TRUE(login->TerminateCheck());
    login->close();
    ASSERT_TRUE(WaitUntil([] { return LoginWindow() == nullptr; }));
    EXPECT_EQ(Terminations, 1);
}

// The real library against the loopback servers, the program and the core both
// at every log level: the account is kept as chosen, and neither the password
// nor the access token reaches a log file.
TEST_F(Login, SignsInToTheTestServerAndKeepsSecretsOutOfTheLogs)
{
    StartServer();
    Properties().WriteText(Settings::LogLevel.Key, QStringLiteral("trace"));
    // The round without automatic sign-in goes first. The other one keeps the flag and the
    // password, and a window opened after it would start signing in by itself.
    for (const bool autoLogin : {false, true}) {
        SCOPED_TRACE(autoLogin ? "auto-login" : "no auto-login");
        // Drops the token of the round before, which would otherwise satisfy the wait for a new
        // one at the end of this round.
        DispatchData().ClearSignIn();
        TfmLogin* login = OpenLogin();
        login->UserIDEdit()->setText(QStringLiteral("demo01"));
        login->PasswordEdit()->setText(QStringLiteral("demo1234!"));
        login->AutoLoginCheck()->setChecked(autoLogin);
        login->LoginButton()->Click();
        ASSERT_TRUE(WaitUntil([] { return LoginWindow() == nullptr; }));
        // The window closes here too, but after a successful sign-in that must not end the
        // program.
        EXPECT_EQ(Terminations, 0);
        EXPECT_EQ(Properties().UserID(), QStringLiteral("demo01"));
        EXPECT_EQ(Properties().Read(Settings::UserId), QStringLiteral("demo01"));
        EXPECT_EQ(Properties().Read(Settings::AutoLogin), autoLogin);
        // Reads the stored text itself, as the typed reading above would accept other forms of on
        // and off.
        EXPECT_EQ(Properties().GetValue(QStringLiteral("ACCOUNT"), QStringLiteral("AUTOLOGIN")),
                  autoLogin ? QStringLiteral("-1") : QStringLiteral("0"));
        // Without automatic sign-in no password may be left in the settings.
        EXPECT_EQ(Properties().ReadSecret(Settings::UserPassword),
                  autoLogin ? QStringLiteral("demo1234!") : QString());
        // The token can arrive after the login window has gone, so it is waited for on its own.
        ASSERT_TRUE(WaitUntil([] { return !DispatchData().UserToken.Atk.isEmpty(); }));
        Handler.Messenger().Logout();
    }

    // The token must not be empty: an empty text is found in any file, and each log would then
    // fail the search below.
    const QByteArray atk = DispatchData().UserToken.Atk.toUtf8();
    int logFiles = 0;
    bool loggedTheSignIn = false;
    bool coreTraced = false;
    for (QDirIterator it(Root.Dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (!file.fileName().contains(QStringLiteral("/logs/")) || !file.open(QIODevice::ReadOnly))
            continue;
        ++logFiles;
        const QByteArray text = file.readAll();
        loggedTheSignIn = loggedTheSignIn || text.contains("LoginResult 1");
        coreTraced = coreTraced || text.contains("[TRACE] OnPacket");
        EXPECT_FALSE(text.contains("demo1234!")) << file.fileName().toStdString();
        EXPECT_FALSE(text.contains(atk)) << file.fileName().toStdString();
    }
    // These last checks give the searches their weight. With no log files, or with logs that miss
    // the sign-in or the core library's trace lines, the password and the token would be absent
    // for the wrong reason.
    EXPECT_GT(logFiles, 0);
    EXPECT_TRUE(loggedTheSignIn);
    EXPECT_TRUE(coreTraced);
}

TEST_F(Login, Picture)
{
    // An id without a password and with the flag off gives a window at rest, so the first picture
    // does not show a sign-in.
    KeepAccount(QStringLiteral("0"), QStringLiteral("demo01"), QString());
    TfmLogin* login = OpenLogin();
    const QImage picture = RenderWidget(*login);
    EXPECT_EQ(picture.size(), QSize(TfmLogin::WindowWidth, TfmLogin::WindowHeight));
    const TVqButton* button = login->LoginButton();
    EXPECT_GT(CountInkPixels(picture, QRect(button->mapTo(login, QPoint()), button->size())), 0);
    SaveTestPicture(*login, QStringLiteral("signin-login"));
    // Brings up the signing-in panel for the second picture without a click on the button;
    // StopLogin then takes it down again.
    login->StartLogin();
    SaveTestPicture(*login, QStringLiteral("signin-login-signing-in"));
    login->StopLogin();
}
