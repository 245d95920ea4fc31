#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Where the time since the user's last keyboard or mouse input comes from.
class TIdleSource
{
public:
    virtual ~TIdleSource() = default;
    // Milliseconds without input; none when the system cannot tell.
    virtual std::optional<qint64> IdleTime() = 0;
};

// The fallback without an X11 display: input that reaches this program's own
// windows, seen by an application event filter. Needs the application object.
class TInputWatchIdleSource : public QObject, public TIdleSource
{
public:
    // Monotonic milliseconds; tests move their own clock.
    using TClock = std::function<qint64()>;

    explicit TInputWatchIdleSource(TClock clock = {});
    std::optional<qint64> IdleTime() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TClock FClock;
    qint64 FLastInput;
};

// The X11 screen-saver extension's idle time (input to any program) when the
// application runs on an X11 display that has it; else the input watch.
std::unique_ptr<TIdleSource> MakeSystemIdleSource();

// true: the user became idle; false: input came again.
using TOnIdle = std::function<void(bool idle)>;

// While active, checks the idle time when it could first reach the interval,
// and once a second while the user is idle; reports only changes between active
// and idle.
class TIdleHandler
{
public:
    static constexpr int TickInterval = 1000;

    explicit TIdleHandler(std::unique_ptr<TIdleSource> source = MakeSystemIdleSource());

    bool Active() const { return FActive; }
    // Activating clears the idle state.
    void SetActive(bool value);
    qint32 CheckInterval() const { return FCheckInterval; }
    // 0 or less deactivates; while active a new interval restarts the detector.
    void SetCheckInterval(qint32 value);
    void SetOnIdle(TOnIdle onIdle) { FOnIdle = std::move(onIdle); }

    // One check, as the timer makes it, which sets the next; nothing while inactive.
    void Tick();
    // Milliseconds to the next check; -1 when none is due.
    qint32 NextCheck() const;

private:
    bool FActive = false;
    QTimer FTimer;
    qint32 FCheckInterval = 0;
    bool FIdle = false;
    TOnIdle FOnIdle;
    std::unique_ptr<TIdleSource> FSource;
};
