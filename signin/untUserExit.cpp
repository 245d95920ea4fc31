/*
 * Lets the user withdraw from the service and signs out afterwards. Withdraw only sends the
 * request; the sign-out starts when other code calls the StartWithdrawalLogoutTimer hook, whose
 * timer leads to SignOutAfterWithdrawal. That function clears the stored sign-in and passes the
 * rest to the MessengerLogout hook.
 */
#include "untUserExit.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untAccountShared.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSessionUser.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqJSON.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QSize ClientSize(340, 380);
constexpr int UserExitToastDelay = 1000;

const QString Notes = QStringLiteral("• 탈퇴 시 삭제된 계정 정보 복구는 불가합니다.\n"
                                     "• 탈퇴한 아이디로는 다시 가입할 수 없습니다.\n"
                                     "• 이 PC에 저장된 대화 내용과 쪽지는 모두 삭제됩니다.");

} // namespace

void SignOutAfterWithdrawal()
{
    const TProperties& properties = Properties();
    // The settings are cleared before the hook is looked up, so the stored sign-in is gone even
    // when there is no handler or the hook is empty.
    properties.WriteText(Settings::AutoLogin.Key, QStringLiteral("0"));
    properties.WriteText(Settings::UserId.Key, QString());
    properties.WriteText(Settings::UserPassword, QString());
    properties.WriteText(Settings::CheckEmailAuth, QStringLiteral("0"));
    if (TMainHandler* handler = MainHandler(); handler && handler->MainWindowHooks().MessengerLogout)
        handler->MainWindowHooks().MessengerLogout(true, false);
}

TfmUserExit* TfmUserExit::ShowUserExit(QWidget* over)
{
    TfmUserExit* window = TSingleWindow<TfmUserExit>::Recreate(); // frees itself when closed
    window->ShowOwner(over, fdCenter);
    return window;
}

void TfmUserExit::InstallHooks(TMainWindowHooks& hooks)
{
    // The hooks look the window up when called instead of capturing it, so they can stay installed
    // after it closes. Without a window the owner is the main form, and the timer hook does
    // nothing.
    hooks.WithdrawalOwner = []() -> QWidget* {
        if (TfmUserExit* window = Instance())
            return window;
        return MainForm();
    };
    hooks.StartWithdrawalLogoutTimer = [] {
        if (TfmUserExit* window = Instance())
            window->FTimerLogout->start();
    };
}

TfmUserExit::TfmUserExit()
    : TZOLForm(nullptr, TFormBorderStyle::Dialog),
      chkAgree(new QCheckBox(QStringLiteral("탈퇴 유의사항을 모두 확인하였습니다. "), ClientArea())),
      btnCancel(MakeGreyButton(ClientArea(), "btnCancel", QStringLiteral("취소"))),
      btnExit(MakeAccentButton(ClientArea(), "btnExit", QStringLiteral("탈퇴하기"))),
      FTimerLogout(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("서비스 탈퇴"));
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    ClientArea()->setFixedSize(ClientSize);
    FTimerLogout->setInterval(LogoutDelay);
    // One start gives one sign-out; starting again while it runs only restarts the delay.
    FTimerLogout->setSingleShot(true);
    // Each new window installs the hooks again, which merely replaces them with equal ones.
    if (TMainHandler* handler = MainHandler())
        InstallHooks(handler->MainWindowHooks());

    auto* title = new QLabel(QStringLiteral("서비스 탈퇴 유의사항"), ClientArea());
    title->setFont(KoreanFont(15, true));
    auto* notes = new QPlainTextEdit(Notes, ClientArea());
    notes->setObjectName(QStringLiteral("memNotes"));
    notes->setReadOnly(true);
    notes->setFont(KoreanFont(12));
    chkAgree->setObjectName(QStringLiteral("chkAgree"));
    chkAgree->setFont(KoreanFont(12));
    // Matches the unchecked box at the start; from then on the toggled signal keeps the two in
    // step.
    btnExit->setEnabled(false);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 16);
    body->setSpacing(12);
    body->addWidget(title);
    body->addWidget(notes, 1);
    body->addWidget(chkAgree);
    SetFieldsAndButtons(body, {btnCancel, btnExit});
    adjustSize();

    connect(chkAgree, &QCheckBox::toggled, btnExit, &QWidget::setEnabled);
    connect(btnExit, &TVqButton::OnClick, this, &TfmUserExit::Withdraw);
    connect(btnCancel, &TVqButton::OnClick, this, &QWidget::close);
    connect(FTimerLogout, &QTimer::timeout, this, &TfmUserExit::TimerLogoutTimer);
}

void TfmUserExit::Withdraw()
{
    // Checked here as well, so the rule does not depend on the button's enabled state alone.
    if (!chkAgree->isChecked()) {
        Toast::MakeText(QStringLiteral("탈퇴유의 사항을 확인해 주세요!"), this, UserExitToastDelay);
        return;
    }
    // Closing the question without an explicit yes counts as a no.
    if (ShowMessageDialog(QStringLiteral("서비스를 탈퇴하시겠습니까?"),
                          DialogButton(mbYes) | DialogButton(mbNo)) != mrYes)
        return;
    // The window stays open and the user stays signed in after this, since sending the request
    // does not prove that the withdrawal succeeded.
    SendUserCommand(PTC_IMS_USER_WITHDRAW, TVqJson().Put("userId", SessionUserId()));
}

void TfmUserExit::TimerLogoutTimer()
{
    FTimerLogout->stop();
    // The close is requested before the sign-out, which closes the remaining forms itself.
    // SignOutAfterWithdrawal is a free function and uses no member of this window.
    PostClose();
    SignOutAfterWithdrawal();
}
