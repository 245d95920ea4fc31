#include "untUpdaterCommandLine.h"

#include "VqUtils.h"
#include "untVqLogger.h"
#include "untfmUpdaterMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

const QString UpdaterUpWord = QStringLiteral("UPDATER_UP");
const QString LangChangeWord = QStringLiteral("LANG_CHANGE");

QString argument(const QStringList& arguments, int index)
{
    return index < arguments.size() ? arguments.at(index) : QString();
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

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

TUpdaterMode UpdaterModeOf(const QStringList& arguments)
{
    static const QHash<QString, TUpdaterMode> modes{
        {QStringLiteral("MAIN_UP"), TUpdaterMode::MainUp},
        {QStringLiteral("PLUGIN_UP"), TUpdaterMode::PluginUp},
        {QStringLiteral("WEBVIEW2_UP"), TUpdaterMode::WebView2Up},
        {UpdaterUpWord, TUpdaterMode::UpdaterUp},
        {LangChangeWord, TUpdaterMode::LangChange},
    };
    return modes.value(argument(arguments, 1), TUpdaterMode::None);
}

bool IsUpdateWindowMode(TUpdaterMode mode)
{
    return mode == TUpdaterMode::MainUp || mode == TUpdaterMode::PluginUp || mode == TUpdaterMode::WebView2Up;
}

TUpdaterArguments ReadUpdaterArguments(const QStringList& arguments)
{
    TUpdaterArguments result;
    result.Mode = UpdaterModeOf(arguments);
    if (!IsUpdateWindowMode(result.Mode))
        return result;
    result.PatchVersion = argument(arguments, 2);
    result.MainExeName = argument(arguments, 3);
    result.MainProcessID = StrToInt64Def(argument(arguments, 4), 0);
    result.PatchUrl = argument(arguments, 5);
    return result;
}

void RunWindowlessMode(const QStringList& arguments, const QString& programFolder)
{
    const TUpdaterMode mode = UpdaterModeOf(arguments);
    if (mode == TUpdaterMode::UpdaterUp) {
        waitForStarter();
        CopySelfOver(QDir(programFolder).filePath(UpdaterExeName));
        StartInProgramFolder(programFolder, argument(arguments, 2), {UpdaterUpWord});
    } else if (mode == TUpdaterMode::LangChange) {
        waitForStarter();
        const QString program = argument(arguments, 3);
        StartInProgramFolder(programFolder, program, {LangChangeWord, program});
    }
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

void CopySelfOver(const QString& target)
{
    QDir::setCurrent(QFileInfo(target).path());
    const QString temporary = target + QStringLiteral(".new");
    QFile::remove(temporary);
    const bool copied =
        QFile::copy(QCoreApplication::applicationFilePath(), temporary) &&
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
    if (!copied) {
        QFile::remove(temporary);
        Logger().e(QStringLiteral("Updater: could not replace %1").arg(target));
    }
}
