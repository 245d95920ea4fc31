#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One prepared hit: the address with its query and the JSON body.
struct TAnalyticsHit
{
    QString URL;
    QByteArray Body;
};

class TAnalyticsWorker;

// The one worker that posts the hits: a queue drained in order, one request at a
// time, on a thread of its own with its own event loop. Callers never wait;
// answers and errors are dropped.
class TModelGoogleAnalyticsInvoker
{
public:
    // A hit beyond this many waiting is dropped, so a dead network cannot pile them up.
    static constexpr int MaxQueued = 100;
    // How long the destructor lets waiting hits go out before dropping them.
    static constexpr int ExitGraceMs = 500;

    TModelGoogleAnalyticsInvoker();
    ~TModelGoogleAnalyticsInvoker();
    TModelGoogleAnalyticsInvoker(const TModelGoogleAnalyticsInvoker&) = delete;
    TModelGoogleAnalyticsInvoker& operator=(const TModelGoogleAnalyticsInvoker&) = delete;

    // Safe from any thread.
    void Add(TAnalyticsHit hit);

private:
    std::unique_ptr<TAnalyticsWorker> FWorker;
};
