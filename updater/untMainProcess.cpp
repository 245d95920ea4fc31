#include "untMainProcess.h"

#include "VqUtils.h"
#include "untVqLogger.h"

#include <QFileInfo>

#include <csignal>

bool KillMainProcess(qint64 processId, const QString& expectedExecutable)
{
    if (processId <= 0)
        return false;
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId)).canonicalFilePath();
    const QString expected = QFileInfo(expectedExecutable).canonicalFilePath();
    if (running.isEmpty() || running != expected) {
        Logger().e(QStringLiteral("Updater: process %1 is not %2; left alone")
                       .arg(processId)
                       .arg(expectedExecutable));
        return false;
    }
    // The children are known before their parent ends and they move to another one.
    const QList<qint64> children = ChildProcessIds(processId);
    const bool ended = ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
    for (const qint64 child : children)
        ::kill(static_cast<pid_t>(child), SIGKILL);
    return ended;
}
