/*
 * Runs the sign-up, recovery and verification screens as a user would, by typing, clicking and
 * waiting for what the window shows. The fixture starts a session with the test server before each
 * test and takes the windows down while the kit is still alive. Requests travel over a real
 * connection, so a step that depends on an answer first waits for a toast, a screen or a value.
 * Codes and reset links are fetched from the server's test routes and fed back into the window.
 */
#include "AccountTestKit.h"
#include "EventWait.h"
#include "TestMouse.h"
#include "VqCipherAes.h"
#include "VqHTTP.h"
#include "untAccountShared.h"
#include "untLogin.h"
#include "untMainHandler.h"
#include "untRegister.h"
#include "untToast.h"
#include "untVqJSON.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

// The account windows against qirra-testserver over HTTPS and the real core
// library: what the server "sends" by mail or SMS is read back from its outbox.
namespace {

class RegisterEndToEnd : public testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a server.
    // TearDown still runs.
    void SetUp() override { ASSERT_TRUE(Session.Start()); }
    void TearDown() override
    {
        // This works in a test whose window has already closed, because Instance() is then null
        // and deleting null does nothing.
        delete TfmRegister::Instance();
        ZOLFormList().CloseAllForm();
        // A toast freed later would reach the kit's timers after the kit is gone.
        Toast::CloseToast();
        // Objects given to deleteLater would otherwise wait for an event loop that does not run
        // between tests. Flushing them here destroys them while Kit, Session, State and Account
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TfmRegister* Open(const char* screen, const QString& param = QString())
    {
        // The window is fetched after ShowScreen because the call replaces an open window with a
        // new one. Pointers from before the call must not be used afterwards.
        TfmRegister::ShowScreen(QString::fromLatin1(screen), param, false);
        return TfmRegister::Instance();
    }
    static QWidget* In(const char* screen, const char* name)
    {
        // The search starts at the named screen because object names repeat: edtFindEmail and
        // btnFind, for example, are on both pnlMainFindID and pnlMainFindPassword.
        QWidget* child = TfmRegister::Instance()
                             ->Screen(QString::fromLatin1(screen))
                             ->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << screen << " " << name;
        return child;
    }
    static QLineEdit* Edit(const char* screen, const char* name)
    {
        return qobject_cast<QLineEdit*>(In(screen, name));
    }
    static void Click(const char* screen, const char* name)
    {
        QWidget* widget = In(screen, name);
        SendMouse(*widget, QEvent::MouseButtonPress);
        SendMouse(*widget, QEvent::MouseButtonRelease);
    }
    static void TypeCode(const char* screen, const QString& code)
    {
        static const char* const names[] = {"edtCode0", "edtCode1", "edtCode2", "edtCode3"};
        // The code "0042" is spread as "0", "0", "4", "2". With a shorter code mid() returns an
        // empty string, so the remaining edits are cleared.
        for (int tag = 0; tag < 4; ++tag)
            Edit(screen, names[tag])->setText(code.mid(tag, 1));
    }
    static bool ToastSays(const char* text)
    {
        // Toast::Current() is read anew at each check, since the toast appears only once the
        // server's answer is in. The whole text must match, line breaks included.
        return WaitUntil([text] {
            return Toast::Current() && Toast::Current()->accessibleName() == QString::fromUtf8(text);
        });
    }
    static bool InFront(const char* screen)
    {
        return WaitUntil([screen] {
            TfmRegister* window = TfmRegister::Instance();
            const QList<QWidget*> panels =
                window->ClientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            // Qt keeps children in stacking order and raise() moves a widget to the end of the
            // list, so the search runs backwards. The first panel not hidden from that end is the
            // one the user sees.
            const auto front =
                std::find_if(panels.crbegin(), panels.crend(), [](QWidget* p) { return !p->isHidden(); });
            return front != panels.crend() && (*front)->objectName() == QLatin1String(screen);
        });
    }
    // A field of a test-only route's answer.
    QString TestRoute(const QString& path, const QString& name, const QString& value, const char* field)
    {
        TVqHTTP http;
        http.SetMethod(QStringLiteral("GET"));
        // Block mode lets ReturnStr() be read straight after the request, so the helper needs no
        // wait of its own.
        http.SetBlockMode(true);
        http.SetAutoHTTPEncode(true);
        http.SetURL(QStringLiteral("https://127.0.0.1:%1%2").arg(Session.Server().HttpPort()).arg(path));
        http.AddData(name, value);
        http.RequestHTTPData();
        return JsonTextValue(QString::fromUtf8(http.ReturnStr()), field);
    }
    QString SentCode(const QString& to)
    {
        // The recipient is the key for both kinds of message, a mail address or a phone number.
        // The outbox is asked once, without waiting, so callers first make sure the server has
        // answered the request that sends the code.
        return TestRoute(QStringLiteral("/test/outbox"), QStringLiteral("to"), to, "code");
    }

    // Members are destroyed in reverse order, so Kit goes last. State must stay above Account,
    // which is constructed from it.
    TWindowTestKit Kit;
    TAccountSession Session;
    TTestSignInState State;
    TAccountWindows Account{State};
};

} // namespace

// From the login window's "회원가입" to a signed-in new account. The password
// has blanks at its ends: the sign-up stores it as the login sends it.
TEST_F(RegisterEndToEnd, SignUpFromTheLoginWindowSignsTheNewAccountIn)
{
    auto* login = new TfmLogin(Account, State);
    login->show();
    // The link is used only after the login window has finished its notice check, so that step
    // cannot interfere with the change of windows.
    ASSERT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
    Q_EMIT login->findChild<TLinkLabel*>(QStringLiteral("lblRegister"))->Clicked();
    TfmRegister* window = TfmRegister::Instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(login->isVisible());

    // demo01 already exists on the server and newbie7 does not, so the same button gives both
    // answers. Only the accepted id ends up in CheckUserID().
    Edit("pnlMain1", "edtUserId")->setText(QStringLiteral("demo01"));
    Click("pnlMain1", "btnCheckId");
    ASSERT_TRUE(ToastSays("중복된 아이디 입니다."));
    Edit("pnlMain1", "edtUserId")->setText(QStringLiteral("newbie7"));
    Click("pnlMain1", "btnCheckId");
    ASSERT_TRUE(ToastSays("사용 가능한 아이디입니다."));
    EXPECT_EQ(window->CheckUserID(), QStringLiteral("newbie7"));
    // Eight characters as typed and four when trimmed, which is the lower limit of the 4 to 12
    // rule.
    Edit("pnlMain1", "edtPassword")->setText(QStringLiteral("  pw12  "));
    Edit("pnlMain1", "edtPasswordConfirm")->setText(QStringLiteral("  pw12  "));
    Edit("pnlMain1", "edtSubTitle")->setText(QStringLiteral("김민준")); // demo01's name
    Click("pnlMain1", "btnRegister");
    ASSERT_TRUE(ToastSays("사용 불가한 대화명입니다.\r\n다시 입력하세요."));
    // Only the nickname is replaced after the refusal. The checked id and both passwords are still
    // in place, so the next press can complete the sign-up.
    Edit("pnlMain1", "edtSubTitle")->setText(QStringLiteral("새내기"));
    Click("pnlMain1", "btnRegister");
    ASSERT_TRUE(ToastSays("회원가입이 완료되었습니다."));

    // The sign-up window closes when its success toast ends, so the toast is finished by hand.
    // Only then does the login window hold the new password, and the sign-in that follows is
    // awaited through the user token.
    Kit.FinishToast();
    EXPECT_EQ(login->PasswordEdit()->text(), QStringLiteral("  pw12  "));
    ASSERT_TRUE(WaitUntil([] { return DispatchData().UserToken.UserId == u"newbie7"; }));
    EXPECT_EQ(TfmRegister::Instance(), nullptr);
}

// Find the id by mail, ask for the reset mail, follow its link once; the
// link's second use is refused.
TEST_F(RegisterEndToEnd, RecoveryByMailFindsTheIdAndResetsThePasswordOnce)
{
    Open("pnlMainFindID");
    Edit("pnlMainFindID", "edtFindEmail")->setText(QStringLiteral("nobody@qirra.example"));
    Click("pnlMainFindID", "btnFind");
    ASSERT_TRUE(ToastSays("입력하신 이메일 주소와 일치하는\r\n아이디를 찾을 수 없습니다.\r\n"
                          "다른 이메일 주소를 입력하시거나,\r\n재가입을 진행해주세요!"));
    // The address is typed in capitals and still finds demo01, so the lookup does not depend on
    // the case used here.
    Edit("pnlMainFindID", "edtFindEmail")->setText(QStringLiteral("DEMO01@qirra.example"));
    Click("pnlMainFindID", "btnFind");
    ASSERT_TRUE(InFront("pnlMainFindIDResult"));
    EXPECT_EQ(qobject_cast<QLabel*>(In("pnlMainFindIDResult", "lblUserIds"))->text(),
              QStringLiteral("demo01"));

    Click("pnlMainFindIDResult", "lblFindPassword");
    Edit("pnlMainFindPassword", "edtFindUserId")->setText(QStringLiteral("demo01"));
    // Both the id and the address exist, but they belong to different accounts. This is the
    // mismatch answer, not the one for an unknown id.
    Edit("pnlMainFindPassword", "edtFindEmail")->setText(QStringLiteral("demo02@qirra.example"));
    Click("pnlMainFindPassword", "btnFind");
    ASSERT_TRUE(ToastSays("아이디와 이메일 정보가 일치하지 않습니다."));
    Edit("pnlMainFindPassword", "edtFindEmail")->setText(QStringLiteral("demo01@qirra.example"));
    Click("pnlMainFindPassword", "btnFind");
    ASSERT_TRUE(ToastSays("비밀번호 안내 메일을 발송했습니다."));
    const QString link = TestRoute(QStringLiteral("/test/outbox"), QStringLiteral("to"),
                                   QStringLiteral("demo01@qirra.example"), "link");
    ASSERT_TRUE(link.startsWith(QStringLiteral("merrow://tarn/find_password?")));

    // The list has two entries, since the adjacent literals join into one message. Both passes use
    // the same link: the first changes the password, the second gets the refusal.
    for (const char* answer :
         {"비밀번호 변경이 성공하였습니다.",
          "유효하지 않은 비밀번호 변경시도입니다.\r\n비밀번호 변경 링크는 1회 사용가능합니다.\r\n"
          "비밀번호 찾기를 재시도 해주십시오."}) {
        Open("pnlMainResetPassword", link);
        Edit("pnlMainResetPassword", "edtNewPassword")->setText(QStringLiteral(" new pw1 "));
        Edit("pnlMainResetPassword", "edtNewPasswordConfirm")->setText(QStringLiteral(" new pw1 "));
        Click("pnlMainResetPassword", "btnResetOk");
        ASSERT_TRUE(ToastSays(answer));
    }
    // The stored value is the digest of the password with its blanks. Trimming anywhere on the way
    // would give another digest.
    EXPECT_EQ(TestRoute(QStringLiteral("/test/reset_password"), QStringLiteral("userid"),
                        QStringLiteral("demo01"), "pw"),
              Sha256Base64(QStringLiteral(" new pw1 ")));
}

// A signed-in user verifies an address: a wrong code is refused by the server,
// the code it sent passes.
TEST_F(RegisterEndToEnd, MailVerificationPassesOnlyWithTheCodeSent)
{
    ASSERT_TRUE(Session.SignIn(QStringLiteral("demo02"), QStringLiteral("demo1234!")));
    Open("pnlMain4", QStringLiteral("only_email_crtfc"));
    Edit("pnlMain4", "edtEmail")->setText(QStringLiteral("demo02@qirra.example"));
    Click("pnlMain4", "btnIssueOk");
    ASSERT_TRUE(InFront("pnlMain3"));
    const QString code = SentCode(QStringLiteral("demo02@qirra.example"));
    ASSERT_EQ(code.size(), 4);
    // Adds one and wraps, so the result differs from the real code and keeps four digits: "0042"
    // becomes "0043", and "9999" becomes 10000 % 10000 = 0, padded to "0000".
    TypeCode("pnlMain3", QStringLiteral("%1").arg((code.toInt() + 1) % 10000, 4, 10, QLatin1Char('0')));
    Click("pnlMain3", "btnCodeOk");
    // This refusal comes as a dialog, not a toast, so the test waits for the text the kit has
    // recorded.
    ASSERT_TRUE(WaitUntil([this] { return !Kit.DialogTexts.isEmpty(); }));
    EXPECT_EQ(Kit.DialogTexts.constFirst(),
              QStringLiteral("인증번호가 일치하지 않습니다.\r\n다시입력해주세요."));
    // The failed attempt has not used up the code: the same one passes without a new mail.
    TypeCode("pnlMain3", code);
    Click("pnlMain3", "btnCodeOk");
    ASSERT_TRUE(ToastSays("이메일 인증이 완료되었습니다."));
}

// A verified sign-up by phone, then the phone variant of the password reset:
// its reset token opens the reset only after the SMS code was confirmed.
TEST_F(RegisterEndToEnd, PhoneSignUpAndPhonePasswordReset)
{
    // The window opens on the verification screen, yet the fields of pnlMain1 belong to the same
    // window and can be filled behind it. The confirmation is left empty, because this route does
    // not press btnRegister, where the two passwords are compared.
    TfmRegister* window = Open("pnlMainVerifyIssue");
    Edit("pnlMain1", "edtUserId")->setText(QStringLiteral("phone01"));
    Click("pnlMain1", "btnCheckId");
    ASSERT_TRUE(WaitUntil([window] { return window->CheckUserID() == u"phone01"; }));
    Edit("pnlMain1", "edtPassword")->setText(QStringLiteral("pass1234"));
    Edit("pnlMain1", "edtSubTitle")->setText(QStringLiteral("폰사용자"));
    Click("pnlMainVerifyIssue", "lblSelectPhone");
    Edit("pnlMainVerifyIssue", "edtVerifySMSNo")->setText(QStringLiteral("01055556666"));
    Click("pnlMainVerifyIssue", "btnIssueOk");
    // The code screen comes to the front only after the server has answered, so by then the code
    // can be read from the outbox.
    ASSERT_TRUE(InFront("pnlMainVerifyOk"));
    TypeCode("pnlMainVerifyOk", SentCode(QStringLiteral("01055556666")));
    Click("pnlMainVerifyOk", "btnCodeOk");
    ASSERT_TRUE(InFront("pnlMainAgree"));
    qobject_cast<QCheckBox*>(In("pnlMainAgree", "chkAll"))->click();
    Click("pnlMainAgree", "btnAgreeOk");
    ASSERT_TRUE(ToastSays("회원가입이 완료되었습니다."));

    // This replaces the sign-up window before its toast has ended. The local variable window must
    // not be used from here on.
    Open("pnlMainFindPassword");
    Click("pnlMainFindPassword", "lblSelectPhone");
    Edit("pnlMainFindPassword", "edtFindUserId")->setText(QStringLiteral("phone01"));
    Edit("pnlMainFindPassword", "edtFindPhone")->setText(QStringLiteral("01055556666"));
    Click("pnlMainFindPassword", "btnFind");
    ASSERT_TRUE(InFront("pnlMainSMSAuth"));
    // This number already received a code during the sign-up. The one needed here is the code sent
    // for the reset.
    TypeCode("pnlMainSMSAuth", SentCode(QStringLiteral("01055556666")));
    Click("pnlMainSMSAuth", "btnCodeOk");
    ASSERT_TRUE(InFront("pnlMainResetPassword"));
    Edit("pnlMainResetPassword", "edtNewPassword")->setText(QStringLiteral("pass5678"));
    Edit("pnlMainResetPassword", "edtNewPasswordConfirm")->setText(QStringLiteral("pass5678"));
    Click("pnlMainResetPassword", "btnResetOk");
    ASSERT_TRUE(ToastSays("비밀번호 변경이 성공하였습니다."));
}
