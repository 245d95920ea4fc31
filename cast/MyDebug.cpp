/*
 * Writes debug lines under one process-wide mutex, so lines from different threads keep the same
 * order on both streams; the level is ignored.
 */
#include "MyDebug.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace sonyx {

void TMyDebug::DebugOutput(const std::string& text, TMyLogLevel)
{
    static std::mutex lock;
    const std::lock_guard guard(lock);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (isatty(STDOUT_FILENO)) {
        std::fprintf(stdout, "%s\n", text.c_str());
        std::fflush(stdout);
    }
}

} // namespace sonyx
