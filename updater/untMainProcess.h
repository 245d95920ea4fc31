#pragma once

#include <QString>

// Ends the main program's process and its direct children, but only when the
// process with that id runs the expected executable (its /proc/PID/exe); a
// process id that now belongs to another program is left alone. What the
// children started in turn keeps running. True when the main program was ended.
bool KillMainProcess(qint64 processId, const QString& expectedExecutable);
