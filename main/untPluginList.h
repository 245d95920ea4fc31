#pragma once

#include "VqHTTP.h"
#include "untZOLForm.h"

#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWebChannel;
class QWebEngineView;
class TPluginListBridge;

// The plug-in catalogue "플러그인": the catalogue page of the API server in a web
// view. The page asks to install, uninstall and open plug-ins; an EXE plug-in's
// installer is downloaded with its signature, checked and run, and the plug-in
// is registered in plugin.ini once the installer has put its program in place.
class TfmPluginList : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 314;
    static constexpr int ClientHeight = 471;
    static constexpr int InstallCheckMs = 250;

    explicit TfmPluginList(QWidget* owner = nullptr);
    ~TfmPluginList() override;

    // The page's address: the API server's "/pluginlist/plugin.html" unless set before the first show.
    QUrl PageAddress() const;
    void SetPageAddress(const QUrl& address) { FPageAddress = address; }

    void OnPacket(const TZOLPacket& packet) override;
    // One message of the page; what is not understood is ignored.
    void HandleWebMessage(const QString& text);
    // The catalogue as the page gets it, "p_status" "1" for installed plug-ins.
    QJsonObject PageList() const;
    void SetPluginList();

    bool CefLoaded() const { return FCefLoaded; }
    bool PluginListLoaded() const { return FPluginListLoaded; }
    bool Installing() const { return !pnlDownProgress->isHidden(); }
    QWebEngineView* Browser() const { return WVBrowser; }
    TPluginListBridge* Bridge() const { return FBridge; }
    QLabel* ProgressLabel() const { return lblProgress; }
    QPushButton* CancelButton() const { return btnFileUploadCancel; }

    TVqHTTP HttpDownloader;
    TVqHTTP httpPluginDownloader;
    QTimer TimerInstallCheck;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class TDownloadStage
    {
        Installer,
        Signature
    };

    void CreateBrowser();
    void PageLoaded(bool ok);
    void SetLoading(bool on);
    void DownloadInstaller(const QString& pid);
    void DownloadEnded(bool success);
    void StartInstaller();
    void CheckInstaller();
    void CancelInstall();
    void FailInstall(const std::optional<QString>& reason = std::nullopt);
    void RemoveInstallerFiles();
    void RegisterPlugin(const QString& pid);
    void RegistrationDone(const QString& pid);
    void ShowDownloadPanel(const QString& text);

    bool FCefLoaded = false;
    bool FPluginListLoaded = false;
    QUrl FPageAddress;
    QString PluginInstallerPath;
    qint64 PluginInstallerPId = 0;
    TDownloadStage FStage = TDownloadStage::Installer;
    QWidget* pnlDownProgress;
    QLabel* lblProgress;
    QProgressBar* ProgressBarDownload;
    QPushButton* btnFileUploadCancel;
    QVBoxLayout* FPageLayout;
    QWebEngineView* WVBrowser = nullptr;
    QWebChannel* FChannel;
    TPluginListBridge* FBridge;
};

// The one catalogue window beside the main window, made when none is open.
TfmPluginList* ShowPluginList();
