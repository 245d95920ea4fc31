/*
 * Post adds jobs to a deque under FLock, and one thread takes them out in order and runs them
 * unlocked.
 */
#include "EventThread.h"

namespace sonyx {

TEventThread::TEventThread() : FThread([this](std::stop_token stop) { Run(stop); }) {}

TEventThread::~TEventThread()
{
    FThread.request_stop();
    FThread.join();
}

void TEventThread::Post(std::function<void()> job)
{
    {
        const std::lock_guard guard(FLock);
        FJobs.push_back(std::move(job));
    }
    FPosted.notify_one();
}

void TEventThread::Run(std::stop_token stop)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(FLock);
            // After a stop request this stays true while jobs wait, so the queue is emptied first.
            if (!FPosted.wait(lock, stop, [this] { return !FJobs.empty(); }))
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        job();
    }
}

} // namespace sonyx
