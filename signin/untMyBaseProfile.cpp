/*
 * Lets the signed-in user change birthday and sex, and displays the e-mail address and phone
 * number or marks them unverified. The constructor builds the controls and then requests the user
 * info; the answer comes back through OnPacket, which fills the controls and keeps the received
 * values in FBirthDay, FGender and FTel. InputChanged compares the controls with the first two to
 * decide whether btnOK can be pressed. Saving only sends a command: the stored values change, and
 * the window closes, once a successful answer arrives. E-mail verification, password change and
 * withdrawal are handed on to other screens.
 */
#include "untMyBaseProfile.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untAccountShared.h"
#include "untChangePassword.h"
#include "untSessionUser.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untUserExit.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr QSize BaseProfileWindowSize(340, 420);
constexpr int BaseProfileToastDelay = 1000;
constexpr int VerifyButtonWidth = 70;
constexpr int VerifyButtonHeight = 30;

// The gender codes are the texts exchanged with the server, so they are compared and sent as they
// are, without conversion.
const QString Male = QStringLiteral("1");
const QString Female = QStringLiteral("2");
const QString NoGender = QStringLiteral("0");
const QString Unverified = QStringLiteral("미인증");

QLabel* rowCaption(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KoreanFont(13, true));
    return label;
}

// The phone number as shown: what follows the country code and its ")".
QString shownTel(const QString& tel)
{
    return SplitAtCloseParen(tel).second;
}

} // namespace

TfmMyBaseProfile* TfmMyBaseProfile::ShowMyBaseProfile(QWidget* owner)
{
    return ShowBeside(owner, fdRight, owner); // frees itself when closed
}

TfmMyBaseProfile::TfmMyBaseProfile(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Single),
      edtBirthDay(MakeRowEdit(ClientArea(), "edtBirthDay", QStringLiteral("예시 19990101"))),
      rbMale(new QRadioButton(QStringLiteral("남자"), ClientArea())),
      rbFemale(new QRadioButton(QStringLiteral("여자"), ClientArea())), FGenderGroup(new QButtonGroup(this)),
      edtTel(MakeRowEdit(ClientArea(), "edtTel", QString())),
      edtEmail(MakeRowEdit(ClientArea(), "edtEmail", QString())),
      btnEmailAuth(MakeAccentButton(ClientArea(), "btnEmailAuth", QStringLiteral("인증하기"))),
      btnOK(MakeAccentButton(ClientArea(), "btnOK", QStringLiteral("확인"))),
      lblChangePassword(new TLinkLabel(ClientArea(), "lblChangePassword", QStringLiteral("비밀번호 변경"))),
      lblWithdraw(new TLinkLabel(ClientArea(), "lblWithdraw", QStringLiteral("서비스 탈퇴")))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("기본정보"));
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    setFixedSize(BaseProfileWindowSize);
    // The length limit and the digit validator work together: 19990101 fits exactly, while a ninth
    // digit or a separator such as "-" cannot be typed. An empty field remains possible.
    edtBirthDay->setMaxLength(BirthDayLength);
    edtBirthDay->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtBirthDay));
    rbMale->setObjectName(QStringLiteral("rbMale"));
    rbFemale->setObjectName(QStringLiteral("rbFemale"));
    FGenderGroup->addButton(rbMale);
    FGenderGroup->addButton(rbFemale);
    // Phone number and e-mail address are for display only; their text changes through
    // ShowVerified, when an answer or a certification packet arrives.
    edtTel->setEnabled(false);
    edtEmail->setEnabled(false);
    btnEmailAuth->setFixedSize(VerifyButtonWidth, VerifyButtonHeight);
    btnEmailAuth->SetFont(dtUp, {KoreanFont(12, true), Qt::white});
    // There is nothing to save until an input differs from the stored values; InputChanged enables
    // the button.
    btnOK->setEnabled(false);

    auto* genders = new QHBoxLayout;
    genders->addWidget(rbMale);
    genders->addWidget(rbFemale);
    genders->addStretch(1);
    auto* email = new QHBoxLayout;
    email->addWidget(edtEmail->parentWidget(), 1);
    email->addWidget(btnEmailAuth);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(18);
    rows->addWidget(rowCaption(ClientArea(), QStringLiteral("생년월일")), 0, 0);
    // The grid receives the parent of the edit, not the edit itself, because MakeRowEdit places
    // the edit inside a row widget of its own.
    rows->addWidget(edtBirthDay->parentWidget(), 0, 1);
    rows->addWidget(rowCaption(ClientArea(), QStringLiteral("성별")), 1, 0);
    rows->addLayout(genders, 1, 1);
    rows->addWidget(rowCaption(ClientArea(), QStringLiteral("휴대폰번호")), 2, 0);
    rows->addWidget(edtTel->parentWidget(), 2, 1);
    rows->addWidget(rowCaption(ClientArea(), QStringLiteral("이메일")), 3, 0);
    rows->addLayout(email, 3, 1);
    auto* links = new QHBoxLayout;
    links->addStretch(1);
    links->addWidget(lblChangePassword);
    links->addSpacing(16);
    links->addWidget(lblWithdraw);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    layout->addLayout(rows);
    layout->addStretch(1);
    layout->addWidget(btnOK);
    layout->addLayout(links);

    connect(edtBirthDay, &QLineEdit::textChanged, this, &TfmMyBaseProfile::InputChanged);
    // buttonClicked reacts to the user's clicks and not to setChecked, so SetGender can fill in
    // the server's value without running InputChanged.
    connect(FGenderGroup, &QButtonGroup::buttonClicked, this, &TfmMyBaseProfile::InputChanged);
    connect(btnOK, &TVqButton::OnClick, this, &TfmMyBaseProfile::SaveClicked);
    connect(btnEmailAuth, &TVqButton::OnClick, this, &TfmMyBaseProfile::EmailVerifyClicked);
    connect(lblChangePassword, &TLinkLabel::Clicked, this, &TfmMyBaseProfile::ChangePasswordClicked);
    connect(lblWithdraw, &TLinkLabel::Clicked, this, &TfmMyBaseProfile::WithdrawClicked);

    SendUserCommand(PTC_IMS_USER_USERINFO, TVqJson().Put("userId", SessionUserId()));
}

QString TfmMyBaseProfile::ChosenGender() const
{
    if (rbMale->isChecked())
        return Male;
    return rbFemale->isChecked() ? Female : NoGender;
}

// An exclusive group refuses to uncheck its checked button. Exclusivity is therefore lifted for
// the two calls: going from "1" to "0" has to leave both buttons unchecked, which would otherwise
// keep rbMale checked. Any value other than "1" and "2" also clears both.
void TfmMyBaseProfile::SetGender(const QString& gender)
{
    FGenderGroup->setExclusive(false);
    rbMale->setChecked(gender == Male);
    rbFemale->setChecked(gender == Female);
    FGenderGroup->setExclusive(true);
}

// An unverified value is not shown at all: the placeholder takes its place, and the colour flag is
// true just for that placeholder.
void TfmMyBaseProfile::ShowVerified(QLineEdit* edit, const QString& text, bool verified)
{
    edit->setText(verified ? text : Unverified);
    SetEditTextColor(edit, !verified);
}

void TfmMyBaseProfile::OnPacket(const TZOLPacket& packet)
{
    switch (packet.PTC()) {
    case PTC_IMS_USER_USERINFO:
        if (IsOwnSuccess(packet))
            UserInfoArrived(packet);
        break;
    case PTC_IMS_USER_CHANGE_BASEINFO:
        if (packet.IsSuccess()) {
            // The controls' present contents become the new reference for InputChanged.
            FBirthDay = edtBirthDay->text();
            FGender = ChosenGender();
            FTel = edtTel->text();
            // The callback runs later, and the user may have closed and so freed the window by
            // then. The QPointer turns null in that case and the close is skipped.
            const QPointer<TfmMyBaseProfile> self(this);
            Toast::MakeText(
                QStringLiteral("기본정보가 변경되었습니다."), this,
                [self] {
                    if (self)
                        self->close();
                },
                BaseProfileToastDelay);
        }
        break;
    case PTC_IMS_USER_EMAIL_CERTIFY:
        // A success without an address leaves the field as it was, rather than replacing it with
        // an empty text. The phone number below follows the same rule.
        if (packet.IsSuccess() && !packet.GetJsonParamValues("email").isEmpty())
            ShowVerified(edtEmail, packet.GetJsonParamValues("email"), true);
        break;
    case PTC_IMS_USER_TEL_CERTIFY:
        if (packet.IsSuccess() && !packet.GetJsonParamValues("tel").isEmpty())
            ShowVerified(edtTel, shownTel(packet.GetJsonParamValues("tel")), true);
        break;
    default:
        break;
    }
}

void TfmMyBaseProfile::UserInfoArrived(const TZOLPacket& packet)
{
    // The stored values must be set before the controls, because setText can trigger InputChanged,
    // which compares against them.
    FBirthDay = packet.GetJsonParamValues("birthDay");
    FGender = packet.GetJsonParamValues("sex");
    FTel = packet.GetJsonParamValues("tel");
    edtBirthDay->setText(FBirthDay);
    SetGender(FGender);
    // Only "1" counts as verified; with a missing or different flag the placeholder appears, even
    // if an address came along.
    ShowVerified(edtEmail, packet.GetJsonParamValues("email"),
                 packet.GetJsonParamValues("email_crtfc") == u"1");
    ShowVerified(edtTel, shownTel(FTel), packet.GetJsonParamValues("tel_crtfc") == u"1");
    // This has to come last: the birthday is filled in before the gender, so InputChanged may have
    // seen a half-filled form and enabled the button.
    btnOK->setEnabled(false);
}

// Compares with the stored values instead of remembering that something was touched, so undoing a
// change disables the button again. With "1" stored, choosing female gives "2" and enables it;
// going back to male disables it, provided the birthday is unchanged.
void TfmMyBaseProfile::InputChanged()
{
    btnOK->setEnabled(edtBirthDay->text() != FBirthDay || ChosenGender() != FGender);
}

void TfmMyBaseProfile::SaveClicked()
{
    SendUserCommand(PTC_IMS_USER_CHANGE_BASEINFO, TVqJson()
                                                      .Put("userId", SessionUserId())
                                                      .Put("sex", ChosenGender())
                                                      .Put("birthday", edtBirthDay->text()));
}

// The window opens nothing itself and stays open; whoever is connected to the signal shows the
// screen.
void TfmMyBaseProfile::EmailVerifyClicked()
{
    Q_EMIT ScreenChosen(QStringLiteral("pnlMain4"), QStringLiteral("only_email_crtfc"), false);
}

void TfmMyBaseProfile::ChangePasswordClicked()
{
    // Closing frees the window through a deferred delete, so this function can still run to its
    // end. The password window is opened without an owner, as this one is about to disappear.
    close();
    TfmChangePassword::ShowChangePassword();
}

void TfmMyBaseProfile::WithdrawClicked()
{
    TfmUserExit::ShowUserExit(this);
}
