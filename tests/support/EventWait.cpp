#include "EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QTimer tick; // wakes the wait even when nothing else happens
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) {
            // A thread kept off the processor past the deadline still gets a turn
            // at what has become due meanwhile.
            QCoreApplication::processEvents();
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void RunEventsFor(std::chrono::milliseconds duration)
{
    WaitUntil([] { return false; }, duration);
}
