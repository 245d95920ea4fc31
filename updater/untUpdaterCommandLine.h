#pragma once

#include <QString>
#include <QStringList>

// What Updater is asked to do: argument 1, compared exactly.
enum class TUpdaterMode
{
    None,
    MainUp,
    PluginUp,
    WebView2Up,
    UpdaterUp,
    LangChange
};

inline const QString UpdaterExeName = QStringLiteral("Updater");
inline const QString UpdaterNewExeName = QStringLiteral("Updater_New");

// The arguments of the update window; each keeps its start value when the
// command line is shorter.
struct TUpdaterArguments
{
    TUpdaterMode Mode = TUpdaterMode::None;
    QString PatchVersion;
    QString MainExeName;
    qint64 MainProcessID = 0; // 0 also when argument 4 is no number
    QString PatchUrl;
};

// The program's entry: dispatches on argument 1. The update window modes run
// the window until it ends, the others end without one; the exit code.
int RunUpdaterCommandLine(int& argc, char** argv);

// arguments as the program got them, its own name first.
TUpdaterMode UpdaterModeOf(const QStringList& arguments);
bool IsUpdateWindowMode(TUpdaterMode mode);
TUpdaterArguments ReadUpdaterArguments(const QStringList& arguments);

// "UPDATER_UP" and "LANG_CHANGE": wait a second for the program that started
// this one to end, then hand over as those modes do. No window.
void RunWindowlessMode(const QStringList& arguments, const QString& programFolder);

// Starts the program folder's file with the arguments, without waiting and
// with the working folder inherited. A name that is no plain file name of
// that folder is refused; false then, or when it could not be started.
bool StartInProgramFolder(const QString& programFolder, const QString& fileName,
                          const QStringList& arguments);

// Restarts the main program after an installed package: through Updater_New
// when the package brought it, else directly, both with "UPDATER_UP" and the
// main program's file name.
bool RestartAfterInstall(const QString& programFolder, const QString& mainExeName);

// Copies this executable over the target, replacing it; failures are logged.
void CopySelfOver(const QString& target);
