/*
 * Builds the positional argument list for Updater and starts it detached, so it can outlive this
 * process.
 */
#include "untUpdaterLaunch.h"

#include "untVqLogger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

QStringList UpdaterArguments(const QString& mode, qint32 version, const QString& address)
{
    return {mode, QString::number(version), QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
            QString::number(QCoreApplication::applicationPid()), address};
}

bool StartUpdater(const QString& mode, qint32 version, const QString& address, const QString& programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString program = folder + QStringLiteral("/Updater");
    // The program folder is also the working directory. A failed start is logged and reported to
    // the caller, who decides what follows.
    if (QProcess::startDetached(program, UpdaterArguments(mode, version, address), folder))
        return true;
    Logger().e(QStringLiteral("Updater could not be started: ") + program);
    return false;
}
