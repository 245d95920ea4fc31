/*
 * Shows the prompts that offer a program update or a web view runtime, and hands the work to
 * Updater. ShowPrompt replaces an older prompt of the same kind and returns at once; a positive
 * button later calls StartUpdate, which picks the mode and the address. Once Updater has started,
 * the host is asked to end the program from the event loop. TUpgradeWindows is such a host and
 * ends the program through the main window's hook.
 */
#include "untUpgrade.h"

#include "VqButton.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untMainHandler.h"
#include "untProductInfo.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untUpdaterLaunch.h"
#include "untUpgradeHistory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

// These pointers do not own the prompts and turn null when a prompt is destroyed, so the getters
// below can return null.
QPointer<TfmUpgrade> GUpgrade;
QPointer<TfmUpgradeWebView2> GUpgradeWebView2;

bool OnlyCloses(int modalResult)
{
    return modalResult == mrNo || modalResult == mrCancel || modalResult == mrAbort;
}

template <typename TPrompt>
TPrompt* ShowPrompt(QPointer<TPrompt>& global, const QString& title, const QString& text,
                    const QStringList& buttonNames, QWidget* owner, TMsgDlgButtons buttons,
                    IUpdaterHost& host)
{
    // The older prompt goes first. Its later destruction leaves the global alone, because that
    // points to the new prompt by then.
    if (global)
        global->close();
    auto* prompt = new TPrompt(owner, host);
    global = prompt;
    prompt->SetTitle(title);
    prompt->SetMessageText(text);
    prompt->SetCustomButtonNames(buttonNames);
    prompt->SetPromptButtons(buttons);
    prompt->show();
    return prompt;
}

} // namespace

TUpdatePrompt::TUpdatePrompt(QWidget* owner, IUpdaterHost& host) : TfmDialog(owner), FHost(host)
{
    // On top of every window, also when it opens behind the program's others.
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void TUpdatePrompt::SetPromptButtons(TMsgDlgButtons buttons)
{
    // The buttons must be set before the loop, which connects to the ones that exist. With Yes and
    // No, only Yes gets StartUpdate.
    SetNoModalButtons(buttons);
    for (TVqButton* button : Buttons()) {
        if (!OnlyCloses(button->ModalResult()))
            connect(button, &TVqButton::OnClick, this, &TUpdatePrompt::StartUpdate);
    }
}

// The program ends only once Updater runs: a failed start would otherwise end
// it without any update.
void TUpdatePrompt::HandOverToUpdater(const QString& mode, const QString& address)
{
    if (!StartUpdater(mode, Properties().Data.Main.NewVersion, address, FHost.UpdaterFolder())) {
        ShowMessageDialog(QStringLiteral("업데이트 프로그램을 실행할 수 없습니다."), DialogButton(mbOK));
        return;
    }
    // The prompt's own click handler is still running.
    QTimer::singleShot(0, qApp, [&host = FHost] { host.EndProgram(); });
}

void TfmUpgrade::StartUpdate()
{
    // The version is read at the click, so it may be set after the prompt is shown.
    HandOverToUpdater(UpdaterMode::MainUp, PatchDownloadUrl(Version()));
}

void TfmUpgradeWebView2::StartUpdate()
{
    HandOverToUpdater(UpdaterMode::WebView2Up, WebViewRuntimeDownloadUrl());
}

TfmUpgrade* ShowUpgradeDialog(const QString& title, const QString& text, const QStringList& buttonNames,
                              QWidget* owner, TMsgDlgButtons buttons, IUpdaterHost& host)
{
    return ShowPrompt(GUpgrade, title, text, buttonNames, owner, buttons, host);
}

TfmUpgradeWebView2* ShowWebView2Dialog(const QString& title, const QString& text,
                                       const QStringList& buttonNames, QWidget* owner, TMsgDlgButtons buttons,
                                       IUpdaterHost& host)
{
    return ShowPrompt(GUpgradeWebView2, title, text, buttonNames, owner, buttons, host);
}

TfmUpgrade* UpgradePrompt()
{
    return GUpgrade;
}

TfmUpgradeWebView2* WebView2Prompt()
{
    return GUpgradeWebView2;
}

TfmUpgradeWebView2* ShowWebView2Prompt(IUpdaterHost& host)
{
    return ShowWebView2Dialog(ProductName(),
                              QStringLiteral("컨텐츠 표시를 위해서\r\n마이크로소프트 Edge WebView2 런타임이 "
                                             "필요합니다.\r\n\r\n설치 하시겠습니까?"),
                              {}, nullptr, DialogButton(mbYes) | DialogButton(mbNo), host);
}

QString WebViewRuntimeDownloadUrl()
{
    return BuiltInFileServer() +
           QStringLiteral(
               "/file/api/down_proc.jsp?type=13&serverfile=MicrosoftEdgeWebView2RuntimeInstallerX86.exe");
}

TUpgradeWindows::TUpgradeWindows(TMainHandler& handler) : FHandler(handler) {}

void TUpgradeWindows::ShowUpgradePrompt(const QString& version)
{
    TfmUpgrade* prompt = ShowUpgradeDialog(
        QString(),
        QStringLiteral("%1의 새로운 버전이 있습니다.\r\n\r\n업그레이드 하시겠습니까?").arg(ProductName()), {},
        nullptr, DialogButton(mbYes) | DialogButton(mbNo), *this);
    // Showing does not wait for an answer, so the version is in place before the event loop can
    // deliver a click.
    prompt->SetVersion(version);
}

// The leading :: is needed: without it the name would find this member and call itself without
// end.
void TUpgradeWindows::ShowUpdateHistory(QWidget* owner)
{
    ::ShowUpdateHistory(owner);
}

void TUpgradeWindows::EndProgram()
{
    // The main window fills this hook when its screens are built and clears it in its destructor;
    // outside that time nothing happens.
    if (FHandler.MainWindowHooks().CloseMainWindow)
        FHandler.MainWindowHooks().CloseMainWindow();
}
