/*
 * Chooses from argument 1 how the program runs: not at all, as a windowless hand-over, or as the
 * update window with its event loop. The mode is read from the raw arguments first, because it
 * decides which kind of Qt application object is built. In the hand-over for UPDATER_UP this copy
 * replaces the Updater file and starts the program named in argument 2; for LANG_CHANGE it only
 * starts the one in argument 3.
 */
#include "untUpdaterCommandLine.h"

#include "untMainProcess.h"
#include "untVqLogger.h"
#include "untfmUpdaterMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// The arguments are copied before an application object sees them, since Qt removes the options it
// knows from argc and argv.
QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The program that started this copy is given a second to end.
void waitForStarter()
{
    QThread::msleep(1000);
}

} // namespace

int RunUpdaterCommandLine(int& argc, char** argv)
{
    const QStringList arguments = commandLine(argc, argv);
    const TUpdaterMode mode = UpdaterModeOf(arguments);
    // Read before any application exists: an unknown mode needs no display.
    if (mode == TUpdaterMode::None)
        return 0;
    if (!IsUpdateWindowMode(mode)) {
        QCoreApplication app(argc, argv);
        RunWindowlessMode(arguments, QCoreApplication::applicationDirPath());
        return 0;
    }
    QApplication app(argc, argv);
    TfmUpdaterMain window(ReadUpdaterArguments(arguments), QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}

void RunWindowlessMode(const QStringList& arguments, const QString& programFolder)
{
    const TUpdaterMode mode = UpdaterModeOf(arguments);
    if (mode == TUpdaterMode::UpdaterUp) {
        waitForStarter();
        CopySelfOver(QDir(programFolder).filePath(UpdaterExeName));
        // The program is started even when the copy failed; CopySelfOver only logs that.
        StartInProgramFolder(programFolder, UpdaterArgument(arguments, 2), {UpdaterUpWord});
    } else if (mode == TUpdaterMode::LangChange) {
        waitForStarter();
        const QString program = UpdaterArgument(arguments, 3);
        StartInProgramFolder(programFolder, program, {LangChangeWord, program});
    }
}

void CopySelfOver(const QString& target)
{
    // A program started afterwards inherits the working folder, so this makes it begin in the
    // target's folder.
    QDir::setCurrent(QFileInfo(target).path());
    // The copy is made beside the target and renamed over it, so the target is never half written
    // and can be replaced even while it runs.
    const QString temporary = target + QStringLiteral(".new");
    // QFile::copy does not overwrite, so a leftover from an earlier run would make it fail.
    QFile::remove(temporary);
    const bool copied =
        QFile::copy(QCoreApplication::applicationFilePath(), temporary) &&
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
    if (!copied) {
        QFile::remove(temporary);
        Logger().e(QStringLiteral("Updater: could not replace %1").arg(target));
    }
}
