/*
 * Wakes a worker blocked in Wait: flags change under the lock before the notify, so none slips by
 * unseen, and a stop outranks an answer.
 */
#include "untAnswerSignal.h"

void TAnswerSignal::Answer()
{
    const std::lock_guard lock(FLock);
    FAnswered = true;
    FChanged.notify_all();
}

void TAnswerSignal::Stop()
{
    const std::lock_guard lock(FLock);
    FStopped = true;
    FChanged.notify_all();
}

void TAnswerSignal::Reset()
{
    const std::lock_guard lock(FLock);
    FAnswered = false;
}

bool TAnswerSignal::Wait()
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FAnswered || FStopped; });
    return !FStopped;
}
