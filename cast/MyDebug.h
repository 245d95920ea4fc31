#pragma once

#include <string>

namespace sonyx {

enum class TMyLogLevel
{
    lvInfo,
    lvDebug,
    lvError
};

// The library's debug lines: standard error stands in for the debugger output,
// and a console (a terminal on standard output) gets them too.
class TMyDebug
{
public:
    static void DebugOutput(const std::string& text, TMyLogLevel level = TMyLogLevel::lvDebug);
};

} // namespace sonyx
