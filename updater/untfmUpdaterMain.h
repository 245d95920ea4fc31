#pragma once

#include "untUpdaterArguments.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QFrame;
class TVqHTTP;

enum TStatus
{
    stInit,
    stDownload,
    stUnextract,
    stInstall,
    stError
};

enum TPatchMode
{
    pmZip,
    pm7z,
    pmPkgExe
};

// Updater's only window: downloads the package named on the command line with
// its detached signature, and once the signature holds, unpacks an archive
// (then writes the version, runs the installation script and restarts the
// main program) or runs an installer and waits for it.
class TfmUpdaterMain : public QWidget
{
    Q_OBJECT

public:
    TfmUpdaterMain(const TUpdaterArguments& arguments, QString programFolder, QWidget* parent = nullptr);
    ~TfmUpdaterMain() override;

    TStatus Status() const { return FStatus; }
    void SetStatus(TStatus value);
    TPatchMode PatchMode() const { return FPatchMode; }
    const QString& PatchFile() const { return FPatchFile; }
    bool FailureAreaShown() const;
    // Ticks once a second; tests may quicken it.
    QTimer& TimerUnPack() { return FTimerUnPack; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void StartDownload();
    void HttpDownloaderProgress(qint64 transSize, qint64 totalSize);
    void HttpDownloaderEnd(bool success);
    void SignatureEnd(bool success);
    void showPercent(int percent);
    void UnpackStep();
    void unpackArchive();
    void runInstaller();
    void InstallerCheck();
    void InstallPatch();
    void failDownload(const QString& reason);
    void failUnpack(const QString& reason);
    void showFailureArea();
    void showMessageAndClose(const QString& text);

    TUpdaterArguments FArguments;
    QString FProgramFolder;
    TStatus FStatus = stInit;
    TPatchMode FPatchMode = pmPkgExe;
    QString FPatchFile;
    QString FUpdaterFile;
    QString FScriptFile;
    qint64 FInstallerPId = 0;
    bool FDownloaded = false;
    int FUnpackTag = 0;
    TVqHTTP* FHttpDownloader = nullptr;
    TVqHTTP* FSignatureDownloader = nullptr;
    QTimer FTimerUnPack;
    QTimer FTimerInstallerCheck;
    QLabel* FLblStatus = nullptr;
    QLabel* FLblPercent = nullptr;
    QFrame* FScProgressMain = nullptr;
    QFrame* FScProgressBar = nullptr;
};
