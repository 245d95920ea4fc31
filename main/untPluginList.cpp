/*
 * Shows the catalogue page in a dialog and carries out what the page asks for. A loaded page
 * triggers a request to the server; OnPacket fills the catalogue from the answer and SetPluginList
 * passes it to the page. An EXE install runs through DownloadInstaller, DownloadEnded once per
 * file, StartInstaller and the timer's CheckInstaller, then RegisterPlugin and RegistrationDone;
 * other types start at RegisterPlugin. Between these steps the plug-in id travels as the
 * downloader's tag, and PluginInstallerPath, PluginInstallerPId and FStage hold the state of the
 * single install in progress.
 */
#include "untPluginList.h"

#include "VqList.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untMainHandler.h"
#include "untPluginLauncher.h"
#include "untPluginListBridge.h"
#include "untPluginLists.h"
#include "untPluginToast.h"
#include "untTrustedWebPage.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineView>

#include <exception>

namespace {

constexpr int FixedWidth = 320;
constexpr int MinHeight = 300;
constexpr int MaxHeight = 600;
constexpr int DownloadTimeoutMs = 10000;
const QString CannotInstall = QStringLiteral("플러그인을 설치할 수 없습니다.");

// The members the page shows, in this order.
const char* const PageMembers[] = {"pid",        "p_name",  "p_ver",     "p_type",  "p_data",
                                   "p_icon_url", "p_maker", "p_comment", "p_status"};

// The page shows line breaks, and backslash-n written for them, as "<br>".
QString pageText(const QString& value)
{
    return EscapeLineBreaks(value).replace(QStringLiteral("\\n"), QStringLiteral("<br>"));
}

QString installerFolder()
{
    const QString folder = GetDataRoot() + QStringLiteral("/temp");
    MakePrivateFolder(folder);
    return folder;
}

void prepareDownload(TVqHTTP& http, const QString& address, const QString& file)
{
    // One object serves several requests in turn, so each setting is made afresh. The caller adds
    // the tag and starts the request.
    http.BufferClear();
    http.SetAutoHTTPEncode(true);
    http.SetTimeOut(DownloadTimeoutMs);
    http.SetMethod(QStringLiteral("GET"));
    http.SetDownFileMode(true);
    http.SetDownFileName(file);
    http.SetURL(address);
}

} // namespace

TfmPluginList::TfmPluginList(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog), FChannel(new QWebChannel(this)),
      FBridge(new TPluginListBridge(this))
{
    setObjectName(QStringLiteral("TfmPluginList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("플러그인"));
    LoadSkin(QStringLiteral("skin\\default\\dark.skin"));
    FPageLayout = new QVBoxLayout(ClientArea());
    FPageLayout->setContentsMargins(0, 0, 0, 0);
    // The minimum size is held only while adjustSize runs, so the layout opens at 314 by 471;
    // afterwards the width is fixed and the height can move between 300 and 600.
    ClientArea()->setMinimumSize(ClientWidth, ClientHeight);
    adjustSize();
    ClientArea()->setMinimumSize(0, 0);
    setFixedWidth(FixedWidth);
    setMinimumHeight(MinHeight);
    setMaximumHeight(MaxHeight);

    pnlDownProgress = new QWidget(ClientArea());
    pnlDownProgress->setObjectName(QStringLiteral("pnlDownProgress"));
    pnlDownProgress->setAutoFillBackground(true);
    lblProgress = new QLabel(pnlDownProgress);
    lblProgress->setAlignment(Qt::AlignCenter);
    ProgressBarDownload = new QProgressBar(pnlDownProgress);
    ProgressBarDownload->setRange(0, 100);
    btnFileUploadCancel = new QPushButton(QStringLiteral("취소"), pnlDownProgress);
    btnFileUploadCancel->setObjectName(QStringLiteral("btnFileUploadCancel"));
    auto* panel = new QVBoxLayout(pnlDownProgress);
    panel->addWidget(lblProgress);
    panel->addWidget(ProgressBarDownload);
    panel->addWidget(btnFileUploadCancel, 0, Qt::AlignCenter);
    pnlDownProgress->setFixedWidth(ClientWidth - 40);
    pnlDownProgress->adjustSize();
    // Installing() is read from this panel's hidden state, so showing and hiding it also marks the
    // start and end of an install.
    pnlDownProgress->hide();

    FChannel->registerObject(QStringLiteral("qirra"), FBridge);
    // Queued, so the page's call returns before a download starts or a dialog opens.
    connect(FBridge, &TPluginListBridge::MessagePosted, this, &TfmPluginList::HandleWebMessage,
            Qt::QueuedConnection);
    // With an unknown total the bar stays where it is; 512 of 2048 bytes sets it to 25.
    connect(&httpPluginDownloader, &TVqHTTP::OnProgress, this, [this](qint64 received, qint64 total) {
        if (total > 0)
            ProgressBarDownload->setValue(int(qRound(100.0 * double(received) / double(total))));
    });
    connect(&httpPluginDownloader, &TVqHTTP::OnEnd, this, &TfmPluginList::DownloadEnded);
    // The outcome of the icon download is not looked at: the plug-in is already registered by
    // then.
    connect(&HttpDownloader, &TVqHTTP::OnEnd, this, [this] { RegistrationDone(HttpDownloader.TagStr()); });
    TimerInstallCheck.setInterval(InstallCheckMs);
    connect(&TimerInstallCheck, &QTimer::timeout, this, &TfmPluginList::CheckInstaller);
    connect(btnFileUploadCancel, &QPushButton::clicked, this, &TfmPluginList::CancelInstall);

    if (InstalledPlugins().Count() == 0)
        LoadInstalledPlugins();
}

TfmPluginList::~TfmPluginList()
{
    // Stopped before the members are destroyed, so that no tick or download goes on into a window
    // being torn down.
    TimerInstallCheck.stop();
    httpPluginDownloader.Stop();
    HttpDownloader.Stop();
}

QUrl TfmPluginList::PageAddress() const
{
    if (!FPageAddress.isEmpty())
        return FPageAddress;
    return QUrl(AddressConfig().ApiAddress(QStringLiteral("/pluginlist/plugin.html")));
}

void TfmPluginList::showEvent(QShowEvent* event)
{
    TZOLForm::showEvent(event);
    CreateBrowser();
}

// Qt WebEngine is a package dependency, so there is no runtime to wait for or install.
void TfmPluginList::CreateBrowser()
{
    if (WVBrowser)
        return;
    WVBrowser = NewTrustedWebView(ClientArea(), FChannel, PageAddress());
    WVBrowser->setObjectName(QStringLiteral("WVBrowser"));
    FPageLayout->addWidget(WVBrowser);
    // The new view would otherwise lie over the panel, which is an older child of the same client
    // area.
    pnlDownProgress->raise();
    connect(WVBrowser, &QWebEngineView::loadFinished, this, &TfmPluginList::PageLoaded);
    WVBrowser->setUrl(PageAddress());
}

void TfmPluginList::PageLoaded(bool ok)
{
    const QUrl shown = WVBrowser->url();
    if (!ok || shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank")))
        return;
    // Each good load, a reload included, asks the server for the list again, and the answer comes
    // back through OnPacket. Without a main handler nothing is asked.
    FCefLoaded = true;
    if (TMainHandler* handler = MainHandler()) {
        try {
            handler->Messenger().SendCommand(PTG_IMS_SERVICE, PTC_IMS_SERVICE_PLUGIN_LIST, QByteArray("{}"));
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("plug-in list request"), error);
        }
    }
}

void TfmPluginList::OnPacket(const TZOLPacket& packet)
{
    TZOLForm::OnPacket(packet);
    if (packet.PTC() != PTC_IMS_SERVICE_PLUGIN_LIST || packet.Json().GetString("result") != u"success")
        return;
    LoadServerPluginList(packet);
    FPluginListLoaded = true;
    UpdatePluginIni();
    // An answer that comes before the page is ready only fills the catalogue; PageLoaded then asks
    // again, and that answer reaches the page.
    if (FCefLoaded)
        SetPluginList();
}

void TfmPluginList::HandleWebMessage(const QString& text)
{
    const auto message = ParseJsonText(text);
    if (!message->HasTree() || !message->JSON()->IsObject())
        return;
    const QString event = message->GetString("event");
    const QString pid = message->GetString("data");
    if (event == u"plugin_open") {
        RunPlugin(this, pid);
    } else if (event == u"plugin_install") {
        const TVqStringItem* record = PluginCatalogue().GetItem(pid);
        // A request is dropped while the download panel is up, since the installer path, process
        // id and stage exist once per window.
        if (!record || Installing())
            return;
        if (IsPluginType(*record, QStringLiteral("EXE")))
            DownloadInstaller(pid);
        else
            RegisterPlugin(pid);
    } else if (event == u"plugin_uninstall") {
        if (UninstallPlugin(this, pid))
            SetPluginList();
    }
    // "plugin_update" is accepted without action.
}

QJsonObject TfmPluginList::PageList() const
{
    QJsonArray list;
    TVqStringList& catalogue = PluginCatalogue();
    for (int i = 0; i < catalogue.Count(); ++i) {
        TVqStringItem* record = catalogue.GetData(i);
        // Worked out anew on each call and stored in the shared catalogue record, replacing any
        // status the server sent.
        record->SetValues(QStringLiteral("p_status"), InstalledPlugins().GetItem(record->Key())
                                                          ? QStringLiteral("1")
                                                          : QStringLiteral("0"));
        QJsonObject entry;
        for (const char* member : PageMembers)
            entry.insert(QLatin1String(member), pageText(record->GetValues(QString::fromLatin1(member))));
        list.append(entry);
    }
    return {{QStringLiteral("list"), list}};
}

void TfmPluginList::SetPluginList()
{
    Q_EMIT FBridge->setList(PageList());
}

void TfmPluginList::SetLoading(bool on)
{
    Q_EMIT FBridge->setLoading(on ? 1 : 0);
}

void TfmPluginList::ShowDownloadPanel(const QString& text)
{
    lblProgress->setText(text);
    // The panel is in no layout, so it is centred by hand: 274 wide in a client area of 314, it
    // starts at 20.
    pnlDownProgress->move((ClientArea()->width() - pnlDownProgress->width()) / 2,
                          (ClientArea()->height() - pnlDownProgress->height()) / 2);
    pnlDownProgress->show();
    pnlDownProgress->raise();
}

// The installer's name comes from the id, never from the server's text.
void TfmPluginList::DownloadInstaller(const QString& pid)
{
    const TVqStringItem* record = PluginCatalogue().GetItem(pid);
    const QString installer = record->GetValues(u"p_install_data").trimmed();
    SetLoading(true);
    // Zero tells CancelInstall that there is no process to end while the download still runs.
    PluginInstallerPId = 0;
    if (installer.isEmpty()) {
        FailInstall();
        return;
    }
    // The time in milliseconds keeps the names of repeated attempts apart. The id passed
    // IsValidPluginId when the catalogue was filled, so it adds no slash to the path.
    PluginInstallerPath =
        installerFolder() + QStringLiteral("/%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(pid);
    FStage = TDownloadStage::Installer;
    prepareDownload(httpPluginDownloader, PluginDownloadAddress(installer), PluginInstallerPath);
    httpPluginDownloader.SetTagStr(pid);
    ProgressBarDownload->setValue(0);
    ShowDownloadPanel(QStringLiteral("플러그인을 다운로드 중 입니다."));
    httpPluginDownloader.RequestHTTPData();
}

void TfmPluginList::DownloadEnded(bool success)
{
    if (!success) {
        FailInstall();
        return;
    }
    // OnEnd fires for both files, and FStage tells them apart: after the installer the signature
    // is fetched, after the signature the installer is started.
    if (FStage == TDownloadStage::Signature) {
        StartInstaller();
        return;
    }
    // Looked up again because OnPacket may have refilled the catalogue during the download.
    const TVqStringItem* record = PluginCatalogue().GetItem(httpPluginDownloader.TagStr());
    if (!record) {
        FailInstall();
        return;
    }
    FStage = TDownloadStage::Signature;
    // Kept aside and set again below, since prepareDownload resets the downloader and the next
    // step finds the plug-in only by this tag.
    const QString pid = httpPluginDownloader.TagStr();
    prepareDownload(httpPluginDownloader,
                    PluginSignatureAddress(record->GetValues(u"p_install_data").trimmed()),
                    PluginInstallerPath + QStringLiteral(".sig"));
    httpPluginDownloader.SetTagStr(pid);
    httpPluginDownloader.RequestHTTPData();
}

void TfmPluginList::StartInstaller()
{
    const TVqStringItem* record = PluginCatalogue().GetItem(httpPluginDownloader.TagStr());
    if (!record) {
        FailInstall();
        return;
    }
    lblProgress->setText(QStringLiteral("플러그인을 설치하는 중 입니다."));
    // A newly downloaded file is normally not executable, so the start below would fail without
    // this.
    QFile::setPermissions(PluginInstallerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Split without a shell, but quotes still group: /S "/D=my dir" gives two arguments, /S and
    // /D=my dir.
    const QStringList arguments = QProcess::splitCommand(GetPluginExtraValue(record->Key(), "install_param"));
    const TPluginStart start = StartSignedProgram(PluginInstallerPath, arguments);
    // Covers both failures: a refused signature brings a reason to show, a program that did not
    // start brings none.
    if (start.ProcessId == 0) {
        FailInstall(start.Refusal);
        return;
    }
    PluginInstallerPId = start.ProcessId;
    TimerInstallCheck.start();
}

void TfmPluginList::CheckInstaller()
{
    // The timer calls this every 250 ms until the installer's process is gone. It was started
    // detached, so there is no exit code, and success is judged below by whether the plug-in's
    // program file now exists.
    if (ProcessExists(PluginInstallerPId))
        return;
    TimerInstallCheck.stop();
    PluginInstallerPId = 0;
    SetLoading(false);
    pnlDownProgress->hide();
    RemoveInstallerFiles();
    const QString pid = httpPluginDownloader.TagStr();
    const TVqStringItem* record = PluginCatalogue().GetItem(pid);
    // A record no longer in the catalogue, a path outside the plug-in's folder and a missing file
    // all end in the same toast.
    const std::optional<QString> program =
        record ? ResolvePluginPath(pid, record->GetValues(u"p_data")) : std::nullopt;
    if (program && QFileInfo(*program).isFile())
        RegisterPlugin(pid);
    else
        ShowPluginToast(this, CannotInstall);
}

void TfmPluginList::CancelInstall()
{
    // The timer stops first, so that no later tick takes the ended installer for a finished one.
    TimerInstallCheck.stop();
    pnlDownProgress->hide();
    httpPluginDownloader.Stop();
    SetLoading(false);
    if (PluginInstallerPId > 0)
        KillProcessTree(PluginInstallerPId);
    PluginInstallerPId = 0;
    RemoveInstallerFiles();
}

void TfmPluginList::FailInstall(const std::optional<QString>& reason)
{
    SetLoading(false);
    pnlDownProgress->hide();
    RemoveInstallerFiles();
    ShowPluginToast(this, reason && !reason->isEmpty() ? CannotInstall + QStringLiteral("\r\n") + *reason
                                                       : CannotInstall);
}

void TfmPluginList::RemoveInstallerFiles()
{
    // Without this test an empty path would make the second removal aim at a file called ".sig" in
    // the current folder. The path is cleared at the end, so a repeated call does nothing.
    if (PluginInstallerPath.isEmpty())
        return;
    QFile::remove(PluginInstallerPath);
    QFile::remove(PluginInstallerPath + QStringLiteral(".sig"));
    PluginInstallerPath.clear();
}

void TfmPluginList::RegisterPlugin(const QString& pid)
{
    TVqStringItem* record = PluginCatalogue().GetItem(pid);
    if (!record)
        return;
    SetLoading(true);
    WritePluginSection(*record);
    // Reloaded at once so that FindPlugin and the page's status see the new section; record points
    // into the catalogue and is not touched by this.
    LoadInstalledPlugins();
    record->SetValues(QStringLiteral("p_status"), QStringLiteral("1"));
    const QString icon = record->GetValues(u"p_menu_icon_url").trimmed();
    // Without an icon there is no download to wait for, so the last step is called directly.
    if (icon.isEmpty()) {
        RegistrationDone(pid);
        return;
    }
    MakePrivateFolder(PluginFolder(pid));
    prepareDownload(HttpDownloader, PluginDownloadAddress(icon), PluginIconPath(pid));
    HttpDownloader.SetTagStr(pid);
    HttpDownloader.RequestHTTPData();
}

void TfmPluginList::RegistrationDone(const QString& pid)
{
    SetPluginList();
    RebuildPluginButtons();
    const TVqStringItem* record = FindPlugin(pid);
    ShowPluginToast(this,
                    record ? QStringLiteral("%1 플러그인을 설치하였습니다.").arg(record->GetValues(u"p_name"))
                           : QStringLiteral("플러그인을 설치하였습니다."));
    SetLoading(false);
    // The main window is the owner here, while a plug-in opened from the page gets this window.
    if (record && GetPluginExtraValue(pid, "install_after_run") == u"1")
        RunPlugin(MainForm(), pid);
}

TfmPluginList* ShowPluginList()
{
    // WA_DeleteOnClose deletes the window when it is closed, which sets this pointer to null, so
    // the next call makes a new one.
    static QPointer<TfmPluginList> window;
    QWidget* main = MainForm();
    if (!window) {
        window = new TfmPluginList(main);
        if (main)
            window->ShowOwner(main, fdLeft);
        else
            window->Show();
    }
    window->BringToFront();
    return window;
}
