/*
 * Tells when the user stops and resumes giving input, by polling an idle source with a single-shot
 * timer. MakeSystemIdleSource picks the X11 screen-saver extension if it can be opened, otherwise
 * a filter on the application's own events. TIdleHandler asks the source at each Tick, sets the
 * next check itself and calls back only when the idle state changes. Nothing runs until
 * SetActive(true).
 */
#include "untIdleHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>

#include <algorithm>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return true;
    default:
        return false;
    }
}

// A monotonic clock, so setting the system time cannot make the user look idle or active.
qint64 monotonicNow()
{
    return QDeadlineTimer::current().deadline();
}

// Declared here because its definition has to follow the X11 headers at the end.
std::unique_ptr<TIdleSource> openXScreenSaverIdleSource();

} // namespace

// FLastInput reads FClock, so FClock must stay declared before it. Creation counts as the first
// input.
TInputWatchIdleSource::TInputWatchIdleSource(TClock clock)
    : FClock(clock ? std::move(clock) : TClock(monotonicNow)), FLastInput(FClock())
{
    QCoreApplication::instance()->installEventFilter(this);
}

std::optional<qint64> TInputWatchIdleSource::IdleTime()
{
    return FClock() - FLastInput;
}

bool TInputWatchIdleSource::eventFilter(QObject* watched, QEvent* event)
{
    if (isUserInput(event->type()))
        FLastInput = FClock();
    // The base filter returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<TIdleSource> MakeSystemIdleSource()
{
    // $DISPLAY may name an X server even while Qt runs on another platform, so the platform is
    // asked first.
    if (QGuiApplication::platformName() == u"xcb") {
        if (std::unique_ptr<TIdleSource> source = openXScreenSaverIdleSource())
            return source;
    }
    return std::make_unique<TInputWatchIdleSource>();
}

TIdleHandler::TIdleHandler(std::unique_ptr<TIdleSource> source) : FSource(std::move(source))
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(TickInterval);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Tick(); });
}

qint32 TIdleHandler::NextCheck() const
{
    return FTimer.isActive() ? FTimer.remainingTime() : -1;
}

void TIdleHandler::SetActive(bool value)
{
    if (value == FActive)
        return;
    FActive = value;
    if (value) {
        // Starting afresh as not idle means a user who is still idle is reported once more after
        // reactivation.
        FIdle = false;
        FTimer.start(TickInterval);
    } else {
        FTimer.stop();
    }
}

void TIdleHandler::SetCheckInterval(qint32 value)
{
    FCheckInterval = value;
    if (value <= 0) {
        SetActive(false);
    } else if (FActive) {
        // Switched off and on because SetActive ignores a value that is already set.
        SetActive(false);
        SetActive(true);
    }
}

void TIdleHandler::Tick()
{
    if (!FActive)
        return;
    const std::optional<qint64> idleTime = FSource->IdleTime();
    // Without an answer the state stays as it was, and the source is asked again in a second.
    if (!idleTime) {
        FTimer.start(TickInterval);
        return;
    }
    // With an interval of 300000 ms and 120000 ms idle, the next check comes in 180000 ms; with
    // 299500 ms idle it comes in 1000 ms, not 500.
    const bool idle = *idleTime >= FCheckInterval;
    // Input cannot make the idle time reach the interval sooner than this; the
    // return of an idle user is only seen by asking.
    FTimer.start(idle ? TickInterval : int(std::max<qint64>(FCheckInterval - *idleTime, TickInterval)));
    if (idle == FIdle)
        return;
    // State and timer are settled before the callback, so a callback that deactivates the handler
    // or changes its interval has the last word.
    FIdle = idle;
    if (FOnIdle)
        FOnIdle(idle);
}

// X11's headers come last: their macros (KeyPress, Bool, None, Status) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

struct TDisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct TXFree
{
    void operator()(void* data) const { XFree(data); }
};

class TXScreenSaverIdleSource : public TIdleSource
{
public:
    TXScreenSaverIdleSource(std::unique_ptr<Display, TDisplayCloser> display,
                            std::unique_ptr<XScreenSaverInfo, TXFree> info)
        : FDisplay(std::move(display)), FInfo(std::move(info))
    {
    }

    std::optional<qint64> IdleTime() override
    {
        // The query returns 0 on failure. FInfo is one buffer, filled anew by each query.
        if (!XScreenSaverQueryInfo(FDisplay.get(), DefaultRootWindow(FDisplay.get()), FInfo.get()))
            return std::nullopt;
        return qint64(FInfo->idle);
    }

private:
    std::unique_ptr<Display, TDisplayCloser> FDisplay;
    std::unique_ptr<XScreenSaverInfo, TXFree> FInfo;
};

// A connection of our own to the display Qt uses ($DISPLAY).
std::unique_ptr<TIdleSource> openXScreenSaverIdleSource()
{
    std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    // An early return closes the display through its deleter, and the caller falls back to the
    // input watch.
    if (!XScreenSaverQueryExtension(display.get(), &eventBase, &errorBase))
        return nullptr;
    std::unique_ptr<XScreenSaverInfo, TXFree> info(XScreenSaverAllocInfo());
    if (!info)
        return nullptr;
    return std::make_unique<TXScreenSaverIdleSource>(std::move(display), std::move(info));
}

} // namespace
