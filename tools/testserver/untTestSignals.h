#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Quits the application on SIGTERM or SIGINT. The signal handler only writes a
// byte into a pipe; the quit happens on the event loop. One instance at a time.
class TQuitOnSignals : public QObject
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the pipe cannot be made.
    explicit TQuitOnSignals(QObject* parent = nullptr);
    ~TQuitOnSignals() override;

private:
    int FPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
};
