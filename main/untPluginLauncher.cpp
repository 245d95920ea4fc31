/*
 * Starts, stops and removes plug-ins, and builds the addresses their files are fetched from.
 * RunPlugin picks by type: a URL plug-in goes to OpenPlugin, an EXE one through ResolvePluginPath
 * and StartSignedProgram, or to the updater when its program file is missing. runProgram notes the
 * process id and program path in RunningPlugins, and ClosePlugin reads that note to decide what it
 * may end. UninstallPlugin closes the plug-in first, then erases its section and does the clean-up
 * named in its extra data.
 */
#include "untPluginLauncher.h"

#include "VqList.h"
#include "untAddressConfig.h"
#include "untPluginBrowser.h"
#include "untPluginHandShake.h"
#include "untPluginLists.h"
#include "untPluginSignature.h"
#include "untPluginToast.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untUpdaterLaunch.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLForm.h"
#include "untZOLMain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>

namespace {

const QString CannotRun = QStringLiteral("플러그인을 실행 할 수 없습니다.");
const QString OutsideFolder = QStringLiteral("플러그인 폴더 밖의 경로입니다.");

void tellCannotRun(QWidget* owner, const std::optional<QString>& reason = std::nullopt)
{
    ShowPluginToast(owner, reason ? CannotRun + QStringLiteral("\r\n") + *reason : CannotRun);
}

QString mainWindowId()
{
    QWidget* main = MainForm();
    return QString::number(main ? main->winId() : 0);
}

// Ends the process only while it still runs the program this run started.
void endProgram(qint64 processId, const QString& program)
{
    // kill treats 0 and negative numbers as process groups, and a failed start is recorded as 0,
    // so neither may get through.
    if (processId <= 0 || program.isEmpty())
        return;
    // The /proc link names the program the process runs now. If the number has since passed to
    // another program, the two resolved paths differ and nothing is signalled; a process that is
    // gone gives an empty path.
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).canonicalFilePath();
    if (running.isEmpty() || running != QFileInfo(program).canonicalFilePath())
        return;
    ::kill(static_cast<pid_t>(processId), SIGTERM);
}

void installThroughUpdater(QWidget* owner, const QString& pid)
{
    QString installer = FindPlugin(pid)->GetValues(u"p_install_data");
    // An installed record normally lacks p_install_data, since WritePluginSection does not write
    // that key, so the catalogue entry is asked next.
    if (installer.isEmpty() && PluginCatalogue().GetItem(pid))
        installer = PluginCatalogue().GetItem(pid)->GetValues(u"p_install_data");
    if (installer.trimmed().isEmpty()) {
        tellCannotRun(owner);
        return;
    }
    StartUpdater(UpdaterMode::PluginUp, Properties().Data.Main.NewVersion, PluginDownloadAddress(installer));
}

void runProgram(QWidget* owner, const QString& pid)
{
    // RunPlugin has already found the record, so FindPlugin's result is used unchecked here.
    const std::optional<QString> program = ResolvePluginPath(pid, FindPlugin(pid)->GetValues(u"p_data"));
    if (!program) {
        tellCannotRun(owner, OutsideFolder);
        return;
    }
    if (!QFileInfo(*program).isFile()) {
        installThroughUpdater(owner, pid);
        return;
    }
    const TPluginStart start = StartSignedProgram(*program, {mainWindowId()}, pid);
    TVqStringItem* running = RunningPlugins().GetItem(pid);
    if (!running)
        running = &RunningPlugins().Add(pid);
    // Written even when nothing started: the id is then 0, which endProgram ignores, and it
    // replaces the id of an earlier run.
    running->SetValues(QStringLiteral("processId"), QString::number(start.ProcessId));
    running->SetValues(QStringLiteral("program"), *program);
    // A program that would not start is only logged; a refused one is told.
    if (start.Refusal)
        tellCannotRun(owner, start.Refusal);
}

void runUninstaller(const QString& pid, const QString& uninstaller)
{
    if (uninstaller.trimmed().isEmpty())
        return;
    const std::optional<QString> program = ResolvePluginPath(pid, uninstaller);
    if (!program) {
        Logger().e(QStringLiteral("uninstaller outside the plug-in folder: ") + pid);
        return;
    }
    StartSignedProgram(*program, {QStringLiteral("/silent")}, pid);
}

void deleteLeftover(const QString& pid, const QString& leftover)
{
    if (leftover.trimmed().isEmpty())
        return;
    const std::optional<QString> file = ResolvePluginPath(pid, leftover);
    if (!file)
        Logger().e(QStringLiteral("file to delete outside the plug-in folder: ") + pid);
    else if (QFileInfo(*file).isFile())
        QFile::remove(*file);
}

} // namespace

QString PluginDownloadAddress(const QString& fileOrAddress)
{
    if (fileOrAddress.startsWith(QStringLiteral("http")))
        return fileOrAddress;
    QUrl address(AddressConfig().FileDownloadUrl());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("17"));
    query.addQueryItem(QStringLiteral("d"), QStringLiteral("plugin"));
    // Encoded here because a raw & would end the value: "a&b.exe" is sent as "a%26b.exe".
    query.addQueryItem(QStringLiteral("serverfile"),
                       QString::fromLatin1(QUrl::toPercentEncoding(fileOrAddress)));
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}

QString PluginSignatureAddress(const QString& fileOrAddress)
{
    if (!fileOrAddress.startsWith(QStringLiteral("http")))
        return PluginDownloadAddress(fileOrAddress + QStringLiteral(".sig"));
    QUrl address(fileOrAddress);
    // Added to the path, not to the whole text, so a query stays behind it: "/a.exe?x=1" becomes
    // "/a.exe.sig?x=1".
    address.setPath(address.path() + QStringLiteral(".sig"));
    return address.toString(QUrl::FullyEncoded);
}

TPluginStart StartSignedProgram(const QString& program, const QStringList& arguments, const QString& pluginId)
{
    // The check comes before a nonce is issued or anything is started; a refusal returns process
    // id 0 together with the reason.
    if (const std::optional<QString> refusal = CheckSignedFile(program))
        return {0, refusal};
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the plug-in this run started can prove it to the hand-shake.
    if (!pluginId.isEmpty())
        environment.insert(QString::fromLatin1(PluginNonceVariable), IssuePluginNonce(pluginId));
    process.setProcessEnvironment(environment);
    qint64 processId = 0;
    // Started detached, the program outlives this local QProcess, so its id is all that is left to
    // follow it by.
    if (!process.startDetached(&processId)) {
        Logger().e(QStringLiteral("plug-in program did not start: ") + program);
        return {};
    }
    return {processId, std::nullopt};
}

void RunPlugin(QWidget* owner, const QString& pid)
{
    const TVqStringItem* record = FindPlugin(pid);
    if (!record) {
        tellCannotRun(owner);
        return;
    }
    // The type is compared without regard to case; a type other than URL or EXE falls through and
    // nothing happens.
    if (IsPluginType(*record, QStringLiteral("URL")))
        OpenPlugin(owner, pid);
    else if (IsPluginType(*record, QStringLiteral("EXE")))
        runProgram(owner, pid);
}

void ClosePlugin(const QString& pid)
{
    if (TfmPluginBrowser* window = FindPluginBrowser(pid))
        window->close();
    if (const TVqStringItem* running = RunningPlugins().GetItem(pid))
        endProgram(running->GetInt64(u"processId", 0), running->GetValues(u"program"));
}

void CloseAllPlugins()
{
    TVqStringList& running = RunningPlugins();
    for (int i = 0; i < running.Count(); ++i)
        ClosePlugin(running.GetData(i)->Key());
    // Emptied only after the loop, because ClosePlugin looks up each process id and program in
    // this list.
    running.Clear();
}

void AutoStartPlugins()
{
    if (InstalledPlugins().Count() == 0)
        LoadInstalledPlugins();
    // The ids are collected first, so the starts do not depend on the installed list staying as it
    // is.
    QStringList starting;
    for (int i = 0; i < InstalledPlugins().Count(); ++i) {
        const TVqStringItem* record = InstalledPlugins().GetData(i);
        if (record->GetValues(u"auto_start") == u"1")
            starting.append(record->Key());
    }
    for (const QString& pid : starting)
        RunPlugin(MainForm(), pid);
}

bool UninstallPlugin(QWidget* owner, const QString& pid)
{
    TVqStringItem* offered = PluginCatalogue().GetItem(pid);
    if (offered && ShowMessageDialog(
                       QStringLiteral("%1 플러그인을 삭제하시겠습니까?").arg(offered->GetValues(u"p_name")),
                       DialogButton(mbYes) | DialogButton(mbNo), owner) != mrYes)
        return false;
    // Closed before the clean-up below, so that the program is told to end before its uninstaller
    // is started.
    ClosePlugin(pid);
    if (offered)
        offered->SetValues(QStringLiteral("p_status"), QStringLiteral("0"));
    const TVqStringItem* record = FindPlugin(pid);
    const bool hasFiles = record && (IsPluginType(*record, QStringLiteral("EXE")) ||
                                     IsPluginType(*record, QStringLiteral("DLL")));
    // Parsed now, because record may belong to the installed list, which LoadInstalledPlugins
    // clears below. Types other than EXE and DLL get null here and skip both clean-up steps.
    const std::unique_ptr<TVqJSONParser> extra = hasFiles ? PluginExtraData(*record) : nullptr;
    ErasePluginSection(pid);
    if (extra) {
        runUninstaller(pid, extra->GetString("uninstall_exe"));
        deleteLeftover(pid, extra->GetString("uninstall_delete"));
    }
    // Erasing changed only plugin.ini; the reload brings the list in memory into line before the
    // buttons are rebuilt.
    LoadInstalledPlugins();
    RebuildPluginButtons();
    return true;
}

void RebuildPluginButtons()
{
    if (TfmZOLMain* main = ZOLMain())
        main->InitPluginMenu();
}
