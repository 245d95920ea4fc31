/*
 * Sends a password change to the messaging server and acts on the reply. ConfirmEdited enables the
 * OK button, OkClicked checks the fields, locks them and sends the command, and OnPacket picks up
 * the answer by the same packet code. Because the fields are locked while the answer is awaited,
 * the password then stored for auto-login is the one that was sent. Callbacks given to toasts run
 * later and hold guarded pointers, since the window may be gone by then.
 */
#include "untChangePassword.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untAccountShared.h"
#include "untProperties.h"
#include "untSessionUser.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr QSize ChangePasswordWindowSize(320, 360);

// A maxLength of 0 sets no limit. The current password is made that way, so one longer than
// MaxLength can still be typed.
QLineEdit* makePasswordEdit(QWidget* parent, const char* name, const QString& hint, int maxLength)
{
    QLineEdit* edit = MakeRowEdit(parent, name, hint);
    MaskWithAsterisks(edit);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QLabel* caption(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KoreanFont(12, true));
    return label;
}

// Blanks at the ends do not count towards the length: "  ab " counts 2 and fails, "ab cd" counts 5
// and passes. The text in the edit stays untouched.
bool longEnough(const QLineEdit* edit)
{
    return edit->text().trimmed().size() >= TfmChangePassword::MinLength;
}

} // namespace

TfmChangePassword* TfmChangePassword::ShowChangePassword()
{
    return ShowBeside(MainForm(), fdRight, MainForm()); // frees itself when closed
}

TfmChangePassword::TfmChangePassword(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog),
      edtCurrentPassword(makePasswordEdit(ClientArea(), "edtCurrentPassword",
                                          QStringLiteral("현재 비밀번호를 입력하세요."), 0)),
      edtNewPassword(makePasswordEdit(ClientArea(), "edtNewPassword", QStringLiteral("비밀번호(4~12자 이내)"),
                                      MaxLength)),
      edtNewConfirmPassword(makePasswordEdit(ClientArea(), "edtNewConfirmPassword",
                                             QStringLiteral("비밀번호를 한 번 더 입력하세요."), MaxLength)),
      btnCancel(MakeGreyButton(ClientArea(), "btnCancel", QStringLiteral("취소"))),
      btnOK(MakeAccentButton(ClientArea(), "btnOK", QStringLiteral("확인")))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("비밀번호 변경하기"));
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    setFixedSize(ChangePasswordWindowSize);
    btnOK->setEnabled(false);

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(24, 20, 24, 20);
    fields->setSpacing(6);
    fields->addWidget(caption(ClientArea(), QStringLiteral("현재 비밀번호")));
    // The edit's parent goes into the layout, not the edit itself, because the edit sits inside a
    // row widget of its own.
    fields->addWidget(edtCurrentPassword->parentWidget());
    fields->addSpacing(12);
    fields->addWidget(caption(ClientArea(), QStringLiteral("새로운 비밀번호")));
    fields->addWidget(edtNewPassword->parentWidget());
    fields->addSpacing(12);
    fields->addWidget(caption(ClientArea(), QStringLiteral("비밀번호 확인")));
    fields->addWidget(edtNewConfirmPassword->parentWidget());
    fields->addStretch(1);
    SetFieldsAndButtons(fields, {btnCancel, btnOK});

    connect(edtNewConfirmPassword, &QLineEdit::textChanged, this, &TfmChangePassword::ConfirmEdited);
    connect(btnOK, &TVqButton::OnClick, this, &TfmChangePassword::OkClicked);
    connect(btnCancel, &TVqButton::OnClick, this, &QWidget::close);
}

// Looks at lengths only, not at equality: "abcd" with "abc" leaves the button off, "abcd" with
// "abce" turns it on and the mismatch is reported by OkClicked.
void TfmChangePassword::ConfirmEdited()
{
    btnOK->setEnabled(longEnough(edtNewPassword) && longEnough(edtNewConfirmPassword));
}

// The focus moves in the toast's callback. QPointer turns null when the edit is destroyed, so a
// callback that outlives the window does nothing.
void TfmChangePassword::ToastThenFocus(const QString& text, QLineEdit* edit)
{
    const QPointer<QLineEdit> target(edit);
    Toast::MakeText(
        text, this,
        [target] {
            if (target)
                target->setFocus();
        },
        ToastDelay);
}

void TfmChangePassword::SetEditsEnabled(bool enabled)
{
    for (QLineEdit* edit : {edtCurrentPassword, edtNewPassword, edtNewConfirmPassword})
        edit->setEnabled(enabled);
}

// The login sends the password as typed, so the new one is stored as typed:
// trimmed, a password with blanks at its ends could never sign in again.
void TfmChangePassword::OkClicked()
{
    // Trimming serves the emptiness test alone; what is sent further down is the untrimmed text.
    if (edtCurrentPassword->text().trimmed().isEmpty()) {
        ToastThenFocus(QStringLiteral("현재 비밀번호를 입력해주세요."), edtCurrentPassword);
        return;
    }
    // Tested again because the button follows edits of the confirmation field: shortening the new
    // password afterwards leaves btnOK enabled.
    if (!longEnough(edtNewPassword)) {
        ToastThenFocus(QStringLiteral("비밀번호를 4자이상 입력하세요."), edtNewPassword);
        return;
    }
    // Compared untrimmed, so "abcd" and "abcd " differ. Past this point both edits hold the same
    // text, and either one may be sent.
    if (edtNewPassword->text() != edtNewConfirmPassword->text()) {
        ToastThenFocus(QStringLiteral("새로운 비밀번호 확인이 올바르지 않습니다."), edtNewConfirmPassword);
        return;
    }
    // Locked before sending, as OnPacket reads the new password from the edit again when the
    // answer arrives.
    SetEditsEnabled(false);
    SendUserCommand(PTC_IMS_USER_CHANGE_PASSWORD, TVqJson()
                                                      .Put("now_password", edtCurrentPassword->text())
                                                      .Put("new_password", edtNewConfirmPassword->text()));
}

void TfmChangePassword::OnPacket(const TZOLPacket& packet)
{
    // Replies to other commands, and replies without a JSON tree, are not meant for this window.
    if (packet.PTC() != PTC_IMS_USER_CHANGE_PASSWORD || !packet.Json().HasTree())
        return;
    const QString result = packet.Json().GetString("result");
    if (result == u"success") {
        // The kept password is replaced only while auto-login is on; it would otherwise send the
        // old one at the next start. With auto-login off no password is written.
        if (Properties().Read(Settings::AutoLogin))
            Properties().WriteSecret(Settings::UserPassword, edtNewConfirmPassword->text());
        // The window closes from the toast's callback rather than at once, so the message can be
        // read. The user may close it earlier, hence the guarded pointer.
        const QPointer<TfmChangePassword> self(this);
        Toast::MakeText(
            QStringLiteral("비밀번호가 변경되었습니다."), this,
            [self] {
                if (self)
                    self->close();
            },
            ToastDelay);
    } else if (result == u"error") {
        if (packet.Json().GetString("reason") != u"now_password_error")
            return;
        // Unlocks the fields so that the current password can be typed again; the new one is still
        // in place.
        SetEditsEnabled(true);
        Toast::MakeText(QStringLiteral("현재 비밀번호가 올바르지 않습니다."), this, ToastDelay);
    } else {
        Toast::MakeText(QStringLiteral("비밀번호 변경에 실패하였습니다."), this, ToastDelay);
    }
}
