/*
 * Takes the user from the kept account to a finished sign-in. The constructor fills the fields and
 * asks the server for a notice; once that is answered, a reset link or auto-login may go ahead by
 * timer. btnLoginClick checks the fields and MessengerLogin hands them to the messenger core,
 * whose result arrives later in OnMessage: success closes the window, a failure shows its text,
 * and a missing consent opens the terms and may sign in again. FTerminateCheck decides whether the
 * end of this window also ends the program.
 */
#include "untLogin.h"
#include "untUiFonts.h"

#include "Google.Controller.Analytics.h"
#include "VqButton.h"
#include "VqHTTP.h"
#include "untAccountShared.h"
#include "untAddressConfig.h"
#include "untAgree.h"
#include "untCommBrowser.h"
#include "untMainHandler.h"
#include "untProductInfo.h"
#include "untProgramServices.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untSignInControls.h"
#include "untSingleWindow.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <array>
#include <exception>
#include <utility>

namespace {

constexpr int ContentWidth = 260;
constexpr int LoginEditHeight = 40;
constexpr int LoginButtonHeight = 44;
// The progress panel starts this far above the login button.
constexpr int LoginingAboveButton = 30;
const QString ResetPasswordLink = QStringLiteral("merrow://tarn/find_password");

struct TSnsButton
{
    const char* Name;
    const char* Caption;
    quint32 Face; // $BBGGRR
    QColor Text;
};

// In the order of their provider numbers: Naver 0, Kakao 1, Google 2, Facebook 3, Apple 4.
const std::array<TSnsButton, 5> SnsButtons = {{
    {"btnNaver", "네이버", 0x5AC703, Qt::white},
    {"btnKakao", "카카오톡", 0x00E5FE, QColor(0x19, 0x19, 0x19)},
    {"btnGoogle", "구글", 0xF1F1F1, QColor(0x3C, 0x40, 0x43)},
    {"btnFacebook", "페이스북", 0xF27718, Qt::white},
    {"btnApple", "애플", 0x000000, Qt::white},
}};

QLineEdit* newEdit(QWidget* parent, const char* name, const QString& hint)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    edit->setFixedSize(ContentWidth, LoginEditHeight);
    edit->setFont(KoreanFont(13));
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #dcdfe4; border-radius: 4px; padding: 0 10px; }"
                       "QLineEdit:focus { border-color: #465882; }"));
    return edit;
}

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so both are
// tested.
bool isEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Blanks alone count as nothing typed. The edits keep their text, as id and password are sent
// untrimmed.
bool bothTyped(const QLineEdit* id, const QLineEdit* password)
{
    return !id->text().trimmed().isEmpty() && !password->text().trimmed().isEmpty();
}

// The core binding's messenger; null outside the binding's life.
TMessengerClient* messenger()
{
    TMainHandler* handler = MainHandler();
    return handler ? &handler->Messenger() : nullptr;
}

} // namespace

// An empty result marks a code that is not reported as a failure. OnMessage relies on this to pass
// over codes it does not know, so a new failure code needs a text here to be noticed.
QString LoginResultText(int result)
{
    switch (result) {
    case LoginUserNotFound:
        return QStringLiteral("등록되지 않은 아이디입니다.");
    case LoginWrongPassword:
        return QStringLiteral("비밀번호가 올바르지 않습니다.");
    case LoginBlockUser:
        return QStringLiteral("로그인이 제한된 계정입니다.");
    case LoginNoServer:
        return QStringLiteral("접속가능한 서버가 없습니다.");
    case LoginTimeOut:
        return QStringLiteral("서버에 로그인할 수 없습니다.\r\n잠시 후 다시 시도해 주세요.");
    case LoginNoAuthz:
        return QStringLiteral("인증되지 않은 사용자입니다.\r\n잠시 후 다시 시도해 주세요.");
    default:
        return {};
    }
}

TfmLogin::TfmLogin(IAccountWindows& account, ISignInState& state, QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Single), FAccount(account), FState(state),
      pnlMain(new QWidget(ClientArea())), imgLogo(new QLabel(pnlMain)),
      edtUserID(newEdit(pnlMain, "edtUserID", QStringLiteral("ID를 입력하세요."))),
      edtPassword(newEdit(pnlMain, "edtPassword", QStringLiteral("비밀번호를 입력하세요."))),
      chkAutoLogin(new QCheckBox(QStringLiteral("자동 로그인"), pnlMain)),
      btnLogin(NewColorButton(pnlMain, "btnLogin", QStringLiteral("로그인"), BrandColor, Qt::white)),
      lblRegister(new TLinkLabel(pnlMain, "lblRegister", QStringLiteral("회원가입"))),
      lblFindUserID(new TLinkLabel(pnlMain, "lblFindUserID", QStringLiteral("아이디 찾기"))),
      lblFindPassword(new TLinkLabel(pnlMain, "lblFindPassword", QStringLiteral("비밀번호 찾기"))),
      lblDevVersion(new QLabel(QStringLiteral("[개발버전]"), pnlMain)),
      pnlLogining(new QWidget(ClientArea())), imgLoading(new TLoadingAnimation(pnlLogining)),
      btnLoginCancel(NewColorButton(pnlLogining, "btnLoginCancel", QStringLiteral("로그인 취소"),
                                    GreyButtonColor, QColor(0x55, 0x55, 0x55))),
      TimerLogin(new QTimer(this)), TimerResetPwd(new QTimer(this)), httpNotice(new TVqHTTP(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    TSingleWindow<TfmLogin>::Set(this);
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    BuildControls();
    FormCreate();
}

TfmLogin::~TfmLogin()
{
    // The terms window dies with this one and must not call back into it.
    disconnect(FConsentWatch);
    // True from FormCreate until a sign-in succeeds, so closing the window without signing in
    // quits the program.
    if (!FTerminateCheck)
        return;
    FState.QuitProgram();
}

void TfmLogin::BuildControls()
{
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(SkinPixmap(QStringLiteral("qirra_logo.svg"), 72, 72));
    edtPassword->setEchoMode(QLineEdit::Password);
    chkAutoLogin->setObjectName(QStringLiteral("chkAutoLogin"));
    chkAutoLogin->setFont(KoreanFont(12));
    btnLogin->setFixedSize(ContentWidth, LoginButtonHeight);
    lblDevVersion->setObjectName(QStringLiteral("lblDevVersion"));

    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    links->addStretch(1);
    for (TLinkLabel* link : {lblRegister, lblFindUserID, lblFindPassword}) {
        link->setStyleSheet(QStringLiteral("color: #555555;"));
        links->addWidget(link);
    }
    links->addStretch(1);

    auto* snsTitle = new QLabel(QStringLiteral("또는 SNS 로그인"), pnlMain);
    snsTitle->setFont(KoreanFont(11));
    snsTitle->setStyleSheet(QStringLiteral("color: #8a8f98;"));
    auto* sns = new QHBoxLayout;
    sns->setSpacing(4);
    // The array index is the provider number handed to ShowSNSAuth, so reordering SnsButtons would
    // send the buttons to the wrong provider. The lambda must capture it by value, as it runs long
    // after the loop.
    for (int provider = 0; provider < int(SnsButtons.size()); ++provider) {
        const TSnsButton& kind = SnsButtons.at(provider);
        TVqButton* button =
            NewColorButton(pnlMain, kind.Name, QString::fromUtf8(kind.Caption), kind.Face, kind.Text);
        for (TDrawType state : {dtDown, dtOver, dtUp})
            button->SetFont(state, {KoreanFont(11), kind.Text});
        button->SetRoundRadius(4);
        button->setFixedHeight(30);
        sns->addWidget(button);
        connect(button, &TVqButton::OnClick, this, [this, provider] {
            // Hidden, not closed: closing would delete the window, and with FTerminateCheck still
            // set its destructor would quit the program. The register link and OpenScreen hide it
            // for the same reason.
            hide();
            FAccount.ShowSNSAuth(provider);
        });
    }

    auto* column = new QVBoxLayout(pnlMain);
    column->setContentsMargins(30, 30, 30, 16);
    column->setSpacing(8);
    column->addWidget(imgLogo, 0, Qt::AlignHCenter);
    column->addSpacing(22);
    column->addWidget(edtUserID);
    column->addWidget(edtPassword);
    column->addWidget(chkAutoLogin);
    column->addSpacing(4);
    column->addWidget(btnLogin);
    column->addLayout(links);
    column->addStretch(1);
    column->addWidget(snsTitle, 0, Qt::AlignHCenter);
    column->addLayout(sns);
    column->addWidget(lblDevVersion, 0, Qt::AlignHCenter);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(pnlMain);

    // This panel is a sibling of pnlMain and in no layout; StartLogin gives it its place over the
    // lower part of pnlMain. Being outside pnlMain, its cancel button stays usable while pnlMain
    // is disabled.
    pnlLogining->setObjectName(QStringLiteral("pnlLogining"));
    pnlLogining->setAttribute(Qt::WA_StyledBackground);
    pnlLogining->setStyleSheet(QStringLiteral("#pnlLogining { background: #ffffff; }"));
    btnLoginCancel->setFixedSize(ContentWidth, LoginButtonHeight);
    auto* progress = new QVBoxLayout(pnlLogining);
    progress->setContentsMargins(0, 30, 0, 0);
    progress->setSpacing(24);
    progress->addWidget(imgLoading, 0, Qt::AlignHCenter);
    progress->addWidget(btnLoginCancel, 0, Qt::AlignHCenter);
    progress->addStretch(1);
    pnlLogining->hide();

    TimerLogin->setSingleShot(true);
    TimerLogin->setInterval(TimerLoginMs);
    TimerResetPwd->setSingleShot(true);
    TimerResetPwd->setInterval(TimerResetPwdMs);
    httpNotice->SetMethod(QStringLiteral("POST"));
    httpNotice->SetCharSet(QStringLiteral("UTF-8"));
    httpNotice->SetTimeOut(NoticeTimeOutMs);
    httpNotice->SetKeepAlive(false);
    httpNotice->SetAutoHTTPEncode(true);

    // The check box is watched too, so Enter signs in from there as well. The casts give the
    // braced list a single element type, which the loop requires.
    for (QObject* watched : {static_cast<QObject*>(edtUserID), static_cast<QObject*>(edtPassword),
                             static_cast<QObject*>(chkAutoLogin)})
        watched->installEventFilter(this);
    connect(edtUserID, &QLineEdit::textChanged, this, &TfmLogin::EditChanged);
    connect(edtPassword, &QLineEdit::textChanged, this, &TfmLogin::EditChanged);
    connect(btnLogin, &TVqButton::OnClick, this, &TfmLogin::btnLoginClick);
    connect(btnLoginCancel, &TVqButton::OnClick, this, &TfmLogin::StopLogin);
    // The timer takes the same path as a click, so an automatic sign-in passes the notice test and
    // the field checks too.
    connect(TimerLogin, &QTimer::timeout, this, &TfmLogin::btnLoginClick);
    connect(TimerResetPwd, &QTimer::timeout, this, &TfmLogin::ResetPasswordTimer);
    connect(httpNotice, &TVqHTTP::OnEnd, this, &TfmLogin::NoticeAnswered);
    connect(lblRegister, &TLinkLabel::Clicked, this, [this] {
        hide();
        FAccount.ShowRegister(this);
    });
    connect(lblFindUserID, &TLinkLabel::Clicked, this,
            [this] { OpenScreen(QStringLiteral("pnlMainFindID")); });
    connect(lblFindPassword, &TLinkLabel::Clicked, this,
            [this] { OpenScreen(QStringLiteral("pnlMainFindPassword")); });
}

// The kept account, then the notice check; what depends on its answer waits for it.
void TfmLogin::FormCreate()
{
    edtUserID->setText(Properties().Read(Settings::UserId));
    edtPassword->setText(Properties().ReadSecret(Settings::UserPassword));
    chkAutoLogin->setChecked(Properties().Read(Settings::AutoLogin));
    FTerminateCheck = true;
    setWindowTitle(ProductName());
    setFixedSize(WindowWidth, WindowHeight);
    lblDevVersion->hide();
    // Setting an empty text on an empty edit emits no textChanged, so the button's state is worked
    // out here once regardless of what was kept.
    EditChanged();
    CheckNotice();
}

// Asked without blocking the window: the login button stays off until the
// answer (or the time-out) is there, so no sign-in slips past a notice.
void TfmLogin::CheckNotice()
{
    FNoticeChecked = false;
    // Ends a request that may still be running, so that its answer is not mixed up with that of
    // the new one.
    httpNotice->Stop();
    // The program's first HTTPS request: it goes once the trusted authorities are loaded.
    if (!TrustedAuthoritiesReady()) {
        // Calls this method again once the authorities are loaded. FNoticeChecked is already
        // false, so the login button stays off during the wait.
        WhenTrustedAuthoritiesReady(this, [this] { CheckNotice(); });
        return;
    }
    httpNotice->BufferClear();
    httpNotice->SetURL(AddressConfig().ApiAddress(QStringLiteral("/api/ntccheck")));
    httpNotice->RequestHTTPData();
}

void TfmLogin::NoticeAnswered(bool success)
{
    // Set before EditChanged, which reads it to decide about the login button.
    FNoticeChecked = true;
    try {
        // A failed request, or an exception while the answer is read, leaves the sign-in open: an
        // unreachable notice service does not keep users out. Only a notice that was really shown
        // blocks it.
        FNoticeBlocked = success && ShowNotice(httpNotice->ReturnStr());
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("NoticeCheck"), error);
        FNoticeBlocked = false;
    }
    // With a notice up, the whole panel is disabled, social sign-in and links included, and
    // AfterNoticeCheck is skipped, so neither auto-login nor a reset link starts.
    pnlMain->setEnabled(!FNoticeBlocked);
    EditChanged();
    if (!FNoticeBlocked)
        AfterNoticeCheck();
}

bool TfmLogin::ShowNotice(const QByteArray& answer)
{
    TVqJSONParser json;
    json.ParseJSON(QByteArrayView(answer));
    // Only the value 1 announces a notice; a missing field is read as 0 and lets the sign-in go
    // on.
    if (json.GetInt("ntc_tp", 0) != 1)
        return false;
    // Centred on the screen: no owner.
    TfmCommBrowser* notice =
        ShowCommBrowser(QStringLiteral("공지"), json.GetString("ntc_url"), 350, 500, nullptr, fdCenter);
    notice->PostTopMost();
    notice->ShowClosePanel();
    return true;
}

// A reset link wins over auto-login.
void TfmLogin::AfterNoticeCheck()
{
    const QString argument = FState.PendingArgument();
    // Only the beginning is compared, so whatever follows in the link is accepted here and passed
    // on in full by ResetPasswordTimer.
    if (argument.startsWith(ResetPasswordLink)) {
        TimerResetPwd->start();
        return;
    }
    if (chkAutoLogin->isChecked() && !edtUserID->text().isEmpty() && !edtPassword->text().isEmpty()) {
        // Locks the fields until the timer fires, so that the account about to be used cannot be
        // edited. StopLogin unlocks them if the attempt fails or is cancelled.
        edtUserID->setEnabled(false);
        edtPassword->setEnabled(false);
        TimerLogin->start();
    }
}

// The argument is cleared after its use, so the same link does not open the reset screen again at
// a later check. The local copy is what the screen receives.
void TfmLogin::ResetPasswordTimer()
{
    const QString argument = FState.PendingArgument();
    hide();
    FAccount.ShowScreen(QStringLiteral("pnlMainResetPassword"), argument, false);
    FState.SetPendingArgument(QString());
}

void TfmLogin::OpenScreen(const QString& screen)
{
    hide();
    FAccount.ShowScreen(screen, QString(), false);
}

// Reached by the button, by Enter and by TimerLogin. The timer does not look at the button's
// state, so the notice is tested here again: a tick that comes before the answer does nothing, and
// AfterNoticeCheck starts the timer anew when auto-login is ticked.
void TfmLogin::btnLoginClick()
{
    if (!FNoticeChecked || FNoticeBlocked)
        return;
    if (edtUserID->text().trimmed().isEmpty()) {
        ShowMessageDialog(QStringLiteral("아이디를 입력하세요."), DialogButton(mbOK));
        edtUserID->setFocus();
        return;
    }
    if (edtPassword->text().trimmed().isEmpty()) {
        ShowMessageDialog(QStringLiteral("비밀번호를 입력하세요."), DialogButton(mbOK));
        edtPassword->setFocus();
        return;
    }
    MessengerLogin();
}

// The id and password go as typed; the kept access token only with the id it
// belongs to, and never along with another id.
void TfmLogin::MessengerLogin()
{
    Logger().t(QStringLiteral("MessengerLogin"));
    // Switches to the progress view before the core is touched. If anything below throws,
    // LoginFailed undoes this through StopLogin.
    StartLogin();
    try {
        TMessengerClient* core = messenger();
        // Thrown so that a missing core takes the same way out as an error from the core itself: a
        // log entry, the fields unlocked and the time-out text shown.
        if (!core)
            throw EZOLCoreError("no core binding");
        const auto set = [core](const char* name, const QString& value) {
            core->SetProperties(QString::fromLatin1(name), value);
        };
        // The address and the properties must be in place before Login() is called at the end of
        // this block. LOGIN_ATK is set even when the token belongs to another id, then with an
        // empty value.
        core->SetServerAddress(AddressConfig().VqsAddress);
        set("TLS_CA_FILE", AddressConfig().TlsCaFile);
        set("LOG_LEVEL", Properties().Read(Settings::LogLevel));
        set("LOGIN_USERID", edtUserID->text());
        set("LOGIN_PASSWORD", edtPassword->text());
        set("LOGIN_TEL", FUserTel);
        set("LOGIN_USERNAME", FUserName);
        set("LOGIN_DEVICE_TYPE", QStringLiteral("PC"));
        set("LOGIN_VERSION", QString::number(ProgramBuildNumber()));
        set("LOGIN_AGREE", FUserAgree);
        const TUserToken& token = DispatchData().UserToken;
        set("LOGIN_ATK", edtUserID->text() == token.UserId ? token.Atk : QString());
        // Returning from here does not mean signed in; the outcome arrives as LoginResultEvent in
        // OnMessage, and the progress panel stays up until then.
        core->Login();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("MessengerLogin"), error);
        LoginFailed(LoginTimeOut);
    }
}

void TfmLogin::StartLogin()
{
    SetInputsEnabled(false);
    // mapTo gives the button's place inside pnlMain. With the button at y = 250 the panel starts
    // at 250 - 30 = 220 and reaches down to pnlMain's bottom edge, leaving the logo and upper part
    // in view.
    const int top = btnLogin->mapTo(pnlMain, QPoint()).y() - LoginingAboveButton;
    pnlLogining->setGeometry(pnlMain->x(), pnlMain->y() + top, pnlMain->width(), pnlMain->height() - top);
    pnlLogining->show();
    pnlLogining->raise();
}

// Serves the cancel button, failed sign-ins and the consent question alike. An error from Logout()
// is only logged, so the progress panel is still hidden afterwards.
void TfmLogin::StopLogin()
{
    SetInputsEnabled(true);
    if (TMessengerClient* core = messenger()) {
        try {
            core->Logout();
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("StopLogin"), error);
        }
    }
    pnlLogining->hide();
}

// The edits are switched separately because AfterNoticeCheck disables them on their own; in Qt,
// enabling a parent does not enable a child that was disabled explicitly.
void TfmLogin::SetInputsEnabled(bool enabled)
{
    pnlMain->setEnabled(enabled);
    edtUserID->setEnabled(enabled);
    edtPassword->setEnabled(enabled);
}

void TfmLogin::OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject*)
{
    // The answer to the personal information text comes as AGREE_INFO under the same event number
    // and is not taken as consent to the service terms.
    if (event == TfmAgree::AgreeEvent && dataStr == u"AGREE") {
        ConsentAnswered(dataStr2);
        return;
    }
    if (event != LoginResultEvent)
        return;
    // Text that is no number becomes -1.
    const int result = StrToIntDef(dataStr, -1);
    Logger().t(QStringLiteral("LoginResult %1").arg(result));
    if (result == LoginSuccess)
        LoginSucceeded();
    else if (result == LoginNoAgree)
        AskConsent();
    else if (!LoginResultText(result).isEmpty())
        LoginFailed(result);
}

void TfmLogin::LoginSucceeded()
{
    TMessengerClient* core = messenger();
    if (!core)
        return;
    // Taken from the core, not from the edit, and copied into a local that is still valid for the
    // analytics call after close().
    const QString userId = QString::fromStdString(core->MyInfo().UserID);
    Properties().SetUserID(userId);
    Properties().WriteText(Settings::UserId.Key, userId);
    // With auto-login off an empty secret is written, so a password kept from an earlier sign-in
    // does not remain.
    Properties().WriteSecret(Settings::UserPassword,
                             chkAutoLogin->isChecked() ? edtPassword->text() : QString());
    Properties().WriteFlag(Settings::AutoLogin.Key, chkAutoLogin->isChecked());
    // Must precede close(): the destructor would otherwise quit the program right after a
    // successful sign-in.
    FTerminateCheck = false;
    hide();
    close();
    GoogleAnalytics().SetUserID(userId);
}

void TfmLogin::LoginFailed(int result)
{
    StopLogin();
    Toast::MakeText(LoginResultText(result), this, ToastDelay);
}

// The service terms, over where the window was; the answer comes back as a
// broadcast, and a consent given signs in again with it.
void TfmLogin::AskConsent()
{
    StopLogin();
    // Goes out as LOGIN_AGREE with the next attempt. It stays "0" after a refusal, and only a
    // consent turns it into "1".
    FUserAgree = QStringLiteral("0");
    hide();
    TfmAgree* agree = TfmAgree::ShowAgreeInfo(this, atService, fdCenter);
    // Set after ShowAgreeInfo, which frees a terms window still open; while this is false, the end
    // of that older window is not mistaken for an answer.
    FConsentAsked = true;
    // Covers closing without a choice: the empty answer brings the login window back and does not
    // sign in.
    FConsentWatch = connect(agree, &QObject::destroyed, this, [this] { ConsentAnswered(QString()); });
}

// One request may lead here twice, first by the broadcast and then by the destruction of the terms
// window. The flag lets the first call count: after "1" the later empty answer returns at once. It
// also ignores an AGREE broadcast that this window did not ask for.
void TfmLogin::ConsentAnswered(const QString& answer)
{
    if (!FConsentAsked)
        return;
    FConsentAsked = false;
    // Comes back after a refusal as well, since AskConsent hid the window and the user would be
    // left with nothing on screen.
    show();
    if (answer != u"1")
        return;
    FUserAgree = QStringLiteral("1");
    MessengerLogin();
}

// Leaves FNoticeBlocked aside, because NoticeAnswered disables the whole of pnlMain in that case
// and the button with it.
void TfmLogin::EditChanged()
{
    btnLogin->setEnabled(FNoticeChecked && bothTyped(edtUserID, edtPassword));
}

// From the id Enter moves on to the password; from the password it signs in; from the check box it
// signs in when both fields are filled. The disabled button stands for an unanswered notice, so it
// is respected here too. True tells eventFilter to consume the key even when nothing was started.
bool TfmLogin::EnterPressed(QObject* watched)
{
    if (watched == edtUserID) {
        if (edtPassword->isEnabled())
            edtPassword->setFocus();
    } else if (watched == edtPassword) {
        if (!edtPassword->text().trimmed().isEmpty() && btnLogin->isEnabled())
            btnLoginClick();
    } else if (bothTyped(edtUserID, edtPassword) && btnLogin->isEnabled()) {
        btnLoginClick();
    }
    return true;
}

bool TfmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == edtUserID || watched == edtPassword || watched == chkAutoLogin) && isEnter(event))
        return EnterPressed(watched);
    return TZOLForm::eventFilter(watched, event);
}

// The window is dragged by its background, its logo and its main panel.
void TfmLogin::mousePressEvent(QMouseEvent* event)
{
    // windowHandle() is null until the native window exists, and the move is left to the system's
    // window manager.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    TZOLForm::mousePressEvent(event);
}

// Start-up benchmarks time the program up to this line: the first paint, once per process.
void TfmLogin::paintEvent(QPaintEvent* event)
{
    TZOLForm::paintEvent(event);
    static bool logged = false;
    // exchange returns the previous value, so the line is logged by the first call alone, even if
    // a second login window is made later.
    if (!std::exchange(logged, true))
        Logger().i(QStringLiteral("login window shown"));
}

TfmLogin* LoginWindow()
{
    return TSingleWindow<TfmLogin>::Instance();
}

// Does nothing without an open login window. The fields are filled before the timer starts, since
// its tick reads them. Ticking auto-login also means that LoginSucceeded keeps this password.
void SignInWithAccount(const QString& userId, const QString& password)
{
    TfmLogin* login = LoginWindow();
    if (!login)
        return;
    login->UserIDEdit()->setText(userId);
    login->PasswordEdit()->setText(password);
    login->AutoLoginCheck()->setChecked(true);
    login->LoginTimer()->start();
}
