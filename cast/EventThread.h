#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sonyx {

// One thread that runs posted jobs one at a time, in the order they were posted.
// Jobs still waiting when it is destroyed are dropped.
class TEventThread
{
public:
    TEventThread();
    ~TEventThread();
    TEventThread(const TEventThread&) = delete;
    TEventThread& operator=(const TEventThread&) = delete;

    void Post(std::function<void()> job);

private:
    void Run(std::stop_token stop);

    std::mutex FLock;
    std::condition_variable_any FPosted;
    std::deque<std::function<void()>> FJobs;
    std::jthread FThread;
};

} // namespace sonyx
