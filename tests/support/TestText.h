#pragma once

#include <QString>

// A UTF-8 literal as a QString, for the Korean names tests are full of.
inline QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
