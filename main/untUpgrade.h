#pragma once

#include "untProgramServices.h"
#include "untVqDialog.h"

#include <QString>
#include <QStringList>

class QWidget;
class TMainHandler;

// Where the update prompts find Updater and how they end the program.
class IUpdaterHost
{
public:
    virtual ~IUpdaterHost() = default;
    // The folder Updater is started from; the program's own folder when empty.
    virtual QString UpdaterFolder() const = 0;
    // Ends the program once Updater runs; called from the event loop.
    virtual void EndProgram() = 0;
};

// A non-modal prompt in the message dialog's look whose positive buttons start
// an update through Updater; No, Cancel and Abort only close it.
class TUpdatePrompt : public TfmDialog
{
    Q_OBJECT

public:
    TUpdatePrompt(QWidget* owner, IUpdaterHost& host);
    void SetPromptButtons(TMsgDlgButtons buttons);

protected:
    virtual void StartUpdate() = 0;
    // Starts Updater with the mode and the package's address, then ends the program.
    void HandOverToUpdater(const QString& mode, const QString& address);

private:
    IUpdaterHost& FHost;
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
                              QWidget* owner, TMsgDlgButtons buttons, IUpdaterHost& host);
TfmUpgradeWebView2* ShowWebView2Dialog(const QString& title, const QString& text,
                                       const QStringList& buttonNames, QWidget* owner, TMsgDlgButtons buttons,
                                       IUpdaterHost& host);
// The open prompts, while they are open.
TfmUpgrade* UpgradePrompt();
TfmUpgradeWebView2* WebView2Prompt();
// The runtime install offer, for a window whose web view cannot start.
TfmUpgradeWebView2* ShowWebView2Prompt(IUpdaterHost& host);

// The runtime package's address on the built-in file server.
QString WebViewRuntimeDownloadUrl();

// The main window's update prompt and history. The prompts start Updater from
// the program's own folder and end the program as its exit does.
class TUpgradeWindows : public IUpdateWindows, public IUpdaterHost
{
public:
    explicit TUpgradeWindows(TMainHandler& handler);

    void ShowUpgradePrompt(const QString& version) override;
    void ShowUpdateHistory(QWidget* owner) override;
    QString UpdaterFolder() const override { return QString(); }
    void EndProgram() override;

private:
    TMainHandler& FHandler;
};
