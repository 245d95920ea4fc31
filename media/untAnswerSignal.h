#pragma once

#include <condition_variable>
#include <mutex>

// What a worker holding a question waits for: the window's answer, or a stop.
// A stop is kept for good, so one that comes before the question opens still
// ends the wait; an answer is cleared for the next question.
class TAnswerSignal
{
public:
    void Answer();
    void Stop();
    // Forgets the last answer (never a stop).
    void Reset();
    // Until answered or stopped; false when stopped.
    bool Wait();

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FAnswered = false;
    bool FStopped = false;
};
