/*
 * Runs one update from download to restart as a chain of signal and timer callbacks. StartDownload
 * fetches the package, HttpDownloaderEnd asks for its signature, and SignatureEnd starts the
 * unpack timer only when that verifies. UnpackStep then runs an .exe package, which InstallerCheck
 * watches until it ends, or unpacks an archive, after which InstallPatch records the version, runs
 * the script and restarts the main program. FPatchMode picks the branch, FUnpackTag counts the
 * tries, and FDownloaded tells closeEvent whether requests may still be running.
 */
#include "untfmUpdaterMain.h"

#include "VqHTTP.h"
#include "VqScript.h"
#include "VqUtils.h"
#include "untMainProcess.h"
#include "untPackageSignature.h"
#include "untPackageUnpacker.h"
#include "untUiFonts.h"
#include "untUpdaterSettings.h"
#include "untVqLogger.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QUrl>

namespace {

const QString ProductSite = QStringLiteral("https://www.qirra.example");
constexpr int WindowWidth = 500;
constexpr int WindowHeight = 160;
constexpr int FailureWindowHeight = 235;
constexpr int TrackWidth = 460;
// A failed try starts the timer again while the count is at most this, so the eleventh failure is
// the one that ends the tries.
constexpr int UnpackTicks = 10;

QString statusText(TStatus status)
{
    switch (status) {
    case stInit:
        return QStringLiteral("준비 중");
    case stDownload:
        return QStringLiteral("파일 다운로드 중");
    case stUnextract:
        return QStringLiteral("압축 해제 중");
    case stInstall:
        return QStringLiteral("설치 중");
    case stError:
        return QStringLiteral("업데이트 오류");
    }
    return QString();
}

// "YYYMMDHHNNSSZZZ": the day of the month has no leading zero.
QString patchStamp()
{
    // The clock is read once for all parts, so the stamp cannot mix two days around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyyMM")) + QString::number(now.date().day()) +
           now.toString(QStringLiteral("HHmmsszzz"));
}

QPixmap logoPicture()
{
    QPixmap picture(36, 37);
    // A new pixmap's contents are undefined, so it is cleared before the logo is drawn on it.
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(ShippedDataPath(QStringLiteral("skin/default/qirra_logo.svg")));
    QPainter painter(&picture);
    renderer.render(&painter, picture.rect());
    return picture;
}

QLabel* addLabel(QWidget* parent, const QString& text, const QRect& place, const QFont& font,
                 const QString& colour = QStringLiteral("#333333"))
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return label;
}

} // namespace

TfmUpdaterMain::TfmUpdaterMain(const TUpdaterArguments& arguments, QString programFolder, QWidget* parent)
    : QWidget(parent), FArguments(arguments), FProgramFolder(std::move(programFolder)),
      FHttpDownloader(new TVqHTTP(this)), FSignatureDownloader(new TVqHTTP(this))
{
    buildWindow();
    FTimerUnPack.setInterval(1000);
    // Single shot, because one try may take longer than the interval; the next is started only by
    // the code that saw the last one fail.
    FTimerUnPack.setSingleShot(true);
    FTimerInstallerCheck.setInterval(250);
    connect(&FTimerUnPack, &QTimer::timeout, this, &TfmUpdaterMain::UnpackStep);
    connect(&FTimerInstallerCheck, &QTimer::timeout, this, &TfmUpdaterMain::InstallerCheck);
    connect(FHttpDownloader, &TVqHTTP::OnProgress, this, &TfmUpdaterMain::HttpDownloaderProgress);
    connect(FHttpDownloader, &TVqHTTP::OnEnd, this, &TfmUpdaterMain::HttpDownloaderEnd);
    connect(FSignatureDownloader, &TVqHTTP::OnEnd, this, &TfmUpdaterMain::SignatureEnd);
    // The extra authorities have to be known before StartDownload below opens the first TLS
    // connection.
    const QString caFile = ExtraCaFile();
    if (!caFile.isEmpty() && !TrustExtraCaFile(caFile))
        Logger().e(QStringLiteral("Updater: no certificate in %1").arg(caFile));
    SetStatus(stInit);
    StartDownload();
}

TfmUpdaterMain::~TfmUpdaterMain() = default;

void TfmUpdaterMain::buildWindow()
{
    setWindowTitle(QStringLiteral("키라 업데이트 (Ver 1.5)"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TfmUpdaterMain { background: white; }"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFixedSize(WindowWidth, WindowHeight);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));

    auto* logo = new QLabel(this);
    logo->setGeometry(20, 20, 36, 37);
    logo->setPixmap(logoPicture());
    addLabel(this, QStringLiteral("키라 업데이트 중..."), {68, 18, 400, 22}, KoreanFont(15, true));
    addLabel(this, QStringLiteral("잠시만 기다려 주세요."), {68, 40, 400, 20}, KoreanFont(12),
             QStringLiteral("#777777"));
    FLblStatus = addLabel(this, QStringLiteral("파일 다운로드 중"), {20, 92, 360, 20}, KoreanFont(12));
    FLblPercent = addLabel(this, QStringLiteral("0%"), {380, 92, 100, 20}, KoreanFont(12));
    FLblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FScProgressMain = new QFrame(this);
    FScProgressMain->setGeometry(20, 118, TrackWidth, 6);
    FScProgressMain->setStyleSheet(QStringLiteral("background: #D9D9D9; border: none;"));
    // The bar is a child of the track, so its width counts from the track's left edge and
    // showPercent only has to resize it.
    FScProgressBar = new QFrame(FScProgressMain);
    FScProgressBar->setGeometry(0, 0, 0, 6);
    FScProgressBar->setStyleSheet(QStringLiteral("background: #188FCC; border: none;"));

    // This label and the two below it lie under the normal window height of 160 and come into view
    // when showFailureArea raises it to 235.
    addLabel(this, QStringLiteral("업데이트가 실패하였습니다."), {20, 165, 460, 20}, KoreanFont(13, true),
             QStringLiteral("#BC0000"));
    addLabel(this, QStringLiteral("다운로드 링크에서 새로운 버전을 설치할 수 있습니다."), {20, 187, 460, 18},
             KoreanFont(12));
    QLabel* link = addLabel(
        this,
        QStringLiteral("<a href=\"%1/pkg/QirraSetup.exe\">키라 다운로드 링크 (%1)</a>").arg(ProductSite),
        {20, 207, 460, 18}, KoreanFont(12));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this,
            [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); });
}

void TfmUpdaterMain::SetStatus(TStatus value)
{
    if (value == FStatus)
        return;
    FStatus = value;
    FLblStatus->setText(statusText(value));
    // A new download starts the bar at zero again, also when an .exe follows a .7z that would not
    // unpack. The later states keep what is shown until the next percent arrives.
    if (value == stInit || value == stDownload)
        showPercent(0);
}

bool TfmUpdaterMain::FailureAreaShown() const
{
    // The height is the only record of the failure view; there is no separate flag to keep in
    // step.
    return height() >= FailureWindowHeight;
}

void TfmUpdaterMain::StartDownload()
{
    const QString& url = FArguments.PatchUrl;
    static const QList<std::pair<QString, TPatchMode>> kinds{
        {QStringLiteral(".7z"), pm7z}, {QStringLiteral(".zip"), pmZip}, {QStringLiteral(".exe"), pmPkgExe}};
    for (const auto& [extension, mode] : kinds) {
        // The match is case-sensitive and needs the ending at the very end of the address: ".ZIP"
        // or a query after the name leaves FPatchFile without a name, which is refused below.
        if (url.endsWith(extension)) {
            FPatchMode = mode;
            FPatchFile = QDir(FProgramFolder).filePath(QStringLiteral("patch_") + patchStamp() + extension);
            break;
        }
    }
    FUpdaterFile = QDir(FProgramFolder).filePath(UpdaterNewExeName);
    FScriptFile = QDir(FProgramFolder).filePath(QStringLiteral("script.dat"));
    // Leftovers must go first: InstallPatch and RestartAfterInstall act on the mere presence of
    // script.dat and Updater_New and would take old ones for part of this package.
    for (const QString& stale : {FPatchFile, FUpdaterFile, FScriptFile}) {
        if (!stale.isEmpty())
            QFile::remove(stale);
    }
    FDownloaded = false;
    // Packages are only taken from a verified TLS server, and only with a known ending.
    if (FPatchFile.isEmpty() || !url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        // Queued, because the constructor also calls this method: the failure is shown from the
        // event loop and not from a half-built window.
        QMetaObject::invokeMethod(
            this, [this] { failDownload(QStringLiteral("no https address of a .7z, .zip or .exe package")); },
            Qt::QueuedConnection);
        return;
    }
    FHttpDownloader->BufferClear();
    FHttpDownloader->SetMethod(QStringLiteral("GET"));
    FHttpDownloader->SetAutoHTTPEncode(true);
    FHttpDownloader->SetBlockMode(false);
    FHttpDownloader->SetTimeOut(10000);
    FHttpDownloader->SetDownFileMode(true);
    FHttpDownloader->SetDownFileName(FPatchFile);
    FHttpDownloader->SetURL(url);
    FHttpDownloader->RequestHTTPData();
}

void TfmUpdaterMain::HttpDownloaderProgress(qint64 transSize, qint64 totalSize)
{
    // An unknown total leaves the bar alone and keeps the division from zero. With 3 of 8 bytes
    // the 37.5 is rounded to 38.
    if (totalSize > 0)
        showPercent(qRound(double(transSize) / double(totalSize) * 100.0));
}

void TfmUpdaterMain::showPercent(int percent)
{
    // The percent is scaled to the 460 pixels of the track: 25 gives a bar of 115.
    FScProgressBar->resize(int(percent / 100.0 * TrackWidth), FScProgressBar->height());
    FLblPercent->setText(QString::number(percent) + u'%');
}

void TfmUpdaterMain::HttpDownloaderEnd(bool success)
{
    if (!success) {
        failDownload(QStringLiteral("download of %1 failed (%2)")
                         .arg(FArguments.PatchUrl, FHttpDownloader->StatusCode()));
        return;
    }
    // The signature is asked for only when the package has arrived, at the package's own address
    // with ".sig" added. SignatureEnd goes on from there.
    FSignatureDownloader->BufferClear();
    FSignatureDownloader->SetMethod(QStringLiteral("GET"));
    FSignatureDownloader->SetTimeOut(10000);
    FSignatureDownloader->SetURL(FArguments.PatchUrl + QStringLiteral(".sig"));
    FSignatureDownloader->RequestHTTPData();
}

void TfmUpdaterMain::SignatureEnd(bool success)
{
    // This text serves when the request itself failed, as the check is then skipped; otherwise
    // VerifyPackageFile is handed the string for its own reason.
    QString reason = QStringLiteral("no signature at %1.sig").arg(FArguments.PatchUrl);
    if (!success ||
        !VerifyPackageFile(FPatchFile, FSignatureDownloader->ReturnStr(), PackagePublicKey(), &reason)) {
        // A refused package is deleted at once, before the failure is shown, so that it does not
        // lie in the program folder while the window stays open.
        QFile::remove(FPatchFile);
        failDownload(QStringLiteral("package %1 refused: %2").arg(FArguments.PatchUrl, reason));
        return;
    }
    // Both requests have ended here, so closeEvent no longer needs to stop them.
    FDownloaded = true;
    SetStatus(FPatchMode == pmPkgExe ? stInstall : stUnextract);
    FTimerUnPack.start();
}

void TfmUpdaterMain::UnpackStep()
{
    ++FUnpackTag;
    // Only archives show the count. The main program is killed at the ninth tick, which is reached
    // after eight failed tries, so one that ends by itself has that long to do so.
    if (FPatchMode != pmPkgExe && FUnpackTag <= UnpackTicks) {
        FLblStatus->setText(QStringLiteral("압축 해제 중(%1/%2)").arg(FUnpackTag).arg(UnpackTicks));
        // The main program was asked to end; by now it should have.
        if (FUnpackTag == 9 && FArguments.MainProcessID > 0)
            KillMainProcess(FArguments.MainProcessID, QDir(FProgramFolder).filePath(FArguments.MainExeName));
    }
    // Lets the new status text be painted before the work below holds up the window.
    QCoreApplication::processEvents();
    if (FPatchMode == pmPkgExe)
        runInstaller();
    else
        unpackArchive();
}

void TfmUpdaterMain::unpackArchive()
{
    QString reason;
    // Unpacking runs in the window's own thread, so events are handled between percents to keep
    // the bar moving. User input is left out and waits until the unpacking is over.
    const auto progress = [this](int percent) {
        showPercent(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (UnpackPackage(FPatchFile, FProgramFolder, progress, &reason)) {
        InstallPatch();
        return;
    }
    Logger().e(QStringLiteral("Updater: unpacking failed at tick %1: %2").arg(FUnpackTag).arg(reason));
    // The try is repeated a second later, which gives a passing cause time to go away.
    if (FUnpackTag <= UnpackTicks) {
        FTimerUnPack.start();
    } else if (FPatchMode == pm7z) {
        // The same release as an installer package.
        SetStatus(stDownload);
        // Has to happen before StartDownload, which puts the new package's name into FPatchFile
        // and so loses the old one.
        QFile::remove(FPatchFile);
        FArguments.PatchUrl.replace(FArguments.PatchUrl.indexOf(QStringLiteral(".7z")), 3,
                                    QStringLiteral(".exe"));
        // The replacement goes through the same download and signature check as the first package,
        // with its count starting afresh.
        FUnpackTag = 0;
        StartDownload();
    } else {
        failUnpack(reason);
    }
}

void TfmUpdaterMain::runInstaller()
{
    SetStatus(stInstall);
    // A downloaded file is not executable; the owner gets that right here, and group and others
    // get none.
    QFile::setPermissions(FPatchFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The runtime's installer shows its own window; the others run silently.
    const QString parameters =
        FArguments.Mode == TUpdaterMode::WebView2Up ? QString() : QStringLiteral("/verysilent");
    qint64 processId = 0;
    // A result other than zero is the error. On success processId holds the process that
    // InstallerCheck asks about four times a second.
    if (const int error = StartProcessQuoted(FPatchFile, parameters, processId)) {
        Logger().e(
            QStringLiteral("Updater: installer %1 could not be started (%2)").arg(FPatchFile).arg(error));
        close();
        return;
    }
    FInstallerPId = processId;
    FTimerInstallerCheck.start();
}

void TfmUpdaterMain::InstallerCheck()
{
    // An id of 0 counts as ended, since there is no process to wait for.
    if (FInstallerPId != 0 && ProcessExists(FInstallerPId))
        return;
    FTimerInstallerCheck.stop();
    // Only the runtime's update starts the main program from here, passing on the mode word and
    // the program's own file name. The installer's exit code plays no part.
    if (FArguments.Mode == TUpdaterMode::WebView2Up)
        StartInProgramFolder(FProgramFolder, FArguments.MainExeName,
                             {QStringLiteral("WEBVIEW2_UP"), FArguments.MainExeName});
    close();
}

void TfmUpdaterMain::InstallPatch()
{
    // A version that cannot be written is only logged: the new files are already in place, so the
    // installation is carried through.
    if (!WriteInstalledVersion(FArguments.PatchVersion))
        Logger().e(
            QStringLiteral("Updater: the version could not be written to %1").arg(UpdaterSettingsFile()));
    // The script runs before the restart, so the main program starts on the finished installation.
    if (QFile::exists(FScriptFile))
        TVqScript(FProgramFolder).RunScriptFile(FScriptFile);
    RestartAfterInstall(FProgramFolder, FArguments.MainExeName);
    QFile::remove(FPatchFile);
    QFile::remove(FScriptFile);
    close();
}

void TfmUpdaterMain::failDownload(const QString& reason)
{
    Logger().e(QStringLiteral("Updater: ") + reason);
    // For the main program's update the window stays open and offers the download link; the other
    // modes show a message, and the window closes with it.
    if (FArguments.Mode == TUpdaterMode::MainUp)
        showFailureArea();
    else
        showMessageAndClose(
            QStringLiteral("파일을 다운로드 할 수 없습니다.\r\n잠시 후 다시 시도해 주십시오."));
}

void TfmUpdaterMain::failUnpack(const QString& reason)
{
    Logger().e(QStringLiteral("Updater: giving up unpacking: ") + reason);
    // The same split as in failDownload, so a main program update that cannot be unpacked also
    // leaves the user with the link.
    if (FArguments.Mode == TUpdaterMode::MainUp)
        showFailureArea();
    else
        showMessageAndClose(
            QStringLiteral("파일을 압축해제할 수 없습니다.\r\n잠시 후 다시 시도해 주십시오."));
}

void TfmUpdaterMain::showFailureArea()
{
    // The window's size is fixed, so it grows only by being given a new fixed size;
    // FailureAreaShown goes by this height.
    setFixedSize(WindowWidth, FailureWindowHeight);
    SetStatus(stError);
}

void TfmUpdaterMain::showMessageAndClose(const QString& text)
{
    // open() returns at once, so the box lives on the heap and deletes itself when closed. Its
    // finished signal then closes the window.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, &QWidget::close);
    box->open();
}

void TfmUpdaterMain::closeEvent(QCloseEvent* event)
{
    // The timers stop first, so no unpack try or installer check starts from a closed window.
    FTimerUnPack.stop();
    FTimerInstallerCheck.stop();
    // A request that may still run is stopped before its file is removed below.
    if (!FDownloaded) {
        FHttpDownloader->Stop();
        FSignatureDownloader->Stop();
    }
    // Covers the ways out that leave the package on disk, such as an installer that has ended or
    // could not be started.
    if (!FPatchFile.isEmpty())
        QFile::remove(FPatchFile);
    event->accept();
}
