#include "untMainProcess.h"

#include "VqUtils.h"
#include "untVqLogger.h"

#include <QFileInfo>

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
    return KillProcessTree(processId);
}
