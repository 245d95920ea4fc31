#pragma once

#include "untUpdaterArguments.h"

#include <QString>
#include <QStringList>

// The program's entry: dispatches on argument 1. The update window modes run
// the window until it ends, the others end without one; the exit code.
int RunUpdaterCommandLine(int& argc, char** argv);

// "UPDATER_UP" and "LANG_CHANGE": wait a second for the program that started
// this one to end, then hand over as those modes do. No window.
void RunWindowlessMode(const QStringList& arguments, const QString& programFolder);

// Copies this executable over the target, replacing it; failures are logged.
void CopySelfOver(const QString& target);
