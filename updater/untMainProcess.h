#pragma once

#include <QString>
#include <QStringList>

// Ends the main program's process and its direct children, but only when the
// process with that id runs the expected executable (its /proc/PID/exe); a
// process id that now belongs to another program is left alone. What the
// children started in turn keeps running. True when the main program was ended.
bool KillMainProcess(qint64 processId, const QString& expectedExecutable);

// Starts the program folder's file with the arguments, without waiting and
// with the working folder inherited. A name that is no plain file name of
// that folder is refused; false then, or when it could not be started.
bool StartInProgramFolder(const QString& programFolder, const QString& fileName,
                          const QStringList& arguments);

// Restarts the main program after an installed package: through Updater_New
// when the package brought it, else directly, both with "UPDATER_UP" and the
// main program's file name.
bool RestartAfterInstall(const QString& programFolder, const QString& mainExeName);
