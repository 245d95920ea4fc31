/*
 * Drives the account window with a fake in place of its HTTP transport, so each test decides when
 * and how a request is answered. The fixture opens a window, connects the fake to its API object,
 * and then types, clicks and reads back toasts, focus, the front screen and the fields sent. The
 * answer to the sign-up itself is handed in as a packet, not through the fake. Toasts, ticks and
 * the sliding list are moved by hand, so nothing depends on real time.
 */
#include "untRegister.h"
#include "AccountTestKit.h"
#include "EventWait.h"
#include "TestMouse.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "VqCipherAes.h"
#include "VqRadioButton.h"
#include "ZOLPacketCodes.h"
#include "untAccountApi.h"
#include "untCountryCodeList.h"
#include "untProperties.h"
#include "untToast.h"
#include "untZOLPacket.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

// Answers the window's API requests by hand, oldest first.
class TFakeApiServer
{
public:
    // Nothing is answered on its own: the request is recorded and its callback is kept until
    // Reply. Between the two a test can look at the window while a request is under way. The
    // transport holds a pointer to this object, which must therefore outlive the window's
    // requests.
    void Attach(TAccountApi& api)
    {
        api.SetTransport([this](const TAccountRequest& request, TAccountReply done) {
            Requests.append(request);
            FPending.push_back(std::move(done));
        });
    }
    void Reply(const char* json, bool success = true)
    {
        // ASSERT only leaves this function; the test itself goes on with the failure recorded.
        ASSERT_FALSE(FPending.empty()) << "no request is waiting";
        // The callback is taken out of the queue before it runs. If it sends another request, that
        // one queues normally and Waiting() does not count the one being answered.
        const TAccountReply done = std::move(FPending.front());
        FPending.pop_front();
        done(success, QByteArray(json));
    }
    bool Waiting() const { return !FPending.empty(); }
    // Needs at least one recorded request, as constLast() must not be called on an empty list.
    const TAccountRequest& Last() const { return Requests.constLast(); }
    QString LastField(const char* name) const
    {
        for (const auto& [field, value] : Last().Fields) {
            if (field == QLatin1String(name))
                return value;
        }
        // Tells a field that was not sent from one sent empty, for which the result is an empty
        // string.
        return QStringLiteral("<missing>");
    }

    // Keeps answered requests too, and goes on across windows opened in the same test, so its size
    // counts what was sent since the test began.
    QList<TAccountRequest> Requests;

private:
    std::deque<TAccountReply> FPending;
};

class Register : public testing::Test
{
protected:
    // The body runs before the members are destroyed, so the window goes while Kit and Server
    // still exist. Instance() is used instead of Window, which may point to a window that has
    // already closed and freed itself.
    ~Register() override
    {
        delete TfmRegister::Instance();
        ZOLFormList().CloseAllForm();
        // A toast freed later would reach the kit's timers after the kit is gone.
        Toast::CloseToast();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TfmRegister* Open(const char* screen, const char* param = "")
    {
        TfmRegister::ShowScreen(QString::fromLatin1(screen), QString::fromLatin1(param), false);
        return Attach(TfmRegister::Instance());
    }
    // Makes the window directly instead of asking ShowScreen for a screen. The sign-up tests then
    // work on pnlMain1.
    TfmRegister* OpenSignUp()
    {
        auto* window = new TfmRegister;
        window->Show();
        return Attach(window);
    }
    // Each window has its own API object, so the fake must be connected again for each new one,
    // before the first click that sends something.
    TfmRegister* Attach(TfmRegister* window)
    {
        Window = window;
        Server.Attach(window->Api());
        return window;
    }

    // The type is part of the search: a child with the right name but another class is reported as
    // missing.
    template <typename T = QWidget> T* In(const char* screen, const char* name) const
    {
        T* child = Window->Screen(QString::fromLatin1(screen))->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << screen << " " << name;
        return child;
    }
    QLineEdit* Edit(const char* screen, const char* name) const { return In<QLineEdit>(screen, name); }
    void Click(const char* screen, const char* name) const { Click(In(screen, name)); }
    static void Click(QWidget* widget)
    {
        SendMouse(*widget, QEvent::MouseButtonPress);
        SendMouse(*widget, QEvent::MouseButtonRelease);
    }
    void TypeCode(const char* screen, const char* code) const
    {
        // Reads code[0] to code[3], so the code must have at least four characters. The temporary
        // from toLatin1() lives until the end of the full statement, which keeps the name valid
        // during the lookup.
        for (int tag = 0; tag < 4; ++tag)
            Edit(screen, QStringLiteral("edtCode%1").arg(tag).toLatin1().constData())
                ->setText(QString(QChar(code[tag])));
    }
    // Gives an empty string when no toast is up, so comparing with QString() checks that nothing
    // was shown.
    static QString ToastText() { return Toast::Current() ? Toast::Current()->accessibleName() : QString(); }
    // The screen in front: the last raised panel that is shown.
    QString Front() const
    {
        const QList<QWidget*> panels =
            Window->ClientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // raise() puts a widget last among its siblings, so the topmost panel is found from the
        // end. isHidden() looks only at the panel's own state and works even if the window itself
        // is not shown.
        for (auto panel = panels.crbegin(); panel != panels.crend(); ++panel) {
            if (!(*panel)->isHidden())
                return (*panel)->objectName();
        }
        return {};
    }
    // The window closed itself (it frees itself when closed).
    bool Closing() const
    {
        // The QPointer must be made before events run, since it turns null when the window is
        // destroyed. processEvents() alone does not carry out a deleteLater() made outside a
        // running event loop, so those events are sent explicitly. Once this has returned true,
        // Window must not be used until another one is opened.
        const QPointer<TfmRegister> window(Window);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window;
    }

    TWindowTestKit Kit;
    TFakeApiServer Server;
    TfmRegister* Window = nullptr;
};

// The window's focus child; the window need not be active.
bool Focused(QWidget* widget)
{
    // hasFocus() would also require the window to be active, which a test run cannot count on.
    return widget->window()->focusWidget() == widget;
}

// Builds the server's answer to the sign-up, to be handed to OnPacket. Group and type are set so
// that the window takes it for that answer.
TZOLPacket signUpAnswer(const char* body)
{
    TZOLPacket packet;
    packet.SetPTG(PTG_IMS_USER);
    packet.SetPTC(PTC_IMS_USER_NAVO_REGISTER);
    packet.SetBody(QByteArray(body));
    return packet;
}

} // namespace

TEST_F(Register, DuplicateCheckTellsEachAnswerAndKeepsOnlyAnAcceptedId)
{
    const struct
    {
        const char* Answer;
        // False stands for a request that failed below the API. The window then shows nothing,
        // whereas an unreadable or unknown answer gets the general error toast.
        bool Delivered;
        const char* Toast; // null: none
        bool Kept;
    } cases[] = {
        {R"({"result":"success"})", true, "사용 가능한 아이디입니다.", true},
        {R"({"result":"exist_user"})", true, "중복된 아이디 입니다.", false},
        {R"({"result":"deleted_user"})", true, "탈퇴한 계정입니다.", false},
        {R"({"result":"error"})", true, nullptr, false},
        {R"({"result":"busy"})", true, "아이디 중복확인이 오류가 발생했습니다.", false},
        {"not json", true, "아이디 중복확인이 오류가 발생했습니다.", false},
        {"", false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // A new window for each case, so an id accepted in an earlier row cannot be mistaken for a
        // result of this one.
        OpenSignUp();
        QLineEdit* id = Edit("pnlMain1", "edtUserId");
        id->setText(QStringLiteral(" newbie "));
        Click("pnlMain1", "btnCheckId");
        ASSERT_EQ(Server.Last().Path, QStringLiteral("/api/user/checkid"));
        EXPECT_EQ(Server.LastField("userid"), QStringLiteral("newbie"));
        // Removes any toast left from before, so the text read next can only come from this reply.
        Toast::CloseToast();
        Server.Reply(c.Answer, c.Delivered);
        EXPECT_EQ(ToastText(), c.Toast ? QString::fromUtf8(c.Toast) : QString());
        EXPECT_EQ(Window->CheckUserID(), c.Kept ? QStringLiteral("newbie") : QString());
        delete Window;
    }
}

TEST_F(Register, LocalRefusalsSendNothingAndFocusTheirEdit)
{
    OpenSignUp();
    QLineEdit* id = Edit("pnlMain1", "edtUserId");
    // Two characters satisfy the length rule, so the refusal is due to the capital letter.
    id->setText(QStringLiteral("Ab"));
    Click("pnlMain1", "btnCheckId");
    EXPECT_EQ(ToastText(), QStringLiteral("아이디는 숫자, 영문소문자만\r\n사용가능합니다."));
    EXPECT_TRUE(Focused(id));

    id->setText(QStringLiteral("ab"));
    Edit("pnlMain1", "edtPassword")->setText(QStringLiteral("abcd "));
    Edit("pnlMain1", "edtPasswordConfirm")->setText(QStringLiteral("abcd"));
    // Two things are wrong here, the unchecked id and the differing passwords. The id is reported
    // first; once it has been accepted, the same button reports the passwords.
    Click("pnlMain1", "btnRegister");
    EXPECT_EQ(ToastText(), QStringLiteral("아이디 중복확인을 해주세요!"));
    EXPECT_TRUE(Server.Requests.isEmpty());

    Click("pnlMain1", "btnCheckId");
    Server.Reply(R"({"result":"success"})");
    Click("pnlMain1", "btnRegister");
    EXPECT_EQ(ToastText(), QStringLiteral("비밀번호가 일치하지 않습니다.\r\n비밀번호를 다시 입력해 주세요!"));
    EXPECT_TRUE(Focused(Edit("pnlMain1", "edtPasswordConfirm")));
    // Only the duplicate check went out. The refused press did not get as far as asking about the
    // nickname.
    EXPECT_EQ(Server.Requests.size(), 1);
}

// Only a nickname the server accepts leads to the sign-up; the screen is then
// closed for input until the sign-up answer.
TEST_F(Register, NicknameCheckDecidesAndTheAnswerReopensOnlyForAnExistingId)
{
    OpenSignUp();
    Edit("pnlMain1", "edtUserId")->setText(QStringLiteral("ab"));
    Click("pnlMain1", "btnCheckId");
    Server.Reply(R"({"result":"success"})");
    Edit("pnlMain1", "edtPassword")->setText(QStringLiteral("abcd"));
    Edit("pnlMain1", "edtPasswordConfirm")->setText(QStringLiteral("abcd"));
    Edit("pnlMain1", "edtSubTitle")->setText(QStringLiteral(" 새친구 "));
    Click("pnlMain1", "btnRegister");
    // The nickname goes out trimmed, in the field named username.
    EXPECT_EQ(Server.LastField("username"), QStringLiteral("새친구"));
    Click("pnlMain1", "btnRegister"); // a request is under way: nothing more is sent
    // The two requests are the id check and the first nickname check; the second press added none.
    EXPECT_EQ(Server.Requests.size(), 2);
    Server.Reply(R"({"result":"fail"})");
    EXPECT_EQ(ToastText(), QStringLiteral("사용 불가한 대화명입니다.\r\n다시 입력하세요."));
    EXPECT_TRUE(Focused(Edit("pnlMain1", "edtSubTitle")));

    Click("pnlMain1", "btnRegister");
    Server.Reply(R"({"result":"success"})");
    QWidget* main = Window->Screen(QStringLiteral("pnlMain1"));
    EXPECT_FALSE(main->isEnabled());
    // Both packets say "error", and the reason decides: "invalid" leaves the screen closed, while
    // "userid exist" opens it again and puts the focus on the id to be changed.
    Window->OnPacket(signUpAnswer(R"({"result":"error","reason":"invalid"})"));
    EXPECT_FALSE(main->isEnabled());
    Window->OnPacket(signUpAnswer(R"({"result":"error","reason":"userid exist"})"));
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(ToastText(), QStringLiteral("이미 존재하는 아이디입니다."));
    EXPECT_TRUE(Focused(Edit("pnlMain1", "edtUserId")));
}

TEST_F(Register, ASuccessfulSignUpClosesTheWindowWhenItsToastEnds)
{
    OpenSignUp();
    Window->OnPacket(signUpAnswer(R"({"result":"success","params":{"userId":"ab","password":" pw "}})"));
    EXPECT_EQ(ToastText(), QStringLiteral("회원가입이 완료되었습니다."));
    // Closing() runs the pending events, so this shows that the window really stays while its
    // toast is up. Without it, the last check would also pass for a window that closed at once.
    EXPECT_FALSE(Closing());
    Kit.FinishToast();
    EXPECT_TRUE(Closing());
}

TEST_F(Register, ConsentButtonNeedsBothConsents)
{
    Open("pnlMainAgree");
    auto* all = In<QCheckBox>("pnlMainAgree", "chkAll");
    auto* service = In<QCheckBox>("pnlMainAgree", "chkService");
    auto* userInfo = In<QCheckBox>("pnlMainAgree", "chkUserInfo");
    QWidget* ok = In("pnlMainAgree", "btnAgreeOk");
    EXPECT_FALSE(ok->isEnabled());
    service->click();
    EXPECT_FALSE(ok->isEnabled());
    userInfo->click();
    EXPECT_TRUE(ok->isEnabled());
    // Both consents are already set by hand, so switching chkAll on changes neither of them.
    // Switching it off clears both, and the button with them.
    all->click(); // on: both stay set
    all->click(); // off: both go
    // One check for three conditions: it passes only if none of them is true.
    EXPECT_FALSE(service->isChecked() || userInfo->isChecked() || ok->isEnabled());
    all->click();
    EXPECT_TRUE(ok->isEnabled());

    // The terms window's answers: "전체 선택" follows the two consents once it was set.
    Window->OnMessage(15, QStringLiteral("AGREE_INFO"), QStringLiteral("0"), nullptr);
    EXPECT_TRUE(service->isChecked());
    EXPECT_FALSE(userInfo->isChecked() || all->isChecked() || ok->isEnabled());
    // Both consents are set again, but chkAll, cleared by the refusal before, does not come back.
    // The button depends on the two consents, not on chkAll.
    Window->OnMessage(15, QStringLiteral("AGREE_INFO"), QStringLiteral("1"), nullptr);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(all->isChecked());
    Window->OnMessage(14, QStringLiteral("AGREE"), QStringLiteral("0"), nullptr);
    // Unlike the "0" for AGREE_INFO, which cleared chkUserInfo, this message leaves chkService
    // set.
    EXPECT_TRUE(service->isChecked());
}

TEST_F(Register, ShowScreenOpensOneWindowOnTheScreenWithItsCaption)
{
    Open("pnlMainFindPassword");
    EXPECT_EQ(Front(), QStringLiteral("pnlMainFindPassword"));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("비밀번호 찾기"));
    EXPECT_TRUE(Window->isVisible());
    const QPointer<TfmRegister> first(Window);
    Open("pnlMain4", "only_email_crtfc");
    // The first window was destroyed, not reused, so the screen, the parameter and the caption
    // below belong to a new one.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(Window->Param(), QStringLiteral("only_email_crtfc"));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("이메일 인증"));

    // Called directly, so the fixture's Window is not updated and the checks go through
    // Instance(). An unknown screen name still makes a window, but it is not shown.
    TfmRegister::ShowScreen(QStringLiteral("pnlNoSuchScreen"), QString(), false);
    ASSERT_NE(TfmRegister::Instance(), nullptr);
    EXPECT_FALSE(TfmRegister::Instance()->isVisible());
}

TEST_F(Register, FindIdShowsEveryIdFoundOrTellsWhyNot)
{
    Open("pnlMainFindID");
    Click("pnlMainFindID", "btnFind");
    EXPECT_EQ(ToastText(), QStringLiteral("이메일을 입력해 주세요!"));
    EXPECT_TRUE(Server.Requests.isEmpty());

    Edit("pnlMainFindID", "edtFindEmail")->setText(QStringLiteral(" a@qirra.example "));
    Click("pnlMainFindID", "btnFind");
    EXPECT_EQ(Server.Last().Path, QStringLiteral("/api/user/findid"));
    EXPECT_EQ(Server.LastField("email"), QStringLiteral("a@qirra.example"));
    EXPECT_EQ(Server.LastField("lang"), QStringLiteral("kr"));
    Server.Reply(R"({"result":"fail","reason":"user_not_found"})");
    EXPECT_EQ(ToastText(), QStringLiteral("입력하신 이메일 주소와 일치하는\r\n아이디를 찾을 수 없습니다.\r\n"
                                          "다른 이메일 주소를 입력하시거나,\r\n재가입을 진행해주세요!"));

    Click("pnlMainFindID", "btnFind");
    // Several ids arrive in one field, separated by commas: "a,b" is shown as "a, b".
    Server.Reply(R"({"result":"success","userid":"a,b"})");
    EXPECT_EQ(In<QLabel>("pnlMainFindIDResult", "lblUserIds")->text(), QStringLiteral("a, b"));
    EXPECT_EQ(Front(), QStringLiteral("pnlMainFindIDResult"));
    EXPECT_TRUE(Window->Screen(QStringLiteral("pnlMainFindID"))->isHidden());
    SaveTestPicture(*Window, QStringLiteral("register_pnlMainFindIDResult"));

    Click("pnlMainFindIDResult", "lblFindPassword");
    EXPECT_EQ(Front(), QStringLiteral("pnlMainFindPassword"));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("비밀번호 찾기"));
}

TEST_F(Register, FindByPhoneChecksTheNumberAndSendsTheDiallingCode)
{
    Open("pnlMainFindID");
    Click("pnlMainFindID", "lblSelectPhone"); // hidden in the layout, still wired
    QLineEdit* phone = Edit("pnlMainFindID", "edtFindPhone");
    // The edit's parent is what gets shown and hidden. isHidden() on the edit itself would not
    // notice, because it does not report a hidden parent.
    EXPECT_FALSE(phone->parentWidget()->isHidden());
    EXPECT_TRUE(Edit("pnlMainFindID", "edtFindEmail")->parentWidget()->isHidden());
    phone->setText(QStringLiteral("0211234567"));
    Click("pnlMainFindID", "btnFind");
    EXPECT_EQ(ToastText(), QStringLiteral("올바른 휴대폰번호를 입력해 주세요!"));
    EXPECT_TRUE(Server.Requests.isEmpty());
    phone->setText(QStringLiteral("01012345678"));
    Click("pnlMainFindID", "btnFind");
    // The number goes out as typed, and the dialling code travels in a field of its own. No
    // country was chosen, so 82 is the value the window starts with.
    EXPECT_EQ(Server.LastField("tel"), QStringLiteral("01012345678"));
    EXPECT_EQ(Server.LastField("cc"), QStringLiteral("82"));
    Server.Reply(R"({"result":"fail","reason":"user_not_found"})");
    EXPECT_TRUE(ToastText().startsWith(QStringLiteral("입력하신 휴대폰번호와 일치하는")));
}

TEST_F(Register, FindPasswordByMailAnswers)
{
    const struct
    {
        const char* Answer;
        const char* Toast;
        bool Closes;
    } cases[] = {
        {R"({"result":"success"})", "비밀번호 안내 메일을 발송했습니다.", true},
        {R"({"result":"fail","reason":"user_not_found"})", "가입되지 않은 아이디입니다.", false},
        {R"({"result":"fail","reason":"user_matching_error"})", "아이디와 이메일 정보가 일치하지 않습니다.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // Opened anew for each row, as a successful answer closes the window.
        Open("pnlMainFindPassword");
        Click("pnlMainFindPassword", "btnFind");
        EXPECT_EQ(ToastText(), QStringLiteral("아이디를 입력해 주세요!"));
        Edit("pnlMainFindPassword", "edtFindUserId")->setText(QStringLiteral("demo01"));
        Edit("pnlMainFindPassword", "edtFindEmail")->setText(QStringLiteral("demo01@qirra.example"));
        Click("pnlMainFindPassword", "btnFind");
        EXPECT_EQ(Server.Last().Path, QStringLiteral("/api/user/resetpwemail"));
        EXPECT_EQ(Server.LastField("userid"), QStringLiteral("demo01"));
        Server.Reply(c.Answer);
        EXPECT_EQ(ToastText(), QString::fromUtf8(c.Toast));
        // Only success closes the window, so after a refusal the user can correct the input on the
        // same screen.
        EXPECT_EQ(Closing(), c.Closes);
    }
}

// The phone variant goes through an SMS code to the reset screen; the new
// password goes as typed, digested, with the link's id and token.
TEST_F(Register, FindPasswordByPhoneLeadsThroughTheCodeToTheReset)
{
    Open("pnlMainFindPassword");
    Click("pnlMainFindPassword", "lblSelectPhone");
    Edit("pnlMainFindPassword", "edtFindUserId")->setText(QStringLiteral("demo01"));
    Edit("pnlMainFindPassword", "edtFindPhone")->setText(QStringLiteral("01012345678"));
    Click("pnlMainFindPassword", "btnFind");
    // The two tokens have separate jobs: sms_token is sent with the typed code, and token is put
    // into the reset link that becomes Param().
    Server.Reply(R"({"result":"success","token":"T+1","sms_token":"S1"})");
    EXPECT_EQ(Front(), QStringLiteral("pnlMainSMSAuth"));
    EXPECT_EQ(In<QLabel>("pnlMainSMSAuth", "lblAddress")->text(), QStringLiteral("010-1234-5678"));
    EXPECT_EQ(Window->Param(), QStringLiteral("qirra://url?mode=only_reset_pw&userid=demo01&token=T+1"));
    EXPECT_EQ(ToastText(), QStringLiteral("인증번호가 발송되었습니다."));

    TypeCode("pnlMainSMSAuth", "1234");
    Click("pnlMainSMSAuth", "btnCodeOk");
    EXPECT_EQ(Server.Last().Path, QStringLiteral("/api/user/confirm_auth_token"));
    EXPECT_EQ(Server.LastField("token"), QStringLiteral("S1"));
    EXPECT_EQ(Server.LastField("authnum"), QStringLiteral("1234"));
    Server.Reply(R"({"result":"fail"})");
    EXPECT_EQ(Kit.DialogTexts,
              QStringList{QStringLiteral("인증번호가 일치하지 않습니다.\r\n다시입력해주세요.")});
    EXPECT_EQ(Front(), QStringLiteral("pnlMainSMSAuth"));
    // After the refusal the digits need not be typed again: this press sends a new request, or
    // Reply would have none to answer.
    Click("pnlMainSMSAuth", "btnCodeOk");
    Server.Reply(R"({"result":"success"})");
    EXPECT_EQ(Front(), QStringLiteral("pnlMainResetPassword"));

    QLineEdit* password = Edit("pnlMainResetPassword", "edtNewPassword");
    QLineEdit* confirmation = Edit("pnlMainResetPassword", "edtNewPasswordConfirm");
    // Five characters as typed, but two when trimmed, so the length rule refuses it. Further down
    // " ab12 " and " ab12" trim to the same text and are still refused as different.
    password->setText(QStringLiteral(" ab  "));
    Click("pnlMainResetPassword", "btnResetOk");
    EXPECT_EQ(ToastText(), QStringLiteral("비밀번호를 4자~12자 이내로 입력해 주세요!"));
    EXPECT_TRUE(Focused(password));
    password->setText(QStringLiteral(" ab12 "));
    confirmation->setText(QStringLiteral(" ab12"));
    Click("pnlMainResetPassword", "btnResetOk");
    EXPECT_TRUE(Focused(confirmation));
    confirmation->setText(QStringLiteral(" ab12 "));
    Click("pnlMainResetPassword", "btnResetOk");
    EXPECT_EQ(Server.Last().Path, QStringLiteral("/api/user/chpw"));
    EXPECT_EQ(Server.LastField("userid"), QStringLiteral("demo01"));
    // The plus sign has to survive the way through the link. Reading it as a blank, as form
    // decoding does, would send "T 1".
    EXPECT_EQ(Server.LastField("token"), QStringLiteral("T+1"));
    const QString pw = Server.LastField("pw");
    EXPECT_EQ(pw, Sha256Base64(QStringLiteral(" ab12 "))) << "the password as typed, as the login sends it";
    // SHA-256 gives 32 bytes. Base64 turns each started group of three into four characters, so 11
    // groups make 44, and the last group has only two bytes, hence one "=".
    EXPECT_EQ(pw.size(), 44);
    EXPECT_TRUE(pw.endsWith(u'='));
    Server.Reply(R"({"result":"fail","reason":"token_no_valid"})");
    EXPECT_TRUE(ToastText().startsWith(QStringLiteral("유효하지 않은 비밀번호 변경시도입니다.")));
    // The refused token closes the window as well, so a new attempt has to begin with a new
    // request.
    EXPECT_TRUE(Closing());
}

TEST_F(Register, ResetLinkWithoutItsFieldsSendsThemEmpty)
{
    Open("pnlMainResetPassword", "merrow://tarn/find_password");
    Edit("pnlMainResetPassword", "edtNewPassword")->setText(QStringLiteral("abcd"));
    Edit("pnlMainResetPassword", "edtNewPasswordConfirm")->setText(QStringLiteral("abcd"));
    Click("pnlMainResetPassword", "btnResetOk");
    // Both fields are present with empty values; a field left out would read "<missing>" here.
    EXPECT_EQ(Server.LastField("userid"), QString());
    EXPECT_EQ(Server.LastField("token"), QString());
    Server.Reply(R"({"result":"success"})");
    EXPECT_EQ(ToastText(), QStringLiteral("비밀번호 변경이 성공하였습니다."));
    EXPECT_TRUE(Closing());
}

TEST_F(Register, EmailCodeRequestKeepsTheEditClosedUntilARefusal)
{
    Open("pnlMain4", "only_email_crtfc");
    QLineEdit* email = Edit("pnlMain4", "edtEmail");
    Click("pnlMain4", "btnIssueOk");
    EXPECT_EQ(ToastText(), QStringLiteral("이메일을 입력해 주세요!"));
    EXPECT_TRUE(Focused(email));

    email->setText(QStringLiteral(" me@qirra.example "));
    Click("pnlMain4", "btnIssueOk");
    EXPECT_FALSE(email->isEnabled());
    EXPECT_FALSE(In<QProgressBar>("pnlMain4", "imgProgress")->isHidden());
    Server.Reply("", false); // failed at the HTTP level: the edit stays closed
    EXPECT_FALSE(email->isEnabled());
    EXPECT_TRUE(In<QProgressBar>("pnlMain4", "imgProgress")->isHidden());

    // The edit of the first window stays closed, so a second window is needed for the other
    // refusal. The pointer is fetched again because the old edit went with its window.
    Open("pnlMain4", "only_email_crtfc");
    email = Edit("pnlMain4", "edtEmail");
    email->setText(QStringLiteral("me@qirra.example"));
    Click("pnlMain4", "btnIssueOk");
    // Unlike the failed request above, this refusal was delivered by the server, and it opens the
    // edit again for another try.
    Server.Reply(R"({"result":"fail"})");
    EXPECT_TRUE(email->isEnabled());
    EXPECT_EQ(ToastText(), QStringLiteral("인증메일 발송이 실패하였습니다."));

    Click("pnlMain4", "btnIssueOk");
    Server.Reply(R"({"result":"success","token":"E1"})");
    EXPECT_EQ(Front(), QStringLiteral("pnlMain3"));
    EXPECT_EQ(ToastText(), QStringLiteral("인증메일이 발송되었습니다."));
    EXPECT_EQ(In<QLabel>("pnlMain3", "lblAddress")->text(), QStringLiteral("me@qirra.example"));
    SaveTestPicture(*Window, QStringLiteral("register_pnlMain3_sent"));
    // Re-sending a mail has no time limit.
    for (int resend = 0; resend < 2; ++resend) {
        Click("pnlMain3", "lblResend");
        // Fatal, so a resend that sent nothing ends the test before an older request could be
        // taken for it.
        ASSERT_TRUE(Server.Waiting());
        EXPECT_EQ(Server.Last().Path, QStringLiteral("/api/user/issue_auth_token"));
        EXPECT_FALSE(In<QProgressBar>("pnlMain3", "imgResendProgress")->isHidden());
        Server.Reply(R"({"result":"success","token":"E2"})");
    }

    TypeCode("pnlMain3", "0042");
    Click("pnlMain3", "btnCodeOk");
    // Each resend replaces the token, so the code is confirmed with E2 and no longer with E1. The
    // code "0042" also starts with zeros, as the digits are typed one to an edit.
    EXPECT_EQ(Server.LastField("token"), QStringLiteral("E2"));
    Server.Reply(R"({"result":"success"})");
    EXPECT_EQ(ToastText(), QStringLiteral("이메일 인증이 완료되었습니다."));
    EXPECT_TRUE(Closing());
}

// A new SMS code may be asked for 30 seconds after the last one; the clock is
// the test's, so nothing waits.
TEST_F(Register, SmsCodeResendIsHeldForThirtySeconds)
{
    quint32 now = 5000;
    Open("pnlMainSMSNum", "only_sms_crtfc_charge");
    // Must be set before the code is asked for, because the tick of the issue is taken from this
    // clock when the answer arrives.
    Window->SetTickClock([&now] { return now; });
    Edit("pnlMainSMSNum", "edtSMSNo")->setText(QStringLiteral("01012345678"));
    Click("pnlMainSMSNum", "btnIssueOk");
    EXPECT_EQ(Server.Last().Path, QStringLiteral("/api/user/issue_sms_auth_token"));
    EXPECT_EQ(Server.LastField("cellno"), QStringLiteral("01012345678"));
    EXPECT_EQ(Server.LastField("userid"), QString());
    Server.Reply(R"({"result":"success","token":"S1"})");
    EXPECT_EQ(Window->IssueTick(), 5000u);
    EXPECT_EQ(Front(), QStringLiteral("pnlMainSMSAuth"));

    // 35000 - 5000 = 30000 is still held back, and 35001 gives 30001, the first difference
    // allowed. The resend then starts a new period at 35001.
    now = 35000;
    Click("pnlMainSMSAuth", "lblResend");
    EXPECT_EQ(ToastText(), QStringLiteral("30초 후에 재요청 할 수 있습니다."));
    EXPECT_EQ(Server.Requests.size(), 1);
    now = 35001;
    Click("pnlMainSMSAuth", "lblResend");
    ASSERT_EQ(Server.Requests.size(), 2);
    Server.Reply(R"({"result":"success","token":"S2"})");
    EXPECT_EQ(Window->IssueTick(), 35001u);

    TypeCode("pnlMainSMSAuth", "9876");
    Click("pnlMainSMSAuth", "btnCodeOk");
    EXPECT_EQ(Server.LastField("token"), QStringLiteral("S2"));
    // Clears the toast about the sent code, so the empty text below proves that the confirmation
    // itself showed nothing.
    Toast::CloseToast();
    Server.Reply(R"({"result":"success"})");
    EXPECT_EQ(ToastText(), QString()) << "the charge mode shows nothing and stays open";
    EXPECT_FALSE(Closing());
}

TEST_F(Register, DigitEditsMoveTheFocusOnButNotPastTheLast)
{
    Open("pnlMainVerifyOk");
    QLineEdit* const digits[] = {Edit("pnlMainVerifyOk", "edtCode0"), Edit("pnlMainVerifyOk", "edtCode1"),
                                 Edit("pnlMainVerifyOk", "edtCode2"), Edit("pnlMainVerifyOk", "edtCode3")};
    digits[0]->setFocus();
    for (int tag = 0; tag < 4; ++tag) {
        digits[tag]->setText(QString::number(tag));
        // Tags 0, 1 and 2 move the focus to 1, 2 and 3. For tag 3 the minimum keeps it on the last
        // edit.
        EXPECT_TRUE(Focused(digits[std::min(tag + 1, 3)])) << tag;
    }
    digits[1]->setText(QStringLiteral("12")); // only one character moves on
    // The focus is still on the last edit. Had the text in digits[1] moved it on, it would now be
    // on digits[2].
    EXPECT_TRUE(Focused(digits[3]));
}

TEST_F(Register, CountryListLoadsOnceSearchesAndSetsTheDiallingCode)
{
    Open("pnlMainSMSNum");
    TCountryCodeList& list = Window->CountryCodeList();
    Click("pnlMainSMSNum", "lblCountryCode");
    EXPECT_EQ(Server.Last().Method, QStringLiteral("GET"));
    EXPECT_EQ(Server.Last().Path, QStringLiteral("/static/signup/nationalcode.csv"));
    EXPECT_EQ(Server.Last().TimeOut, 5000);
    Server.Reply("", false);
    EXPECT_EQ(ToastText(), QStringLiteral("국가코드 목록을 표시할 수 없습니다."));
    EXPECT_TRUE(list.isHidden());

    // A failed load is not remembered, so the next click asks the server again.
    Click("pnlMainSMSNum", "lblCountryCode");
    Server.Reply("KR\t82\t대한민국\tKorea, Republic of\nUS\t1\t미국\tUnited States\n");
    ASSERT_TRUE(list.isVisible());
    // The entry of the dialling code in use, 82, is selected when the list opens.
    EXPECT_EQ(list.List()->currentItem()->text(), QStringLiteral("Korea, Republic of (대한민국) +82"));
    // Runs the slide to its end step by step instead of waiting for a timer. The list then starts
    // at 85 and is 480 - 85 = 395 high, which reaches the bottom of the client area.
    while (list.Sliding())
        list.SlideStep();
    EXPECT_EQ(list.y(), 85);
    EXPECT_EQ(list.height(), 480 - 85);
    EXPECT_TRUE(Focused(list.SearchEdit()));
    SaveTestPicture(*Window, QStringLiteral("register_pnlMainSMSCC"));

    // The search text is not lower-cased, so "Kor" hides even the Korean entry, while "uni" finds
    // "United States".
    list.SearchEdit()->setText(QStringLiteral("Kor"));
    list.ApplySearch();
    EXPECT_TRUE(list.List()->item(0)->isHidden());
    list.SearchEdit()->setText(QStringLiteral("uni"));
    list.ApplySearch();
    EXPECT_TRUE(list.List()->item(0)->isHidden());
    EXPECT_FALSE(list.List()->item(1)->isHidden());
    Q_EMIT list.List()->itemClicked(list.List()->item(1));
    EXPECT_TRUE(list.isHidden());
    EXPECT_EQ(Window->SMSCC(), QStringLiteral("1"));
    // One dialling code serves the whole window, so a choice made on one screen changes the label
    // on all four.
    for (const char* screen : {"pnlMainSMSNum", "pnlMainFindID", "pnlMainFindPassword", "pnlMainVerifyIssue"})
        EXPECT_EQ(In<QLabel>(screen, "lblCountryCode")->text(), QStringLiteral("+1")) << screen;

    Click("pnlMainSMSNum", "lblCountryCode");
    // The two requests are the failed load and the successful one; this third click used the list
    // already held. The entry hidden by the last search is visible again.
    EXPECT_EQ(Server.Requests.size(), 2) << "loaded once per window";
    EXPECT_FALSE(list.List()->item(0)->isHidden());
}

TEST_F(Register, MoreInfoAsksForEachFieldThenWritesTheOffer)
{
    // Set before the window opens and emptied again at the end, so that the id does not reach the
    // tests that follow.
    Properties().SetUserID(QStringLiteral("demo01"));
    Open("pnlMain2");
    // One field is reported at a time, in the order gender, birthday, phone, so each press below
    // shows the next one missing.
    Click("pnlMain2", "btnMoreInfoDone");
    EXPECT_EQ(ToastText(), QStringLiteral("성별을 선택해 주세요!"));
    In<TVqRadioButton>("pnlMain2", "rbFemale")->setChecked(true);
    // Seven digits are refused and the eight of "19990101" pass.
    Edit("pnlMain2", "edtBirthday")->setText(QStringLiteral("1999010"));
    Click("pnlMain2", "btnMoreInfoDone");
    EXPECT_EQ(ToastText(), QStringLiteral("생년월일을 입력해 주세요!"));
    Edit("pnlMain2", "edtBirthday")->setText(QStringLiteral("19990101"));
    // Ten digits are refused here, although CheckPhoneNumber accepts the same number for the SMS
    // screens.
    Edit("pnlMain2", "edtTel")->setText(QStringLiteral("0101234567"));
    Click("pnlMain2", "btnMoreInfoDone");
    EXPECT_EQ(ToastText(), QStringLiteral("전화번호를 입력해 주세요!"));
    EXPECT_TRUE(Focused(Edit("pnlMain2", "edtTel")));
    // Nothing is written while a field is still refused. The value "1" appears only after the
    // press that passes all the checks.
    EXPECT_EQ(Properties().ReadText(Settings::CheckEmailAuth, QString()), QString());
    Edit("pnlMain2", "edtTel")->setText(QStringLiteral("01012345678"));
    Click("pnlMain2", "btnMoreInfoDone");
    EXPECT_EQ(Properties().ReadText(Settings::CheckEmailAuth, QString()), QStringLiteral("1"));
    EXPECT_TRUE(Closing());
    Properties().SetUserID(QString());
}

TEST_F(Register, WelcomeOffersTheMailVerificationAtItsOwnSize)
{
    Open("pnlMain5");
    // This screen shrinks the client area to 250 by 280. The next one must set it back to 325 by
    // 480, or it would be cut off.
    EXPECT_EQ(Window->ClientArea()->size(), QSize(250, 280));
    SaveTestPicture(*Window, QStringLiteral("register_pnlMain5"));
    Click("pnlMain5", "btnWelcomeOk");
    EXPECT_EQ(Front(), QStringLiteral("pnlMain4"));
    EXPECT_EQ(Window->ClientArea()->size(), QSize(325, 480));
}

TEST_F(Register, EveryScreenIsDrawn)
{
    // pnlMain5 is left out because its client area is smaller; the welcome test saves its picture.
    for (const char* screen : {"pnlMain1", "pnlMainVerifyIssue", "pnlMainVerifyOk", "pnlMainAgree",
                               "pnlMain2", "pnlMain4", "pnlMain3", "pnlMainSMSNum", "pnlMainSMSAuth",
                               "pnlMainFindID", "pnlMainFindPassword", "pnlMainResetPassword"}) {
        SCOPED_TRACE(screen);
        Open(screen);
        EXPECT_EQ(Front(), QString::fromLatin1(screen));
        const QImage picture = RenderWidget(*Window);
        // Counts from row 40 to row 480, so whatever is drawn in the top 40 rows cannot make an
        // otherwise empty screen pass.
        EXPECT_GT(CountInkPixels(picture, QRect(0, 40, picture.width(), 440)), 500);
        SaveTestPicture(picture, QStringLiteral("register_%1").arg(QString::fromLatin1(screen)));
    }
}
