#pragma once

#include "untVqDialog.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TMainHandler;

// Where the update prompts find Updater and how they end the program.
struct TUpgradeHooks
{
    // The folder Updater is started from; the program's own folder when empty.
    QString UpdaterFolder;
    // Ends the program once Updater runs; called from the event loop.
    std::function<void()> EndProgram;
};
TUpgradeHooks& UpgradeHooks();

// A non-modal prompt in the message dialog's look whose positive buttons start
// an update through Updater; No, Cancel and Abort only close it.
class TUpdatePrompt : public TfmDialog
{
    Q_OBJECT

public:
    explicit TUpdatePrompt(QWidget* owner);
    void SetPromptButtons(TMsgDlgButtons buttons);

protected:
    virtual void StartUpdate() = 0;
};

// The prompt the main window opens when the server has a newer build.
class TfmUpgrade : public TUpdatePrompt
{
    Q_OBJECT

public:
    using TUpdatePrompt::TUpdatePrompt;

    // The server's version text; it names the patch file.
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& version) { FVersion = version; }

protected:
    void StartUpdate() override;

private:
    QString FVersion;
};

// The prompt that offers a web-view runtime package through Updater.
class TfmUpgradeWebView2 : public TUpdatePrompt
{
    Q_OBJECT

public:
    using TUpdatePrompt::TUpdatePrompt;

protected:
    void StartUpdate() override;
};

// Each shows a new prompt without waiting, centred on the owner (on the screen
// without one); an older prompt of the same kind closes.
TfmUpgrade* ShowUpgradeDialog(const QString& title, const QString& text, const QStringList& buttonNames,
                              QWidget* owner, TMsgDlgButtons buttons);
TfmUpgradeWebView2* ShowWebView2Dialog(const QString& title, const QString& text,
                                       const QStringList& buttonNames, QWidget* owner,
                                       TMsgDlgButtons buttons);
// The open prompts, while they are open.
TfmUpgrade* UpgradePrompt();
TfmUpgradeWebView2* WebView2Prompt();
// The runtime install offer, for a window whose web view cannot start.
TfmUpgradeWebView2* ShowWebView2Prompt();

// The runtime package's address on the built-in file server.
QString WebViewRuntimeDownloadUrl();
// Start Updater with "MAIN_UP" and the prompt's patch, or with "WEBVIEW2_UP" and
// the runtime package, then end the program. When Updater cannot be started the
// program says so and keeps running.
void StartMainUpdate(const TfmUpgrade& prompt);
void StartWebView2Update();

// Qt WebEngine comes with the program's packages, so the runtime is always
// there: this only keeps the web views' files below the data root.
void StartWebView2Runtime();

// Fills the main window's update services (the prompt, the history after a
// restart by Updater), lets the prompts end the program as its exit does and
// starts the web-view runtime.
void BindUpgradeWindows(TMainHandler& handler, QWidget& mainWindow);
