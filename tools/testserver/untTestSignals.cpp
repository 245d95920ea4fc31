/*
 * Turns SIGTERM and SIGINT into an orderly quit. The handler writes one byte to a pipe whose other
 * end wakes a notifier on the event loop, where calling Qt is allowed.
 */
#include "untTestSignals.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t SignalPipe = -1;

void onSignal(int)
{
    // write may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe, &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

TQuitOnSignals::TQuitOnSignals(QObject* parent) : QObject(parent)
{
    // Without O_NONBLOCK the loop that empties the pipe would block once nothing is left to read.
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the signal pipe");
    SignalPipe = FPipe[1];
    FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(FPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    setHandler(onSignal);
}

TQuitOnSignals::~TQuitOnSignals()
{
    // The handlers go first, so that no signal writes to a closed pipe.
    setHandler(SIG_DFL);
    SignalPipe = -1;
    FNotifier.reset();
    ::close(FPipe[0]);
    ::close(FPipe[1]);
}
