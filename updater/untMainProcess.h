#pragma once

#include <QString>

// Ends the main program's process and its children, but only when the process
// with that id runs the expected executable (its /proc/PID/exe); a process id
// that now belongs to another program is left alone. True when it was ended.
bool KillMainProcess(qint64 processId, const QString& expectedExecutable);
