/*
 * Stores and checks the screen-lock password and shows the dialog that sets it. Typing in the
 * confirmation box decides whether OK can be clicked; OkClicked then checks both boxes again,
 * stores the text, emits OnPasswordSet and closes the window from the toast's callback. The stored
 * secret is what links the dialog to the two free functions, which read it afresh on each call.
 */
#include "untChangeLockPassword.h"

#include "VqButton.h"
#include "untProperties.h"
#include "untToast.h"
#include "untUiFonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int WindowWidth = 300;
constexpr int WindowHeight = 250;
constexpr int EditHeight = 30;
constexpr int ButtonHeight = 40;

QLineEdit* makePasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(TfmChangeLockPassword::MaxLength);
    edit->setFixedHeight(EditHeight);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    // The box takes the mask character only on a style change, which polishing does not send.
    edit->ensurePolished();
    // sendEvent delivers before it returns, so an event on the stack is enough.
    QEvent styleChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(edit, &styleChange);
    return edit;
}

// A flat colour button as the message dialog's, of the dialog's button height.
TVqButton* makeButton(QWidget* parent, const char* name, const QString& caption, quint32 faceColor,
                      const QColor& textColor)
{
    TVqButton* button = NewColorButton(parent, name, caption, faceColor, textColor);
    button->setFixedHeight(ButtonHeight);
    return button;
}

// Blanks at the ends do not count towards the length, though the text is stored with them: " abcd
// " passes with 4, "  ab  " fails with 2.
bool longEnough(const QString& text)
{
    return text.trimmed().size() >= TfmChangeLockPassword::MinLength;
}

} // namespace

bool LockPasswordSet()
{
    return !Properties().ReadSecret(Settings::LockPassword).isEmpty();
}

bool LockPasswordMatches(const QString& typed)
{
    // With nothing stored an empty text matches, so a caller that must tell that case apart asks
    // LockPasswordSet.
    return typed == Properties().ReadSecret(Settings::LockPassword);
}

TfmChangeLockPassword::TfmChangeLockPassword(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog), lblPassword(new QLabel(ClientArea())),
      edtPassword(makePasswordEdit(ClientArea(), "edtPassword")), lblConfirm(new QLabel(ClientArea())),
      edtConfirm(makePasswordEdit(ClientArea(), "edtConfirm")),
      btnCancel(
          makeButton(ClientArea(), "btnCancel", QStringLiteral("취소"), 0xDDDDDD, QColor(0xA9, 0xA9, 0xA9))),
      btnOK(makeButton(ClientArea(), "btnOK", QStringLiteral("확인"), 0x825846, Qt::white))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("화면잠금 비밀번호 설정"));
    setFixedSize(WindowWidth, WindowHeight);
    ClientArea()->setFont(KoreanFont(12));
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setText(QStringLiteral("비밀번호를 입력하세요."));
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    lblConfirm->setText(QStringLiteral("비밀번호 확인"));
    btnOK->setEnabled(false);

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(20, 16, 20, 16);
    fields->setSpacing(6);
    fields->addWidget(lblPassword);
    fields->addWidget(edtPassword);
    fields->addSpacing(8);
    fields->addWidget(lblConfirm);
    fields->addWidget(edtConfirm);
    fields->addStretch(1);
    SetFieldsAndButtons(fields, {btnCancel, btnOK});

    // textEdited reports the user's typing only, not a setText from code.
    connect(edtConfirm, &QLineEdit::textEdited, this, &TfmChangeLockPassword::ConfirmEdited);
    connect(btnOK, &TVqButton::OnClick, this, &TfmChangeLockPassword::OkClicked);
    connect(btnCancel, &TVqButton::OnClick, this, &QWidget::close);
}

TfmChangeLockPassword* TfmChangeLockPassword::ShowBeside(QWidget* owner)
{
    return TSingleWindow::ShowBeside(owner, fdRight, owner); // frees itself when closed
}

void TfmChangeLockPassword::ConfirmEdited()
{
    // Checks lengths only; whether the two texts agree is left to OkClicked, which can say so in a
    // toast.
    btnOK->setEnabled(longEnough(edtPassword->text()) && longEnough(edtConfirm->text()));
}

void TfmChangeLockPassword::OkClicked()
{
    // Needed although short texts keep the button disabled: editing the first box does not update
    // the button, so that text may have been shortened after OK was enabled.
    if (!longEnough(edtPassword->text())) {
        Toast::MakeText(QStringLiteral("비밀번호를 4자이상 입력하세요."), this, ToastDelay);
        edtPassword->setFocus();
        return;
    }
    if (edtPassword->text() != edtConfirm->text()) {
        Toast::MakeText(QStringLiteral("새로운 비밀번호 확인이 올바르지 않습니다."), this, ToastDelay);
        edtConfirm->setFocus();
        return;
    }
    // Stored before the signal, so a slot that asks LockPasswordSet already gets the new answer.
    Properties().WriteSecret(Settings::LockPassword, edtPassword->text());
    Q_EMIT OnPasswordSet();
    // The window may be closed, and so freed, before the callback runs; the guarded pointer is
    // then null and the callback does nothing.
    const QPointer<TfmChangeLockPassword> self(this);
    Toast::MakeText(
        QStringLiteral("비밀번호가 설정되었습니다.."), this,
        [self] {
            if (self)
                self->close();
        },
        ToastDelay);
}
