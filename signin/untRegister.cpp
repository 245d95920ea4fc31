/*
 * Runs sign-up, terms consent, code verification and account recovery in one window, whose screens
 * are panels built together in the constructor and brought forward as the user advances. Button
 * handlers check the input and post through FApi, giving up while it is busy, and the answer's
 * callback picks the next panel. The sign-up itself goes through the core library instead, and its
 * answer comes back as a packet in OnPacket. FParam decides where a confirmed code leads and
 * whether closing asks first; FAuthNum carries the token from the issue of a code to ConfirmCode.
 * FCheckUserID keeps the id that passed the duplicate check, and FSMSCC the country code that the
 * phone fields share.
 */
#include "untRegister.h"

#include "VqButton.h"
#include "VqCipherAes.h"
#include "VqRadioButton.h"
#include "ZOLPacketCodes.h"
#include "untAccountApi.h"
#include "untAccountShared.h"
#include "untAddressConfig.h"
#include "untAgree.h"
#include "untCountryCodeList.h"
#include "untLogin.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSessionUser.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include <exception>

namespace {

using TFields = QList<std::pair<QString, QString>>;

constexpr int ToastShort = 1000;
constexpr int ToastLong = 3000;
// OnMessage drops messages with another event number, after the base class has seen them.
constexpr int TermsChoiceEvent = 15;

// These four are compared with FParam as a whole, while the password reset puts a link there and
// is recognised by the link's mode value. A new value must therefore differ from these and must
// not carry that mode by accident.
const QString AfterAgreement = QStringLiteral("after_agreement");
const QString OnlyEmailAuth = QStringLiteral("only_email_crtfc");
const QString OnlySmsAuth = QStringLiteral("only_sms_crtfc");
const QString OnlySmsAuthCharge = QStringLiteral("only_sms_crtfc_charge");
const QString CodeMismatch = QStringLiteral("인증번호가 일치하지 않습니다.\r\n다시입력해주세요.");
const QString PasswordMismatch =
    QStringLiteral("비밀번호가 일치하지 않습니다.\r\n비밀번호를 다시 입력해 주세요!");
const QString EnterEmail = QStringLiteral("이메일을 입력해 주세요!");

// An answer that was not delivered counts as failure here, so callers that want to stay silent
// about transport errors have to test Delivered() themselves, as ConfirmCode does.
bool succeeded(const TAccountAnswer& answer)
{
    return answer.Delivered() && answer.Result() == u"success";
}

// Results outside the three known ones share the last text. CheckIdClick filters out "error"
// before it calls this, so that value produces no text at all there.
QString checkIdText(const QString& result)
{
    if (result == u"success")
        return QStringLiteral("사용 가능한 아이디입니다.");
    if (result == u"exist_user")
        return QStringLiteral("중복된 아이디 입니다.");
    if (result == u"deleted_user")
        return QStringLiteral("탈퇴한 계정입니다.");
    return QStringLiteral("아이디 중복확인이 오류가 발생했습니다.");
}

// Empty boxes add nothing and leave no gap: "1", "2", "" and "4" give "124". The length is not
// checked here, so a short code goes to the server and is refused there like a wrong one.
QString joinedDigits(const TCodeScreen& screen)
{
    QString code;
    for (const QLineEdit* digit : screen.Digits)
        code += digit->text();
    return code;
}

// The selected variant is bold on white, the other normal on light grey.
void markSelector(QLabel* selector, bool selected)
{
    QFont font = selector->font();
    font.setBold(selected);
    selector->setFont(font);
    selector->setStyleSheet(selected ? QStringLiteral("background: #ffffff;")
                                     : QStringLiteral("background: #f0f0f0;"));
}

// Hides the edit's parent widget, so whatever shares the row goes with it. FindByPhone reads the
// hidden state of that same parent, so switching the edit alone would make it report the wrong
// variant.
void setRowVisible(QLineEdit* edit, bool visible)
{
    edit->parentWidget()->setVisible(visible);
}

// Runs a call into the core library; a failure is logged, never thrown into Qt.
template <typename Call> void callCore(const char* what, Call&& call)
{
    // Without a main handler the call is dropped silently, and the caller gets no sign of it.
    TMainHandler* handler = MainHandler();
    if (!handler)
        return;
    // The call runs right here, before callCore returns, which is why callers may capture their
    // locals by reference.
    try {
        call(handler->Messenger());
    } catch (const std::exception& error) {
        Logger().e(QString::fromLatin1(what), error);
    }
}

} // namespace

// ---- window ----

void TfmRegister::ShowScreen(const QString& screenName, const QString& param, bool modal)
{
    TfmRegister* window = TSingleWindow<TfmRegister>::Recreate(); // frees itself when closed
    window->FParam = param;
    // The constructor has already shown Main1, so it is hidden first; if Main1 is the screen asked
    // for, ScreenToFront shows it again.
    window->FScreens.Main1.Panel->hide();
    QWidget* screen = window->Screen(screenName);
    if (!screen)
        return;
    window->ScreenToFront(screen);
    // The welcome panel has its own size and is centred on the main form instead of using the
    // plain Show. This path returns early, so the modal flag has no effect on it.
    if (screen == window->FScreens.Main5.Panel) {
        window->SetClientSize(screen->size());
        window->ShowOwner(MainForm(), fdCenter);
        return;
    }
    // A find screen opens on its e-mail variant, whichever of the two was requested.
    for (TFindScreen* find : {&window->FScreens.FindID, &window->FScreens.FindPassword}) {
        if (screen == find->Panel)
            window->SelectFindVariant(*find, false);
    }
    if (modal)
        window->PostTopMost();
    window->Show();
}

// The panels and the country list are children of the client area and have to exist before the
// Connect methods run, because those read the widgets out of FScreens and FCountryCodeList.
TfmRegister::TfmRegister(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Single), FApi(new TAccountApi(this)),
      FScreens(BuildRegisterScreens(ClientArea())), FCountryCodeList(new TCountryCodeList(ClientArea()))
{
    // The register hook makes windows without ShowScreen: the newest counts as the open one.
    TSingleWindow<TfmRegister>::Set(this);
    // Closing destroys the window, and the destructor is what brings the login window back.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("회원가입"));
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    ClientArea()->setStyleSheet(QStringLiteral("[registerScreen=\"true\"] { background: #ffffff; }"));
    SetClientSize(FScreens.Main1.Panel->size());
    FScreens.Main1.Panel->show();
    ConnectSignUp();
    ConnectRecovery();
    ConnectVerification();
    ConnectCountryCodes();
}

// Queued: when the login window owns this one and is being destroyed itself,
// the call is dropped with it.
TfmRegister::~TfmRegister()
{
    // Runs however the window ends, so a finished sign-up, a reset and a cancelled screen all lead
    // back to the login window if there is one.
    if (TfmLogin* login = LoginWindow())
        QMetaObject::invokeMethod(
            login, [login] { login->Show(); }, Qt::QueuedConnection);
}

// Looks at direct children of the client area only, so a widget nested inside a panel can't be
// taken for a screen even if it has the same object name. An unknown name gives null.
QWidget* TfmRegister::Screen(const QString& screenName) const
{
    return ClientArea()->findChild<QWidget*>(screenName, Qt::FindDirectChildrenOnly);
}

void TfmRegister::showEvent(QShowEvent* event)
{
    TZOLForm::showEvent(event);
    raise();
    activateWindow();
}

void TfmRegister::closeEvent(QCloseEvent* event)
{
    // The question belongs to a user who still owes consent to the terms. AgreeOkClick clears
    // FParam before it posts the close, so giving consent does not end up here again.
    if (FParam != AfterAgreement) {
        TZOLForm::closeEvent(event);
        return;
    }
    const int answer =
        ShowMessageDialog(QStringLiteral("약관동의 후 사용가능합니다.\r\n\r\n종료하시겠습니까?"),
                          DialogButton(mbYes) | DialogButton(mbNo), this);
    // Anything but Yes keeps the window open, including a dialog that was dismissed without a
    // choice.
    if (answer != mrYes) {
        event->ignore();
        return;
    }
    TZOLForm::closeEvent(event);
    // Refusing the terms ends the main window too, through its hook, since the application can't
    // be used without consent.
    if (TMainHandler* handler = MainHandler(); handler && handler->MainWindowHooks().CloseMainWindow)
        handler->MainWindowHooks().CloseMainWindow();
}

// Both register codes share one handler, which tells the outcomes apart by the packet's JSON.
void TfmRegister::OnPacket(const TZOLPacket& packet)
{
    if (packet.PTC() == PTC_IMS_USER_REGISTER || packet.PTC() == PTC_IMS_USER_NAVO_REGISTER)
        SignUpAnswer(packet);
}

void TfmRegister::OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj)
{
    TZOLForm::OnMessage(event, dataStr, dataStr2, dataObj);
    if (event != TermsChoiceEvent)
        return;
    TAgreeScreen& agree = FScreens.Agree;
    // dataStr names the consent and dataStr2 is "1" for agreed; another value of dataStr2 clears
    // the box. An unknown name leaves the screen as it is.
    QCheckBox* consent = dataStr == u"AGREE"        ? agree.chkService
                         : dataStr == u"AGREE_INFO" ? agree.chkUserInfo
                                                    : nullptr;
    if (!consent)
        return;
    consent->setChecked(dataStr2 == u"1");
    // The common box is only ever cleared here, when one consent falls away. Ticking both consents
    // one by one does not tick it.
    if (agree.chkAll->isChecked())
        agree.chkAll->setChecked(agree.chkService->isChecked() && agree.chkUserInfo->isChecked());
    // Needed because setChecked emits no clicked signal, so AgreeClicked does not run for changes
    // made in code.
    UpdateAgreeOk();
}

// The previous panel stays shown underneath unless the caller hides it. A panel without a title
// leaves the current window title alone.
void TfmRegister::ScreenToFront(QWidget* screen)
{
    screen->show();
    screen->raise();
    if (!screen->windowTitle().isEmpty())
        setWindowTitle(screen->windowTitle());
}

void TfmRegister::SetClientSize(QSize size)
{
    // The fixed size is set on the client area, and adjustSize then makes the window follow it. In
    // the reverse order the window would keep the size of the previous panel.
    ClientArea()->setFixedSize(size);
    adjustSize();
}

// A null focus leaves the keyboard focus where it is. The completion is moved into the toast, so
// it must own or guard whatever it uses, as the one in SignUpSucceeded does.
void TfmRegister::ShowToast(const QString& text, int delay, QWidget* focus, std::function<void()> completion)
{
    Toast* toast = Toast::MakeText(text, this, std::move(completion), delay);
    toast->setAccessibleName(text); // what a screen reader reads out
    if (focus)
        focus->setFocus();
}

void TfmRegister::HideProgress()
{
    // Searches all levels below the client area, so an answer can stop the bar without knowing
    // which screen had started it.
    for (QProgressBar* progress : ClientArea()->findChildren<QProgressBar*>())
        progress->hide();
}

// ---- sign-up ----

void TfmRegister::ConnectSignUp()
{
    TSignUpScreen& main = FScreens.Main1;
    connect(main.btnCheckId, &TVqButton::OnClick, this, &TfmRegister::CheckIdClick);
    connect(main.btnRegister, &TVqButton::OnClick, this, &TfmRegister::RegisterClick);
    TCodeIssueScreen& issue = FScreens.VerifyIssue;
    connect(issue.lblSelectPhone, &TLinkLabel::Clicked, this, [this] { SelectVerifyVariant(true); });
    connect(issue.lblSelectEmail, &TLinkLabel::Clicked, this, [this] { SelectVerifyVariant(false); });
    // Puts the rows into a defined state before the first click, because VerifyIssueClick reads
    // the chosen variant back from their visibility.
    SelectVerifyVariant(false);
    connect(issue.btnOk, &TVqButton::OnClick, this, &TfmRegister::VerifyIssueClick);
    connect(FScreens.VerifyOk.btnOk, &TVqButton::OnClick, this, &TfmRegister::VerifyOkClick);
    TAgreeScreen& agree = FScreens.Agree;
    connect(agree.chkAll, &QCheckBox::clicked, this, [this] { AgreeClicked(TAgreeCheck::All); });
    connect(agree.chkService, &QCheckBox::clicked, this, [this] { AgreeClicked(TAgreeCheck::Service); });
    connect(agree.chkUserInfo, &QCheckBox::clicked, this, [this] { AgreeClicked(TAgreeCheck::UserInfo); });
    connect(agree.btnViewService, &QToolButton::clicked, this,
            [this] { TfmAgree::ShowAgreeInfo(this, atService); });
    connect(agree.btnViewUserInfo, &QToolButton::clicked, this,
            [this] { TfmAgree::ShowAgreeInfo(this, atUserInfo); });
    connect(agree.btnAgreeOk, &TVqButton::OnClick, this, &TfmRegister::AgreeOkClick);
    connect(FScreens.Main2.btnDone, &TVqButton::OnClick, this, &TfmRegister::MoreInfoDoneClick);
    connect(FScreens.Main2.lblLater, &TLinkLabel::Clicked, this, &TfmRegister::SkipEmailVerification);
    connect(FScreens.Main5.btnOk, &TVqButton::OnClick, this, &TfmRegister::WelcomeOkClick);
    connect(FScreens.Main5.btnLater, &TVqButton::OnClick, this, &TfmRegister::SkipEmailVerification);
}

void TfmRegister::CheckIdClick()
{
    QLineEdit* edit = FScreens.Main1.edtUserId;
    if (FApi->Busy())
        return;
    // The check sees the text as typed, while the id that is posted and remembered is trimmed.
    if (const std::optional<TSignUpRefusal> refusal = CheckNewUserId(edit->text())) {
        ShowToast(refusal->Text, refusal->Delay, edit);
        return;
    }
    const QString userId = edit->text().trimmed();
    FApi->Post(QStringLiteral("/api/user/checkid"), {{QStringLiteral("userid"), userId}},
               [this, userId](const TAccountAnswer& answer) {
                   const QString result = answer.Result();
                   // No toast for a failed transport or a server error; the id simply stays
                   // unchecked.
                   if (!answer.Delivered() || result == u"error")
                       return;
                   // RegisterClick hands this to the input check together with the current text of
                   // the edit. The captured userId is stored rather than the edit's text, because
                   // the user may have typed on while the request ran.
                   if (result == u"success")
                       FCheckUserID = userId;
                   ShowToast(checkIdText(result), ToastShort, FScreens.Main1.edtUserId);
               });
}

void TfmRegister::RegisterClick()
{
    TSignUpScreen& main = FScreens.Main1;
    if (FApi->Busy())
        return;
    const TSignUpInput input{main.edtUserId->text(), FCheckUserID, main.edtPassword->text(),
                             main.edtPasswordConfirm->text(), main.edtSubTitle->text()};
    if (const std::optional<TSignUpRefusal> refusal = CheckSignUpInput(input)) {
        // Indexed by the refusal's Focus value, so the order here must match that enumeration: id,
        // password, confirmation, nickname. Reordering either one alone would send the focus to
        // the wrong field.
        QLineEdit* const edits[] = {main.edtUserId, main.edtPassword, main.edtPasswordConfirm,
                                    main.edtSubTitle};
        ShowToast(refusal->Text, refusal->Delay, edits[int(refusal->Focus)]);
        return;
    }
    // The input is taken now: the nickname check runs while the edits stay open.
    FApi->Post(QStringLiteral("/api/user/checkusername"),
               {{QStringLiteral("username"), input.SubTitle.trimmed()}},
               [this, input](const TAccountAnswer& answer) {
                   if (!succeeded(answer)) {
                       ShowToast(QStringLiteral("사용 불가한 대화명입니다.\r\n다시 입력하세요."), 1500,
                                 FScreens.Main1.edtSubTitle);
                       return;
                   }
                   // Blocks a second sign-up while the first is under way. SignUpAnswer enables
                   // the panel again when the id turns out to be taken.
                   FScreens.Main1.Panel->setEnabled(false);
                   SignUp({{QStringLiteral("REGISTER_USERID"), input.UserId.trimmed()},
                           {QStringLiteral("REGISTER_USERNAME"), input.SubTitle.trimmed()},
                           {QStringLiteral("REGISTER_PASSWORD"), input.Password}});
               });
}

// The password goes as typed, as the login sends it: trimmed here, a password
// with blanks at its ends could never sign in again.
void TfmRegister::SignUp(const TFields& properties)
{
    callCore("sign-up", [&properties](TMessengerClient& messenger) {
        // The server address and the properties have to be in place before SignUp(), which takes
        // no arguments and works from what was set.
        messenger.SetServerAddress(AddressConfig().VqsAddress);
        for (const auto& [name, value] : properties)
            messenger.SetProperties(name, value);
        messenger.SignUp();
    });
}

void TfmRegister::SignUpAnswer(const TZOLPacket& packet)
{
    // Removes a toast still showing from an earlier step, so that it does not hide the one for
    // this answer.
    Toast::CloseToast(this);
    const QString result = packet.Json().GetString("result");
    if (result == u"success") {
        SignUpSucceeded(packet.GetJsonParamValues("userId"), packet.GetJsonParamValues("password"));
        return;
    }
    // A taken id is reported in two forms: result "error" with reason "userid exist", or result
    // "user exists". Both get the same toast; they differ in where the focus goes.
    const bool useridExist = result == u"error" && packet.Json().GetString("reason") == u"userid exist";
    if (!useridExist && result != u"user exists")
        return;
    TSignUpScreen& main = FScreens.Main1;
    main.Panel->setEnabled(true);
    // With the "userid exist" form the focus moves to the id edit only if the sign-up panel has
    // not been hidden, as a hidden edit could not take it. The "user exists" form passes the edit
    // in both cases.
    const bool focusId = !useridExist || !main.Panel->isHidden();
    ShowToast(QStringLiteral("이미 존재하는 아이디입니다."), ToastShort, focusId ? main.edtUserId : nullptr);
}

// The new account signs in at once with what the server returned.
void TfmRegister::SignUpSucceeded(const QString& userId, const QString& password)
{
    ShowToast(QStringLiteral("회원가입이 완료되었습니다."), ToastShort, nullptr,
              [self = QPointer<TfmRegister>(this), userId, password] {
                  if (self)
                      self->PostClose();
                  SignInWithAccount(userId, password);
              });
}

void TfmRegister::SelectVerifyVariant(bool phone)
{
    TCodeIssueScreen& issue = FScreens.VerifyIssue;
    // The country list belongs to the phone variant, so it must not stay open over the e-mail
    // field.
    if (!phone)
        FCountryCodeList->hide();
    issue.PhonePart->setVisible(phone);
    setRowVisible(issue.edtEmail, !phone);
    markSelector(issue.lblSelectPhone, phone);
    markSelector(issue.lblSelectEmail, !phone);
}

void TfmRegister::VerifyIssueClick()
{
    TCodeIssueScreen& issue = FScreens.VerifyIssue;
    // Asks isHidden() and not isVisible(): it reports whether this part itself was hidden,
    // whatever the state of the widgets around it.
    const bool sms = !issue.PhonePart->isHidden();
    RequestCode(sms ? TCodeKind::Sms : TCodeKind::Email, sms ? issue.edtPhone : issue.edtEmail,
                issue.Progress, [this] { ScreenToFront(FScreens.VerifyOk.Panel); });
}

void TfmRegister::VerifyOkClick()
{
    ConfirmCode(FScreens.VerifyOk, [this] {
        // The code is confirmed at this point, so the button is disabled to keep it from being
        // submitted again.
        FScreens.VerifyOk.btnOk->setEnabled(false);
        ScreenToFront(FScreens.Agree.Panel);
    });
}

void TfmRegister::AgreeClicked(TAgreeCheck check)
{
    TAgreeScreen& agree = FScreens.Agree;
    // Copies the state of the common box both ways, so unticking it withdraws both consents. The
    // copies emit no clicked signal and so don't call this method again.
    if (check == TAgreeCheck::All) {
        agree.chkService->setChecked(agree.chkAll->isChecked());
        agree.chkUserInfo->setChecked(agree.chkAll->isChecked());
    }
    UpdateAgreeOk();
}

void TfmRegister::UpdateAgreeOk()
{
    const TAgreeScreen& agree = FScreens.Agree;
    agree.btnAgreeOk->setEnabled(agree.chkService->isChecked() && agree.chkUserInfo->isChecked());
}

void TfmRegister::AgreeOkClick()
{
    TAgreeScreen& agree = FScreens.Agree;
    // Tests the boxes again instead of relying on the button's enabled state, as this is the last
    // step before consent is sent.
    if (!agree.chkService->isChecked() || !agree.chkUserInfo->isChecked()) {
        ShowToast(QStringLiteral("이용 약관 동의를 해주세요."), ToastShort);
        return;
    }
    agree.btnAgreeOk->setEnabled(false);
    // The user already has an account here and only the consent was missing, so a command is sent
    // and no sign-up takes place.
    if (FParam == AfterAgreement) {
        // Has to come before PostClose: closeEvent would otherwise still see this value and ask
        // whether to quit.
        FParam.clear();
        if (MainForm())
            MainForm()->setEnabled(true);
        SendUserCommand(PTC_IMS_USER_AGREEMENT, TVqJson()
                                                    .Put("userId", SessionUserId())
                                                    .Put("agreeSvc", QStringLiteral("1"))
                                                    .Put("agreeUser", QStringLiteral("1")));
        PostClose();
        return;
    }
    // Exactly one address property goes out: REGISTER_TEL if the phone edit has text after
    // trimming, otherwise REGISTER_EMAIL.
    const TCodeIssueScreen& issue = FScreens.VerifyIssue;
    const QString tel = issue.edtPhone->text().trimmed();
    const std::pair<QString, QString> address =
        tel.isEmpty() ? std::pair(QStringLiteral("REGISTER_EMAIL"), issue.edtEmail->text().trimmed())
                      : std::pair(QStringLiteral("REGISTER_TEL"), tel);
    SignUp({{QStringLiteral("REGISTER_USERID"), FCheckUserID},
            {QStringLiteral("REGISTER_USERNAME"), FScreens.Main1.edtSubTitle->text().trimmed()},
            {QStringLiteral("REGISTER_PASSWORD"), FScreens.Main1.edtPassword->text()},
            address,
            {QStringLiteral("REGISTER_AGREEMENT"), QStringLiteral("1")}});
}

void TfmRegister::MoreInfoDoneClick()
{
    TMoreInfoScreen& more = FScreens.Main2;
    if (!more.rbMale->isChecked() && !more.rbFemale->isChecked()) {
        ShowToast(QStringLiteral("성별을 선택해 주세요!"), ToastShort);
        return;
    }
    // Counts characters without looking at their content: "19900131" has 8 and passes, "900131"
    // has 6 and is refused. The phone number below works the same way with 11, so "01012345678" is
    // just long enough.
    if (more.edtBirthday->text().size() < 8) {
        ShowToast(QStringLiteral("생년월일을 입력해 주세요!"), ToastShort, more.edtBirthday);
        return;
    }
    if (more.edtTel->text().size() < 11) {
        ShowToast(QStringLiteral("전화번호를 입력해 주세요!"), ToastShort, more.edtTel);
        return;
    }
    const QString sex = more.rbMale->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
    SendUserCommand(PTC_IMS_USER_CHANGE_BASEINFO, TVqJson()
                                                      .Put("userId", SessionUserId())
                                                      .Put("sex", sex)
                                                      .Put("birthday", more.edtBirthday->text().trimmed())
                                                      .Put("tel", more.edtTel->text().trimmed()));
    // Finishing this screen also settles the verification offer: the setting is written and the
    // window closes.
    SkipEmailVerification();
}

void TfmRegister::WelcomeOkClick()
{
    // The window was opened at the size of the welcome panel, so it has to be resized for the
    // panel that follows.
    ScreenToFront(FScreens.Main4.Panel);
    SetClientSize(FScreens.Main4.Panel->size());
}

// Marks the e-mail verification offer as answered for this user.
void TfmRegister::SkipEmailVerification()
{
    // Written before the close and kept in the settings, so the answer outlives this window.
    Properties().WriteText(Settings::CheckEmailAuth, QStringLiteral("1"));
    PostClose();
}

// ---- recovery ----

void TfmRegister::ConnectRecovery()
{
    // The lambdas capture the pointer, not the loop's screen by reference. It points into
    // FScreens, a member of this window, so it stays valid as long as the connection does.
    for (TFindScreen* find : {&FScreens.FindID, &FScreens.FindPassword}) {
        connect(find->lblSelectPhone, &TLinkLabel::Clicked, this,
                [this, find] { SelectFindVariant(*find, true); });
        connect(find->lblSelectEmail, &TLinkLabel::Clicked, this,
                [this, find] { SelectFindVariant(*find, false); });
        SelectFindVariant(*find, false);
    }
    connect(FScreens.FindID.btnFind, &TVqButton::OnClick, this, &TfmRegister::FindIdClick);
    connect(FScreens.FindIDResult.btnOk, &TVqButton::OnClick, this, &TZOLForm::PostClose);
    connect(FScreens.FindIDResult.lblFindPassword, &TLinkLabel::Clicked, this,
            &TfmRegister::FindIdResultPasswordClick);
    connect(FScreens.FindPassword.btnFind, &TVqButton::OnClick, this, &TfmRegister::FindPasswordClick);
    connect(FScreens.ResetPassword.btnOk, &TVqButton::OnClick, this, &TfmRegister::ResetPasswordClick);
}

void TfmRegister::SelectFindVariant(TFindScreen& screen, bool phone)
{
    if (!phone)
        FCountryCodeList->hide();
    // The three visibility calls switch together, so exactly one address row is shown and the
    // country code goes with the phone. FindByPhone relies on this.
    screen.lblCountryCode->setVisible(phone);
    setRowVisible(screen.edtPhone, phone);
    setRowVisible(screen.edtEmail, !phone);
    screen.lblFieldTitle->setText(phone ? QStringLiteral("휴대폰 번호") : QStringLiteral("이메일 주소"));
    markSelector(screen.lblSelectPhone, phone);
    markSelector(screen.lblSelectEmail, !phone);
}

// The row's visibility is the only record of the chosen variant; there is no separate flag to keep
// in step.
bool TfmRegister::FindByPhone(const TFindScreen& screen) const
{
    return !screen.edtPhone->parentWidget()->isHidden();
}

// The address fields of a find request, or none when a toast refused the input.
std::optional<TFields> TfmRegister::FindFields(TFindScreen& screen)
{
    if (!FindByPhone(screen)) {
        const QString email = screen.edtEmail->text().trimmed();
        if (email.isEmpty()) {
            ShowToast(EnterEmail, ToastShort);
            return std::nullopt;
        }
        // The e-mail variant sends a fixed language, while the phone variant derives it from the
        // chosen country code and sends that code along.
        return TFields{{QStringLiteral("email"), email}, {QStringLiteral("lang"), QStringLiteral("kr")}};
    }
    if (!CheckPhone(screen.edtPhone))
        return std::nullopt;
    return TFields{{QStringLiteral("tel"), screen.edtPhone->text().trimmed()},
                   {QStringLiteral("lang"), PhoneLanguage(FSMSCC)},
                   {QStringLiteral("cc"), FSMSCC}};
}

void TfmRegister::FindIdClick()
{
    if (FApi->Busy())
        return;
    // Taken before the request, because the user can switch the variant while it runs and the
    // toast must speak of what was actually searched.
    const bool byPhone = FindByPhone(FScreens.FindID);
    const std::optional<TFields> fields = FindFields(FScreens.FindID);
    if (!fields)
        return;
    FApi->Post(QStringLiteral("/api/user/findid"), *fields, [this, byPhone](const TAccountAnswer& answer) {
        if (succeeded(answer)) {
            ShowFoundIds(answer.Text("userid"));
            return;
        }
        // Other failures pass without a message.
        if (answer.Reason() != u"user_not_found")
            return;
        ShowToast(byPhone ? QStringLiteral("입력하신 휴대폰번호와 일치하는\r\n아이디를 찾을 수 없습니다.\r\n"
                                           "다른 휴대폰번호 입력하시거나,\r\n재가입을 진행해주세요!")
                          : QStringLiteral("입력하신 이메일 주소와 일치하는\r\n아이디를 찾을 수 없습니다.\r\n"
                                           "다른 이메일 주소를 입력하시거나,\r\n재가입을 진행해주세요!"),
                  ToastLong);
    });
}

// The ids' label takes the height of its wrapped text; the rest follows below it.
void TfmRegister::ShowFoundIds(const QString& userIds)
{
    TFindIdResultScreen& result = FScreens.FindIDResult;
    // The server separates ids with bare commas. The added blank gives the label a place to wrap:
    // "kim1,kim2" becomes "kim1, kim2".
    result.lblUserIds->setText(QString(userIds).replace(u',', QStringLiteral(", ")));
    result.lblUserIds->setFixedHeight(result.lblUserIds->heightForWidth(result.lblUserIds->width()));
    const auto placeBelow = [](QWidget* widget, const QWidget* above, int gap) {
        // QRect::bottom() is the last row inside the widget, hence the 1. A label at y 100 with
        // height 40 has bottom 139, so a gap of 10 puts the next widget at 150.
        widget->move(widget->x(), above->geometry().bottom() + 1 + gap);
    };
    // Must run from top to bottom, as each call measures the widget that the previous one has just
    // moved.
    placeBelow(result.lblNote, result.lblUserIds, 10);
    placeBelow(result.btnOk, result.lblNote, 50);
    placeBelow(result.lblFindPassword, result.btnOk, 70);
    ScreenToFront(result.Panel);
    FScreens.FindID.Panel->hide();
}

void TfmRegister::FindIdResultPasswordClick()
{
    // Stays in effect only if the panel has no title of its own, since ScreenToFront applies a
    // panel's title afterwards.
    setWindowTitle(QStringLiteral("비밀번호 찾기"));
    SelectFindVariant(FScreens.FindPassword, false);
    ScreenToFront(FScreens.FindPassword.Panel);
    FScreens.FindIDResult.Panel->hide();
}

void TfmRegister::FindPasswordClick()
{
    TFindScreen& find = FScreens.FindPassword;
    if (FApi->Busy())
        return;
    const QString userId = find.edtUserId->text().trimmed();
    if (userId.isEmpty()) {
        ShowToast(QStringLiteral("아이디를 입력해 주세요!"), ToastShort);
        return;
    }
    const bool byPhone = FindByPhone(find);
    const std::optional<TFields> fields = FindFields(find);
    if (!fields)
        return;
    // The number is captured with the request, so the code screen shows the one the server was
    // asked about even if the edit changes meanwhile.
    const QString number = find.edtPhone->text().trimmed();
    FApi->Post(QStringLiteral("/api/user/resetpwemail"),
               TFields{{QStringLiteral("userid"), userId}} + *fields,
               [this, byPhone, userId, number](const TAccountAnswer& answer) {
                   // Success means different things: by phone a code was sent and the flow goes on
                   // in this window, by e-mail the rest happens through the mail and the window
                   // closes.
                   if (succeeded(answer) && byPhone) {
                       PhoneResetIssued(userId, number, answer);
                   } else if (succeeded(answer)) {
                       ShowToast(QStringLiteral("비밀번호 안내 메일을 발송했습니다."), 2000);
                       PostClose();
                   } else if (answer.Reason() == u"user_not_found") {
                       ShowToast(QStringLiteral("가입되지 않은 아이디입니다."), ToastShort);
                   } else if (answer.Reason() == u"user_matching_error") {
                       ShowToast(byPhone ? QStringLiteral("아이디와 휴대폰 정보가 일치하지 않습니다.")
                                         : QStringLiteral("아이디와 이메일 정보가 일치하지 않습니다."),
                                 ToastShort);
                   }
               });
}

// The reset goes on over an SMS code; the link in Param keeps the reset token.
void TfmRegister::PhoneResetIssued(const QString& userId, const QString& number, const TAccountAnswer& answer)
{
    // With user id "kim" and token "T" this ends in "mode=only_reset_pw&userid=kim&token=T".
    // SmsCodeConfirmed reads the mode to open the password screen, and ResetPasswordClick reads
    // the other two for its request. Changing a key here means changing it there too.
    FParam = QStringLiteral("qirra://url?mode=only_reset_pw&userid=") + userId + QStringLiteral("&token=") +
             answer.Text("token");
    // The user has not visited this screen in a reset, but ResendSmsCode takes the number from its
    // edit, so it must be filled in here.
    FScreens.SMSNum.edtPhone->setText(number);
    FScreens.SMSAuth.lblAddress->setText(FormatPhoneNumber(number));
    // The reset answer carries two tokens. This one belongs to the SMS code and goes to
    // ConfirmCode, while "token" above authorises the password change itself.
    FAuthNum = answer.Text("sms_token");
    ScreenToFront(FScreens.SMSAuth.Panel);
    ShowToast(QStringLiteral("인증번호가 발송되었습니다."), ToastShort);
    // The server sent this code without RequestCode being involved, so the waiting time for a
    // resend has to be started here.
    FIssueThrottle.Issued();
}

void TfmRegister::ResetPasswordClick()
{
    TResetPasswordScreen& reset = FScreens.ResetPassword;
    if (FApi->Busy())
        return;
    // Invalid input returns from inside the switch; only Valid goes on to the request.
    switch (CheckNewPassword(reset.edtPassword->text(), reset.edtPasswordConfirm->text())) {
    case TNewPasswordCheck::TooShort:
        ShowToast(QStringLiteral("비밀번호를 4자~12자 이내로 입력해 주세요!"), ToastShort, reset.edtPassword);
        return;
    case TNewPasswordCheck::Mismatch:
        ShowToast(PasswordMismatch, ToastShort, reset.edtPasswordConfirm);
        return;
    case TNewPasswordCheck::Valid:
        break;
    }
    // As typed, like the sign-up: the login sends the password untrimmed.
    const TFields fields{{QStringLiteral("userid"), GetUrlQueryValue(FParam, QStringLiteral("userid"))},
                         {QStringLiteral("token"), GetUrlQueryValue(FParam, QStringLiteral("token"))},
                         {QStringLiteral("pw"), Sha256Base64(reset.edtPassword->text())}};
    FApi->Post(QStringLiteral("/api/user/chpw"), fields, [this](const TAccountAnswer& answer) {
        if (succeeded(answer)) {
            ShowToast(QStringLiteral("비밀번호 변경이 성공하였습니다."), 2000);
            PostClose();
        } else if (answer.Reason() == u"token_no_valid") {
            ShowToast(QStringLiteral("유효하지 않은 비밀번호 변경시도입니다.\r\n비밀번호 변경 링크는 1회 "
                                     "사용가능합니다.\r\n비밀번호 찾기를 재시도 해주십시오."),
                      ToastLong);
            // The token can't be used again, so another try on this screen would be pointless and
            // the user has to start the recovery anew.
            PostClose();
        }
    });
}

// ---- verification codes ----

void TfmRegister::ConnectVerification()
{
    connect(FScreens.Main4.btnOk, &TVqButton::OnClick, this,
            [this] { RequestEmailCode(FScreens.Main4.Progress); });
    connect(FScreens.Main3.lblResend, &TLinkLabel::Clicked, this,
            [this] { RequestEmailCode(FScreens.Main3.ResendProgress); });
    connect(FScreens.Main3.btnOk, &TVqButton::OnClick, this,
            [this] { ConfirmCode(FScreens.Main3, [this] { EmailCodeConfirmed(); }); });
    connect(FScreens.SMSNum.btnOk, &TVqButton::OnClick, this,
            [this] { RequestSmsCode(FScreens.SMSNum.Progress); });
    connect(FScreens.SMSAuth.lblResend, &TLinkLabel::Clicked, this, &TfmRegister::ResendSmsCode);
    connect(FScreens.SMSAuth.btnOk, &TVqButton::OnClick, this,
            [this] { ConfirmCode(FScreens.SMSAuth, [this] { SmsCodeConfirmed(); }); });
    for (const TCodeScreen* screen : {&FScreens.VerifyOk, &FScreens.Main3, &FScreens.SMSAuth}) {
        // Links four boxes: tags 0 to 2 each pass the focus to the box after them, and the last
        // has no successor.
        for (int tag = 0; tag < 3; ++tag) {
            QLineEdit* next = screen->Digits[tag + 1];
            connect(screen->Digits[tag], &QLineEdit::textChanged, next, [next](const QString& text) {
                // Moves on when one character has been entered. Clearing a box gives size 0 and
                // leaves the focus there, so a digit can be corrected.
                if (text.size() == 1)
                    next->setFocus();
            });
        }
    }
}

bool TfmRegister::CheckPhone(QLineEdit* edit)
{
    // An empty refusal text means the number is acceptable for the current country code. Otherwise
    // the toast is shown here, and callers just return.
    const QString refusal = PhoneNumberRefusal(CheckPhoneNumber(edit->text(), FSMSCC));
    if (refusal.isEmpty())
        return true;
    ShowToast(refusal, ToastShort, edit);
    return false;
}

// Asks the server to send a code to the address or number of the edit. The
// edit stays disabled while the request runs, and after a request that failed
// at the HTTP level.
void TfmRegister::RequestCode(TCodeKind kind, QLineEdit* edit, QProgressBar* progress,
                              std::function<void()> issued)
{
    if (FApi->Busy())
        return;
    const QString address = edit->text().trimmed();
    const bool sms = kind == TCodeKind::Sms;
    if (sms && !CheckPhone(edit))
        return;
    if (!sms && address.isEmpty()) {
        ShowToast(EnterEmail, ToastShort, edit);
        return;
    }
    const TFields fields =
        sms ? TFields{{QStringLiteral("userid"), FCheckUserID.trimmed()},
                      {QStringLiteral("cellno"), address},
                      {QStringLiteral("lang"), PhoneLanguage(FSMSCC)},
                      {QStringLiteral("cc"), FSMSCC}}
            : TFields{{QStringLiteral("email"), address}, {QStringLiteral("lang"), QStringLiteral("kr")}};
    // Disabling does not affect reading the text, so a resend and the later certify commands still
    // get the address from this edit.
    edit->setEnabled(false);
    progress->show();
    const QString path =
        sms ? QStringLiteral("/api/user/issue_sms_auth_token") : QStringLiteral("/api/user/issue_auth_token");
    FApi->Post(path, fields, [this, sms, edit, issued = std::move(issued)](const TAccountAnswer& answer) {
        // Comes before the tests of the answer so that the bar stops on a failure too.
        HideProgress();
        if (!answer.Delivered())
            return;
        if (answer.Result() != u"success") {
            // Reached when the server answered but refused, which lets the user correct the
            // address. A successful issue leaves the edit disabled, so the address stays the one
            // the code went to.
            edit->setEnabled(true);
            ShowToast(sms ? QStringLiteral("인증번호 발송이 실패하였습니다.")
                          : QStringLiteral("인증메일 발송이 실패하였습니다."),
                      ToastShort);
            return;
        }
        // Each issue replaces the token, so ConfirmCode checks against the latest one. It is set
        // before issued() brings up the screen where the code is entered.
        FAuthNum = answer.Text("token");
        issued();
        ShowToast(sms ? QStringLiteral("인증번호가 발송되었습니다.")
                      : QStringLiteral("인증메일이 발송되었습니다."),
                  ToastShort);
        // The waiting time applies to SMS codes alone; ResendSmsCode is where it is checked.
        if (sms)
            FIssueThrottle.Issued();
    });
}

void TfmRegister::RequestEmailCode(QProgressBar* progress)
{
    // A first request and a resend both read this edit and differ only in the bar they show.
    QLineEdit* edit = FScreens.Main4.edtEmail;
    RequestCode(TCodeKind::Email, edit, progress, [this, edit] {
        FScreens.Main3.lblAddress->setText(edit->text().trimmed());
        ScreenToFront(FScreens.Main3.Panel);
    });
}

void TfmRegister::RequestSmsCode(QProgressBar* progress)
{
    QLineEdit* edit = FScreens.SMSNum.edtPhone;
    RequestCode(TCodeKind::Sms, edit, progress, [this, edit] {
        FScreens.SMSAuth.lblAddress->setText(FormatPhoneNumber(edit->text().trimmed()));
        ScreenToFront(FScreens.SMSAuth.Panel);
    });
}

void TfmRegister::ResendSmsCode()
{
    // The wait starts when the server confirms an issue, not at the click, so a failed attempt
    // does not delay the next one.
    if (!FIssueThrottle.MayReissue()) {
        ShowToast(QStringLiteral("30초 후에 재요청 할 수 있습니다."), ToastShort);
        return;
    }
    RequestSmsCode(FScreens.SMSAuth.ResendProgress);
}

// The server confirms the code against the token of its issue; the window
// goes on only then.
void TfmRegister::ConfirmCode(const TCodeScreen& screen, std::function<void()> confirmed)
{
    if (FApi->Busy())
        return;
    // The three code screens share FAuthNum, so the typed digits are matched to the most recent
    // issue, whichever screen they were typed on.
    const TFields fields{{QStringLiteral("token"), FAuthNum},
                         {QStringLiteral("authnum"), joinedDigits(screen)}};
    FApi->Post(QStringLiteral("/api/user/confirm_auth_token"), fields,
               [this, confirmed = std::move(confirmed)](const TAccountAnswer& answer) {
                   // A wrong code gets a dialog, while an undelivered answer stays silent and
                   // leaves the digits in place for another try.
                   if (succeeded(answer))
                       confirmed();
                   else if (answer.Delivered())
                       ShowMessageDialog(CodeMismatch, DialogButton(mbOK), this);
               });
}

void TfmRegister::EmailCodeConfirmed()
{
    // Sent whatever FParam holds; only a window opened just for this check closes afterwards.
    SendUserCommand(
        PTC_IMS_USER_EMAIL_CERTIFY,
        TVqJson().Put("userId", SessionUserId()).Put("email", FScreens.Main4.edtEmail->text().trimmed()));
    if (FParam != OnlyEmailAuth)
        return;
    ShowToast(QStringLiteral("이메일 인증이 완료되었습니다."), ToastShort);
    PostClose();
}

void TfmRegister::SmsCodeConfirmed()
{
    // Both values certify the number of an existing user, and "event" tells the server which of
    // them it was.
    if (FParam == OnlySmsAuth || FParam == OnlySmsAuthCharge) {
        SendUserCommand(PTC_IMS_USER_TEL_CERTIFY,
                        TVqJson()
                            .Put("userId", SessionUserId())
                            .Put("tel", FSMSCC + u')' + FScreens.SMSNum.edtPhone->text().trimmed())
                            .Put("event", FParam));
        // In the charge case the window stays open after the command and shows no toast.
        if (FParam == OnlySmsAuth) {
            ShowToast(QStringLiteral("휴대폰 인증이 완료되었습니다."), ToastShort);
            PostClose();
        }
        return;
    }
    // Other values of FParam have no such mode and fall through to the terms, which continues a
    // sign-up.
    if (GetUrlQueryValue(FParam, QStringLiteral("mode")) == u"only_reset_pw") {
        ScreenToFront(FScreens.ResetPassword.Panel);
        return;
    }
    FScreens.SMSAuth.btnOk->setEnabled(false);
    ScreenToFront(FScreens.Agree.Panel);
}

// ---- country codes ----

void TfmRegister::ConnectCountryCodes()
{
    // Pairs each country code link with the panel it sits on and the offset handed to SlideIn for
    // that panel. A new phone screen needs an entry here and one in CountryCodeChosen.
    const std::pair<TRegisterLink*, std::pair<QWidget*, int>> openers[] = {
        {FScreens.SMSNum.lblCountryCode, {FScreens.SMSNum.Panel, 85}},
        {FScreens.FindID.lblCountryCode, {FScreens.FindID.Panel, 130}},
        {FScreens.FindPassword.lblCountryCode, {FScreens.FindPassword.Panel, 220}},
        {FScreens.VerifyIssue.lblCountryCode, {FScreens.VerifyIssue.Panel, 180}},
    };
    for (const auto& [label, place] : openers) {
        // The panel and offset are copied into the lambda, because the array is gone when this
        // method returns.
        connect(label, &TLinkLabel::Clicked, this,
                [this, screen = place.first, offset = place.second] { ShowCountryCodeList(screen, offset); });
    }
    connect(FCountryCodeList, &TCountryCodeList::CodeChosen, this, &TfmRegister::CountryCodeChosen);
}

void TfmRegister::ShowCountryCodeList(QWidget* screen, int offset)
{
    // A second click while the list is open is ignored, so it does not slide in again.
    if (FCountryCodeList->isVisible())
        return;
    LoadCountryCodes([this, screen, offset] { FCountryCodeList->SlideIn(screen->geometry(), offset); });
}

// The list is fetched once per window; later it only unhides what a search hid.
void TfmRegister::LoadCountryCodes(std::function<void()> loaded)
{
    if (!FCountryCodeList->IsEmpty()) {
        FCountryCodeList->UnhideAll();
        loaded();
        return;
    }
    // The click is dropped in this case and loaded is not called, so the list stays closed until
    // the user clicks again.
    if (FApi->Busy())
        return;
    FApi->Get(QStringLiteral("/static/signup/nationalcode.csv"), 5000,
              [this, loaded = std::move(loaded)](bool success, const QByteArray& body) {
                  // A body that arrived but could not be turned into a list is treated like a
                  // failed download, so an unusable list does not slide in.
                  if (!success || !FCountryCodeList->Fill(QString::fromUtf8(body), FSMSCC)) {
                      ShowToast(QStringLiteral("국가코드 목록을 표시할 수 없습니다."), ToastShort);
                      return;
                  }
                  loaded();
              });
}

void TfmRegister::CountryCodeChosen(const QString& code)
{
    // One code serves all four screens: a choice made on one also applies to the number checks and
    // requests of the others, so their labels are updated together. Code "82" is shown as "+82"
    // but stored and sent without the sign.
    FSMSCC = code;
    for (TRegisterLink* label : {FScreens.SMSNum.lblCountryCode, FScreens.FindID.lblCountryCode,
                                 FScreens.FindPassword.lblCountryCode, FScreens.VerifyIssue.lblCountryCode})
        label->setText(u'+' + code);
}
