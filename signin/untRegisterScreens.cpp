/*
 * Creates the widgets of the account screens at fixed pixel positions and returns pointers to
 * them, grouped in one struct per screen. BuildRegisterScreens calls a builder for each screen;
 * the builders share small helpers that make a panel, label, edit, button, link or progress bar.
 * The panels are children of the given parent, so Qt frees them with it and the structs own
 * nothing. They start hidden, and no signal is connected here: showing a screen, switching its
 * variants and reacting to clicks is left to the window that holds the structs.
 */
#include "untRegisterScreens.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "VqRadioButton.h"
#include "untAccountShared.h"
#include "untProductInfo.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <array>
#include <utility>

namespace {

constexpr int Left = 20;
// With a margin of 20 on both sides, 20 + 285 + 20 makes the default panel width of 325. The
// narrower sign-up and welcome panels cannot use this width and set their own.
constexpr int FullWidth = 285;
constexpr int RegisterEditHeight = 36;
constexpr QRect BottomButton(Left, 400, FullWidth, 40);

// The name does double duty: it is the object name the panel can be found by and the key to its
// size. The caption is kept as the window title, which Qt does not draw for a child widget but
// which can be read back. The explicit hide() keeps the panel from appearing along with its
// parent.
QWidget* screen(QWidget* parent, const QString& name, const QString& caption)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setProperty("registerScreen", true);
    // Lets a style sheet paint the panel's background.
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setWindowTitle(caption);
    panel->setGeometry(QRect(QPoint(0, 0), RegisterScreenSize(name)));
    panel->hide();
    return panel;
}

QLabel* label(QWidget* panel, const QString& text, const QRect& rect, int pixelSize = 13, bool bold = false)
{
    auto* label = new QLabel(text, panel);
    label->setFont(KoreanFont(pixelSize, bold));
    label->setGeometry(rect);
    label->setWordWrap(true);
    return label;
}

// Spans the panel's full width, so the panel must have its final size before this is called;
// screen() sees to that. The height is the font size plus 10, enough for one line.
QLabel* centredLabel(QWidget* panel, const QString& text, int top, int pixelSize = 13, bool bold = false)
{
    QLabel* centred = label(panel, text, QRect(0, top, panel->width(), pixelSize + 10), pixelSize, bold);
    centred->setAlignment(Qt::AlignCenter);
    return centred;
}

// An underlined edit on a row of its own, which takes the rectangle.
QLineEdit* edit(QWidget* panel, const char* name, const QString& hint, int maxLength, const QRect& rect)
{
    QLineEdit* edit = MakeRowEdit(panel, name, hint);
    edit->setMaxLength(maxLength);
    // The rectangle goes to the row around the edit, which must be the edit's direct parent. To
    // hide or move the field later, act on that row too, or its remains stay visible.
    edit->parentWidget()->setGeometry(rect);
    return edit;
}

void digitsOnly(QLineEdit* edit)
{
    // The validator is a child of the edit and is freed with it. The pattern also matches an empty
    // text, so the field can be cleared.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

QLineEdit* digitEdit(QWidget* panel, const char* name, const QString& hint, int maxLength, const QRect& rect)
{
    QLineEdit* digits = edit(panel, name, hint, maxLength, rect);
    digitsOnly(digits);
    return digits;
}

QLineEdit* passwordEdit(QWidget* panel, const char* name, const QString& hint, int maxLength,
                        const QRect& rect)
{
    QLineEdit* password = edit(panel, name, hint, maxLength, rect);
    password->setEchoMode(QLineEdit::Password);
    return password;
}

TVqButton* button(QWidget* panel, const char* name, const QString& caption, const QRect& rect)
{
    TVqButton* accent = MakeAccentButton(panel, name, caption);
    accent->setGeometry(rect);
    return accent;
}

TRegisterLink* link(QWidget* panel, const char* name, const QString& text, const QRect& rect)
{
    auto* link = new TRegisterLink(panel, name, text);
    link->setGeometry(rect);
    return link;
}

TRegisterLink* centredLink(QWidget* panel, const char* name, const QString& text, int top)
{
    TRegisterLink* centred = link(panel, name, text, QRect(0, top, panel->width(), 22));
    centred->setAlignment(Qt::AlignCenter);
    return centred;
}

QProgressBar* progress(QWidget* panel, const char* name, const QRect& rect)
{
    auto* busy = new QProgressBar(panel);
    busy->setObjectName(QLatin1String(name));
    // An empty range makes Qt show a busy animation instead of a percentage, as the length of a
    // request is not known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setGeometry(rect);
    busy->hide();
    return busy;
}

// A selector of two variants, drawn as tabs; the window marks the chosen one.
TRegisterLink* selector(QWidget* panel, const char* name, const QString& text, int left, int top)
{
    // Callers place the tabs at 20 and 163. The first ends at 162, leaving a gap of one pixel, and
    // the second ends at 305, the right edge of the full-width rows.
    TRegisterLink* tab = link(panel, name, text, QRect(left, top, 142, 36));
    tab->setAlignment(Qt::AlignCenter);
    return tab;
}

TRegisterLink* countryCodeLabel(QWidget* parent, const QRect& rect)
{
    // Several panels have a label of this name, so a search by name must start from the panel and
    // not from the window. The initial text agrees with the window's initial dialling code, "82";
    // a later change has to update both.
    TRegisterLink* code = link(parent, "lblCountryCode", QStringLiteral("+82"), rect);
    code->setAlignment(Qt::AlignCenter);
    return code;
}

// Builds the screens on which a four-digit code is typed. Which parts exist depends on the name
// and the resend text; pointers to parts that are not built stay null.
TCodeScreen codeScreen(QWidget* parent, const QString& name, const QString& caption, const QStringList& texts,
                       const QString& buttonCaption, const QString& resendText)
{
    TCodeScreen code{};
    code.Panel = screen(parent, name, caption);
    // "top" is the next free height, and std::exchange hands out the old value while moving it on.
    // For "pnlMainSMSAuth" the address goes to 50, the text to 80 and the digits to 136. For
    // "pnlMain3" the texts go to 50 and 76, the address to 102 and the digits to 158.
    int top = 50;
    if (name == u"pnlMainSMSAuth")
        code.lblAddress = centredLabel(code.Panel, QString(), std::exchange(top, top + 30), 16, true);
    for (const QString& text : texts)
        centredLabel(code.Panel, text, std::exchange(top, top + 26), 14);
    if (name == u"pnlMain3")
        code.lblAddress = centredLabel(code.Panel, QString(), std::exchange(top, top + 26), 14, true);
    // The "pnlMainVerifyOk" screen has no address line, so the pointer is null there.
    if (code.lblAddress)
        code.lblAddress->setObjectName(QStringLiteral("lblAddress"));
    static constexpr std::array<const char*, 4> names = {"edtCode0", "edtCode1", "edtCode2", "edtCode3"};
    for (int tag = 0; tag < 4; ++tag) {
        // The digits start at 48, 108, 168 and 228 and the last ends at 276, which leaves 49
        // pixels on the right and so centres the group in 325.
        QLineEdit* digit =
            digitEdit(code.Panel, names[tag], QStringLiteral("*"), 1, QRect(48 + tag * 60, top + 30, 48, 56));
        digit->setAlignment(Qt::AlignCenter);
        digit->setFont(KoreanFont(22, true));
        // Stores the position on the edit itself, so that code which is handed just the edit can
        // tell which digit it is, for instance to move the focus on.
        digit->setProperty("tag", tag);
        code.Digits[tag] = digit;
    }
    code.btnOk = button(code.Panel, "btnCodeOk", buttonCaption, BottomButton);
    // Without a resend text neither the link nor its progress bar is made, so both pointers need a
    // null test before use.
    if (!resendText.isEmpty()) {
        code.lblResend = centredLink(code.Panel, "lblResend", resendText, 452);
        code.ResendProgress = progress(code.Panel, "imgResendProgress", QRect(Left, 476, FullWidth, 4));
    }
    return code;
}

// Makes the parts common to the screens that request a code. The caller adds the e-mail edit, the
// phone row or both; the fields it does not fill stay null.
TCodeIssueScreen codeIssueScreen(QWidget* parent, const QString& name, const QString& caption)
{
    TCodeIssueScreen issue{};
    issue.Panel = screen(parent, name, caption);
    issue.btnOk = button(issue.Panel, "btnIssueOk", QStringLiteral("확인"), BottomButton);
    issue.Progress = progress(issue.Panel, "imgProgress", QRect(Left, 450, FullWidth, 4));
    return issue;
}

// The dialling-code label and the phone edit (digits only, at most 20) at one height.
void phoneRow(QWidget* parent, const char* editName, int top, TRegisterLink*& codeLabel, QLineEdit*& phone)
{
    // Positions are relative to the parent, which may be a panel or a container inside one. The
    // label takes 20 to 80 and the edit 86 to 305, in line with the full-width rows.
    codeLabel = countryCodeLabel(parent, QRect(Left, top, 60, RegisterEditHeight));
    phone = digitEdit(parent, editName, QStringLiteral("휴대폰번호"), 20,
                      QRect(Left + 66, top, FullWidth - 66, RegisterEditHeight));
}

TSignUpScreen signUpScreen(QWidget* parent)
{
    TSignUpScreen main{};
    main.Panel = screen(parent, QStringLiteral("pnlMain1"), QString());
    // This panel is 320 wide, so its rows are 280 and not FullWidth. In the first row the edit
    // ends at 210 and the button runs from 216 to 300.
    const int width = main.Panel->width() - 2 * Left;
    main.edtUserId = edit(main.Panel, "edtUserId", QStringLiteral("소문자, 2~10자 이내"), 25,
                          QRect(Left, 40, width - 90, RegisterEditHeight));
    main.btnCheckId = button(main.Panel, "btnCheckId", QStringLiteral("중복확인"),
                             QRect(Left + width - 84, 40, 84, RegisterEditHeight));
    // The upper limit of 12 is kept by this edit; CheckNewPassword tests the lower limit of 4. The
    // confirmation accepts up to 25, so a 13th character typed there is not cut off and leads to a
    // Mismatch.
    main.edtPassword = passwordEdit(main.Panel, "edtPassword", QStringLiteral("비밀번호(4~12자 이내)"), 12,
                                    QRect(Left, 100, width, RegisterEditHeight));
    main.edtPasswordConfirm = passwordEdit(main.Panel, "edtPasswordConfirm", QStringLiteral("비밀번호 확인"),
                                           25, QRect(Left, 144, width, RegisterEditHeight));
    main.edtSubTitle = edit(main.Panel, "edtSubTitle", QStringLiteral("대화명 (2~10자 이내)"), 25,
                            QRect(Left, 204, width, RegisterEditHeight));
    main.btnRegister = button(main.Panel, "btnRegister", QStringLiteral("확인"), QRect(Left, 400, width, 40));
    return main;
}

TCodeIssueScreen verifyIssueScreen(QWidget* parent)
{
    TCodeIssueScreen issue =
        codeIssueScreen(parent, QStringLiteral("pnlMainVerifyIssue"), QStringLiteral("본인인증"));
    centredLabel(issue.Panel, QStringLiteral("본인 인증을 진행해주세요."), 40, 16, true);
    issue.lblSelectPhone =
        selector(issue.Panel, "lblSelectPhone", QStringLiteral("휴대폰 번호로 인증"), Left, 90);
    // The screen starts in its e-mail variant: the phone tab and the phone part are hidden, and
    // have to be shown before a phone number can be entered.
    issue.lblSelectPhone->hide();
    issue.lblSelectEmail = selector(issue.Panel, "lblSelectEmail", QStringLiteral("이메일로 인증"), 163, 90);
    issue.edtEmail = edit(issue.Panel, "edtVerifyEmail", QStringLiteral("이메일 주소"), 100,
                          QRect(Left, 150, FullWidth, RegisterEditHeight));
    // The container lets label and phone edit be shown or hidden in one step. It covers the same
    // place as the e-mail row, at 150, so one of the two should be visible at a time. Inside it
    // the row starts at 0.
    issue.PhonePart = new QWidget(issue.Panel);
    issue.PhonePart->setGeometry(0, 150, issue.Panel->width(), RegisterEditHeight);
    phoneRow(issue.PhonePart, "edtVerifySMSNo", 0, issue.lblCountryCode, issue.edtPhone);
    issue.PhonePart->hide();
    return issue;
}

TAgreeScreen agreeScreen(QWidget* parent)
{
    TAgreeScreen agree{};
    agree.Panel = screen(parent, QStringLiteral("pnlMainAgree"), QStringLiteral("이용약관"));
    centredLabel(agree.Panel, QStringLiteral("반갑습니다."), 40, 20, true);
    centredLabel(agree.Panel, QStringLiteral("약관 동의 후 %1를 시작하세요.").arg(ProductName()), 76, 14);
    // The two helpers use agree.Panel, so the panel has to exist before they are called. They hold
    // a reference to the local struct and must not outlive this function.
    const auto check = [&agree](const QString& name, const QString& text, int top) {
        auto* box = new QCheckBox(text, agree.Panel);
        box->setObjectName(name);
        box->setFont(KoreanFont(14, name == u"chkAll"));
        box->setGeometry(Left, top, 200, 30);
        return box;
    };
    const auto view = [&agree](const QString& name, int top) {
        auto* open = new QToolButton(agree.Panel);
        open->setObjectName(name);
        open->setArrowType(Qt::RightArrow);
        open->setAutoRaise(true);
        // The right edge falls on 305 like that of the other rows, and the offset of 3 centres the
        // 24-pixel button on the 30-pixel check box.
        open->setGeometry(Left + FullWidth - 24, top + 3, 24, 24);
        return open;
    };
    agree.chkAll = check("chkAll", QStringLiteral("전체 선택"), 140);
    agree.chkService = check("chkService", QStringLiteral("이용약관"), 190);
    agree.chkUserInfo = check("chkUserInfo", QStringLiteral("개인정보 수집 및 이용"), 230);
    // Ends the box at 120, exactly where its "(필수)" mark begins.
    agree.chkService->setFixedWidth(100);
    for (const QRect& required : {QRect(Left + 100, 190, 60, 30), QRect(Left + 190, 230, 60, 30)})
        label(agree.Panel, QStringLiteral("(필수)"), required)
            ->setStyleSheet(QStringLiteral("color: #6474d6"));
    agree.btnViewService = view("btnViewService", 190);
    agree.btnViewUserInfo = view("btnViewUserInfo", 230);
    agree.btnAgreeOk = button(agree.Panel, "btnAgreeOk", QStringLiteral("확인"), BottomButton);
    // The consents are not given yet, so the button starts disabled; the window has to enable it
    // once they are.
    agree.btnAgreeOk->setEnabled(false);
    return agree;
}

TMoreInfoScreen moreInfoScreen(QWidget* parent)
{
    TMoreInfoScreen more{};
    more.Panel = screen(parent, QStringLiteral("pnlMain2"), QStringLiteral("추가 정보 입력"));
    // The edit limits the input to eight digits but does not test that they form a date: 19991399
    // can be typed as well as 19990101.
    more.edtBirthday = digitEdit(more.Panel, "edtBirthday", QStringLiteral("예시 19990101"), 8,
                                 QRect(Left, 60, FullWidth, RegisterEditHeight));
    more.rbMale = new TVqRadioButton(QStringLiteral("남자"), more.Panel);
    more.rbMale->setObjectName("rbMale");
    more.rbMale->setGeometry(Left, 116, 120, 30);
    more.rbFemale = new TVqRadioButton(QStringLiteral("여자"), more.Panel);
    more.rbFemale->setObjectName("rbFemale");
    more.rbFemale->setGeometry(Left + 140, 116, 120, 30);
    for (TVqRadioButton* sex : {more.rbMale, more.rbFemale})
        sex->setFont(KoreanFont(14));
    more.edtTel = digitEdit(more.Panel, "edtTel", QStringLiteral("-없이 입력"), 25,
                            QRect(Left, 170, FullWidth, RegisterEditHeight));
    more.btnDone = button(more.Panel, "btnMoreInfoDone", QStringLiteral("완료"), BottomButton);
    // The button above ends at 440 and this link runs from 452 to 474, just inside the panel's
    // height of 480.
    more.lblLater = centredLink(more.Panel, "lblLater", QStringLiteral("나중에 할게요"), 452);
    return more;
}

TWelcomeScreen welcomeScreen(QWidget* parent)
{
    // Laid out for the small 250 by 280 panel, where the full-width constants would not fit. The
    // buttons take 15 to 120 and 130 to 235, leaving 15 on each side.
    TWelcomeScreen welcome{};
    welcome.Panel = screen(parent, QStringLiteral("pnlMain5"), QString());
    centredLabel(welcome.Panel, QStringLiteral("\"%1\" 에 오신걸 환영해요").arg(ProductName()), 30, 17, true);
    centredLabel(welcome.Panel, QStringLiteral("더 많은 서비스 제공을 위한"), 76, 13);
    centredLabel(welcome.Panel, QStringLiteral("이메일 인증이 필요합니다."), 98, 13);
    centredLabel(welcome.Panel, QStringLiteral("지금 바로 진행할까요?"), 120, 13);
    QLabel* note =
        label(welcome.Panel,
              QStringLiteral("※이메일 미 인증 시, 아이디, 비밀번호 찾기, 오픈채팅 방장(혹은 스텝 권한등 일부 "
                             "서비스 이용이 제한됩니다."),
              QRect(15, 150, 220, 60), 11);
    note->setStyleSheet(QStringLiteral("color: #868e96"));
    welcome.btnLater = MakeGreyButton(welcome.Panel, "btnWelcomeLater", QStringLiteral("나중에"));
    welcome.btnLater->setGeometry(15, 226, 105, 40);
    welcome.btnOk = button(welcome.Panel, "btnWelcomeOk", QStringLiteral("확인"), QRect(130, 226, 105, 38));
    return welcome;
}

TCodeIssueScreen emailScreen(QWidget* parent)
{
    TCodeIssueScreen email =
        codeIssueScreen(parent, QStringLiteral("pnlMain4"), QStringLiteral("이메일 인증"));
    email.edtEmail = edit(email.Panel, "edtEmail", QStringLiteral("이메일 주소"), 100,
                          QRect(Left, 80, FullWidth, RegisterEditHeight));
    return email;
}

TCodeIssueScreen smsNumberScreen(QWidget* parent)
{
    // The phone row sits directly on the panel here, as this screen has no e-mail variant to
    // switch to; edtEmail stays null.
    TCodeIssueScreen sms =
        codeIssueScreen(parent, QStringLiteral("pnlMainSMSNum"), QStringLiteral("휴대폰번호 인증"));
    label(sms.Panel, QStringLiteral("휴대폰번호"), QRect(Left, 50, FullWidth, 24), 14, true);
    phoneRow(sms.Panel, "edtSMSNo", 80, sms.lblCountryCode, sms.edtPhone);
    return sms;
}

// Serves both recovery screens. Without the user id row edtUserId stays null, so shared code must
// test it or know which screen it has.
TFindScreen findScreen(QWidget* parent, const QString& name, const QString& caption, bool withUserId)
{
    TFindScreen find{};
    find.Panel = screen(parent, name, caption);
    find.lblSelectPhone =
        selector(find.Panel, "lblSelectPhone", QStringLiteral("휴대폰 번호로 찾기"), Left, 20);
    find.lblSelectPhone->hide();
    find.lblSelectEmail = selector(find.Panel, "lblSelectEmail", QStringLiteral("이메일로 찾기"), 163, 20);
    // The lower rows hang on this value. Without the id row the title is at 76, the edits at 102
    // and the button at 156; with it they move to 146, 172 and 226. Either way the button ends
    // above the notes at 330.
    int top = 76;
    if (withUserId) {
        find.edtUserId = edit(find.Panel, "edtFindUserId", QStringLiteral("아이디"), 25,
                              QRect(Left, 100, FullWidth, RegisterEditHeight));
        top = 146;
    }
    find.lblFieldTitle =
        label(find.Panel, QStringLiteral("이메일 주소"), QRect(Left, top, FullWidth, 22), 13, true);
    // The phone row and the e-mail row share one place and neither is hidden here, so a variant
    // has to be selected before the screen is shown.
    phoneRow(find.Panel, "edtFindPhone", top + 26, find.lblCountryCode, find.edtPhone);
    find.edtEmail = edit(find.Panel, "edtFindEmail", QStringLiteral("이메일 주소"), 100,
                         QRect(Left, top + 26, FullWidth, RegisterEditHeight));
    find.btnFind =
        button(find.Panel, "btnFind", QStringLiteral("찾기"), QRect(Left, top + 80, FullWidth, 44));
    const QString certified =
        withUserId ? QStringLiteral("이메일 인증 회원") : QStringLiteral("이메일 인증회원");
    label(find.Panel, QStringLiteral("아이디/비밀번호 찾기 유의사항"), QRect(Left, 330, FullWidth, 22), 13,
          true);
    QLabel* notes = label(find.Panel,
                          QStringLiteral("※ 아이디/비밀번호 찾기는 %1에 한합니다.\r\n"
                                         "※ 이메일 인증을 하지 않으신 회원님은 재가입을 진행해주세요.\r\n"
                                         "※ 재가입 시, 이전 회원정보 및 활동내역을 확인할 수 없습니다. ")
                              .arg(certified),
                          QRect(Left, 356, FullWidth, 100), 12);
    notes->setStyleSheet(QStringLiteral("color: #868e96"));
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return find;
}

TFindIdResultScreen findIdResultScreen(QWidget* parent)
{
    TFindIdResultScreen result{};
    result.Panel = screen(parent, QStringLiteral("pnlMainFindIDResult"), QStringLiteral("아이디 찾기"));
    // Empty until a search has found ids. The height of 24 fits one line; for more lines the label
    // must grow and the widgets below it move down.
    result.lblUserIds = label(result.Panel, QString(), QRect(Left, 80, FullWidth, 24), 18, true);
    result.lblUserIds->setObjectName("lblUserIds");
    // Top alignment keeps the first line in place when the label is made taller.
    result.lblUserIds->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    result.lblNote =
        label(result.Panel, QStringLiteral("회원님의 아이디입니다."), QRect(Left, 114, FullWidth, 22), 14);
    result.lblNote->setAlignment(Qt::AlignCenter);
    result.btnOk =
        button(result.Panel, "btnFindIdOk", QStringLiteral("확인"), QRect(Left, 186, FullWidth, 44));
    result.lblFindPassword = link(result.Panel, "lblFindPassword", QStringLiteral("비밀번호 찾기"),
                                  QRect(Left, 300, FullWidth, 22));
    result.lblFindPassword->setAlignment(Qt::AlignCenter);
    return result;
}

TResetPasswordScreen resetPasswordScreen(QWidget* parent)
{
    TResetPasswordScreen reset{};
    reset.Panel = screen(parent, QStringLiteral("pnlMainResetPassword"), QStringLiteral("비밀번호 변경"));
    label(reset.Panel, QStringLiteral("비밀번호"), QRect(Left, 50, FullWidth, 22), 13, true);
    // Both edits stop at 12 characters, which keeps the upper limit; the minimum of 4 and the
    // equality of the two texts are left to CheckNewPassword.
    reset.edtPassword =
        passwordEdit(reset.Panel, "edtNewPassword", QStringLiteral("비밀번호 입력(4~12 자리)"), 12,
                     QRect(Left, 76, FullWidth, RegisterEditHeight));
    label(reset.Panel, QStringLiteral("비밀번호 확인"), QRect(Left, 126, FullWidth, 22), 13, true);
    reset.edtPasswordConfirm = passwordEdit(reset.Panel, "edtNewPasswordConfirm", QString(), 12,
                                            QRect(Left, 152, FullWidth, RegisterEditHeight));
    reset.btnOk = button(reset.Panel, "btnResetOk", QStringLiteral("확인"), BottomButton);
    return reset;
}

} // namespace

TRegisterLink::TRegisterLink(QWidget* parent, const char* name, const QString& text)
    : TLinkLabel(parent, name, text)
{
    // The default size for links; callers may set another font afterwards.
    setFont(KoreanFont(13));
}

// Underlines the link while the pointer is over it. The base class still gets the event, so its
// own handling is kept.
void TRegisterLink::enterEvent(QEnterEvent* event)
{
    SetUnderline(true);
    TLinkLabel::enterEvent(event);
}

void TRegisterLink::leaveEvent(QEvent* event)
{
    SetUnderline(false);
    TLinkLabel::leaveEvent(event);
}

// Changes a copy of the current font and not a fixed one, so that a size or weight set after
// construction survives the pointer passing over.
void TRegisterLink::SetUnderline(bool underline)
{
    QFont underlined = font();
    underlined.setUnderline(underline);
    setFont(underlined);
}

// An unknown name gets the common size, so a new screen needs an entry here if it differs. The
// builders' coordinates are fixed numbers and do not follow a change of these sizes, except where
// they read the panel's width.
QSize RegisterScreenSize(const QString& screenName)
{
    if (screenName == u"pnlMain1")
        return {320, 480};
    if (screenName == u"pnlMain5")
        return {250, 280};
    return {325, 480};
}

TRegisterScreens BuildRegisterScreens(QWidget* parent)
{
    // The results are matched to the members of TRegisterScreens by position, so the order here
    // must be the order of their declaration. Several share a type (three TCodeScreen, three
    // TCodeIssueScreen, two TFindScreen), and swapping two of those would compile without
    // complaint and show the wrong screen.
    return {
        signUpScreen(parent),
        verifyIssueScreen(parent),
        codeScreen(parent, QStringLiteral("pnlMainVerifyOk"), QStringLiteral("인증번호 확인"),
                   {QStringLiteral("인증번호를 발송했습니다."), QStringLiteral("인증번호를 입력하세요.")},
                   QStringLiteral("완료"), QString()),
        agreeScreen(parent),
        moreInfoScreen(parent),
        welcomeScreen(parent),
        emailScreen(parent),
        codeScreen(parent, QStringLiteral("pnlMain3"), QStringLiteral("인증번호 확인"),
                   {QStringLiteral("인증메일을 발송했습니다."),
                    QStringLiteral("이메일로 받은 인증번호를 입력하세요")},
                   QStringLiteral("완료"), QStringLiteral("인증메일 다시 받기")),
        smsNumberScreen(parent),
        codeScreen(parent, QStringLiteral("pnlMainSMSAuth"), QStringLiteral("인증번호 확인"),
                   {QStringLiteral("SMS로 인증번호를 발송했습니다.")}, QStringLiteral("확인"),
                   QStringLiteral("인증문자 다시받기")),
        findScreen(parent, QStringLiteral("pnlMainFindID"), QStringLiteral("아이디 찾기"), false),
        findIdResultScreen(parent),
        findScreen(parent, QStringLiteral("pnlMainFindPassword"), QStringLiteral("비밀번호 찾기"), true),
        resetPasswordScreen(parent),
    };
}
