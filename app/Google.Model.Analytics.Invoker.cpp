#include "Google.Model.Analytics.Invoker.h"

#include "VqHTTP.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <deque>
#include <optional>

namespace {

// Hits carry a browser's agent text, as they always have.
const QString HitUserAgent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                            "(KHTML, like Gecko) Chrome/92.0.4515.159 Safari/537.36");

} // namespace

// Lives on the worker thread: posts one hit, and the next when it has ended.
class TAnalyticsSender : public QObject
{
public:
    explicit TAnalyticsSender(TAnalyticsWorker& worker);
    void Pump();

private:
    TAnalyticsWorker& FWorker;
    TVqHTTP FHTTP;
    bool FBusy = false;
};

class TAnalyticsWorker : public QThread
{
public:
    void Add(TAnalyticsHit hit)
    {
        const QMutexLocker lock(&FMutex);
        if (FQueue.size() >= size_t(TModelGoogleAnalyticsInvoker::MaxQueued))
            return;
        FQueue.push_back(std::move(hit));
        wake();
    }

    // Ends the thread once the queue is empty and no request runs.
    void Finish()
    {
        const QMutexLocker lock(&FMutex);
        FFinishing = true;
        wake();
    }

    // The next hit; none means the sender goes idle, or the thread ends when finishing.
    std::optional<TAnalyticsHit> Take()
    {
        const QMutexLocker lock(&FMutex);
        if (FQueue.empty()) {
            if (FFinishing)
                quit();
            return std::nullopt;
        }
        TAnalyticsHit hit = std::move(FQueue.front());
        FQueue.pop_front();
        return hit;
    }

protected:
    void run() override
    {
        TAnalyticsSender sender(*this);
        {
            const QMutexLocker lock(&FMutex);
            FSender = &sender;
            wake(); // hits added before the thread ran, or a finish already asked for
        }
        exec();
        const QMutexLocker lock(&FMutex);
        FSender = nullptr;
    }

private:
    // Called with the mutex held, so the sender cannot go away meanwhile; the
    // call is queued, and its own destruction drops it if it never runs.
    void wake()
    {
        if (FSender)
            QMetaObject::invokeMethod(
                FSender, [sender = FSender] { sender->Pump(); }, Qt::QueuedConnection);
    }

    QMutex FMutex;
    std::deque<TAnalyticsHit> FQueue;
    TAnalyticsSender* FSender = nullptr;
    bool FFinishing = false;
};

TAnalyticsSender::TAnalyticsSender(TAnalyticsWorker& worker) : FWorker(worker)
{
    FHTTP.SetMethod(QStringLiteral("POST"));
    FHTTP.SetHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    FHTTP.SetHeader(QStringLiteral("User-Agent"), HitUserAgent);
    QObject::connect(&FHTTP, &TVqHTTP::OnEnd, this, [this] {
        FBusy = false;
        Pump();
    });
}

void TAnalyticsSender::Pump()
{
    if (FBusy)
        return;
    const std::optional<TAnalyticsHit> hit = FWorker.Take();
    if (!hit)
        return;
    FBusy = true;
    FHTTP.SetURL(hit->URL);
    FHTTP.SetPostData(QString::fromUtf8(hit->Body));
    FHTTP.RequestHTTPData();
}

TModelGoogleAnalyticsInvoker::TModelGoogleAnalyticsInvoker() : FWorker(std::make_unique<TAnalyticsWorker>())
{
    FWorker->start();
}

TModelGoogleAnalyticsInvoker::~TModelGoogleAnalyticsInvoker()
{
    FWorker->Finish();
    if (FWorker->wait(QDeadlineTimer(ExitGraceMs)))
        return;
    FWorker->quit(); // the request still running is aborted with its sender
    FWorker->wait();
}

void TModelGoogleAnalyticsInvoker::Add(TAnalyticsHit hit)
{
    FWorker->Add(std::move(hit));
}
