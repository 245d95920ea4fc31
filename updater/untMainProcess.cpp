/*
 * Ends and starts processes for the updater, tying both to files on disk: a process is killed only
 * when it runs the expected executable, and a program is started only by a plain name inside the
 * program folder. RestartAfterInstall merely picks the file and goes through StartInProgramFolder,
 * so the name check covers it too. Refused names, foreign processes and failed starts are logged.
 */
#include "untMainProcess.h"

#include "VqUtils.h"
#include "untUpdaterArguments.h"
#include "untVqLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

} // namespace

bool KillMainProcess(qint64 processId, const QString& expectedExecutable)
{
    if (processId <= 0)
        return false;
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).canonicalFilePath();
    const QString expected = QFileInfo(expectedExecutable).canonicalFilePath();
    // An ended process leaves no exe link to resolve. The test for empty must stay, since an
    // expected file that is missing resolves to empty as well and the two would compare equal.
    if (running.isEmpty() || running != expected) {
        Logger().e(QStringLiteral("Updater: process %1 is not %2; left alone")
                       .arg(processId)
                       .arg(expectedExecutable));
        return false;
    }
    return KillProcessAndChildren(processId);
}

bool StartInProgramFolder(const QString& programFolder, const QString& fileName, const QStringList& arguments)
{
    if (!isPlainFileName(fileName)) {
        Logger().e(QStringLiteral("Updater: \"%1\" is no program of the program folder").arg(fileName));
        return false;
    }
    const QString program = QDir(programFolder).filePath(fileName);
    if (QProcess::startDetached(program, arguments))
        return true;
    Logger().e(QStringLiteral("Updater: %1 could not be started").arg(program));
    return false;
}

bool RestartAfterInstall(const QString& programFolder, const QString& mainExeName)
{
    const QStringList arguments{UpdaterUpWord, mainExeName};
    if (QFileInfo(QDir(programFolder).filePath(UpdaterNewExeName)).isFile())
        return StartInProgramFolder(programFolder, UpdaterNewExeName, arguments);
    return StartInProgramFolder(programFolder, mainExeName, arguments);
}
