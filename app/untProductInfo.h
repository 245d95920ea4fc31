#pragma once

#include <QString>

// The product's names as every window shows them.
QString ProductName();
QString ProductNameLatin();
// The last of the program's four version numbers (the build the server knows).
int ProgramBuildNumber();
