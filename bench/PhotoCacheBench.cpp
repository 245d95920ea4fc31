// Profile photo cache against the loopback HTTPS file server: 500 photos fetched
// through the cache's one-at-a-time download cycle, beside plain fetches of the
// same files with QNetworkAccessManager (all at once, and one after another); and
// the photos of 100 painted rows answered from the memory cache, which must stay
// under 1 ms.
#include "BenchMain.h"
#include "EventWait.h"
#include "TestServerProcess.h"
#include "VqHTTP.h"
#include "untPhotoControl.h"
#include "untVqLogger.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int FetchCount = 500;
constexpr int PaintedRows = 100;

std::unique_ptr<TestServerProcess> Server;
std::unique_ptr<QTemporaryDir> Home;

QString downloadAddress()
{
    return QStringLiteral("https://127.0.0.1:%1/file/api/down_proc.jsp").arg(Server->HttpPort());
}

QString userOf(int index)
{
    return QStringLiteral("bench%1").arg(index);
}

// A cache on an empty store, with a counter of finished download steps.
struct TBenchCache
{
    TBenchCache()
    {
        QDir(Home->path()).removeRecursively();
        Photo.SetFUSAddress(downloadAddress());
        QObject::connect(&Photo, &TPhotoControl::OnDownloadPhoto,
                         [this](const QString& userId) { Steps += userId.isEmpty(); });
        Photo.OpenCacheDB(true);
    }

    // Looks every user up once and waits until every photo is stored.
    bool Fetch(int count)
    {
        QImage jpg;
        for (int i = 0; i < count; ++i)
            Photo.GetUserPhoto(userOf(i), jpg);
        return WaitUntil([&] { return Photo.RequestList().Count() == 0 && Steps >= count; }, 120s);
    }

    TPhotoControl Photo;
    int Steps = 0;
};

void BM_PhotoCacheFetch500(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBenchCache cache;
        state.ResumeTiming();
        if (!cache.Fetch(FetchCount))
            state.SkipWithError("photos missing");
    }
    state.SetItemsProcessed(state.iterations() * FetchCount);
}

// The same 500 files with a bare access manager, into memory: all requested at
// once (its own parallel connections), or one after another like the cache.
void PlainDownload(benchmark::State& state, int parallel)
{
    for (auto _ : state) {
        QNetworkAccessManager network;
        int requested = 0;
        int finished = 0;
        qint64 bytes = 0;
        const auto request = [&](const auto& next) -> void {
            QNetworkReply* reply = network.get(QNetworkRequest(
                QUrl(TPhotoControl::DownloadAddress(downloadAddress(), userOf(requested++)))));
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, next] {
                bytes += reply->readAll().size();
                finished += reply->error() == QNetworkReply::NoError;
                reply->deleteLater();
                if (requested < FetchCount)
                    next(next);
            });
        };
        for (int i = 0; i < parallel; ++i)
            request(request);
        if (!WaitUntil([&] { return finished >= FetchCount; }, 120s))
            state.SkipWithError("downloads missing");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * FetchCount);
}

void BM_PlainParallelDownload500(benchmark::State& state)
{
    PlainDownload(state, FetchCount);
}

void BM_PlainSerialDownload500(benchmark::State& state)
{
    PlainDownload(state, 1);
}

// The row painters ask the cache for every visible row's photo on each paint.
void BM_PhotosFor100PaintedRows(benchmark::State& state)
{
    TBenchCache cache;
    if (!cache.Fetch(PaintedRows)) {
        state.SkipWithError("photos missing");
        return;
    }
    QImage jpg;
    for (int i = 0; i < PaintedRows; ++i)
        cache.Photo.GetUserPhoto(userOf(i), jpg); // decoded once, then held in memory
    for (auto _ : state) {
        for (int i = 0; i < PaintedRows; ++i) {
            if (cache.Photo.GetUserPhoto(userOf(i), jpg) != psPhoto)
                state.SkipWithError("photo not cached");
            benchmark::DoNotOptimize(jpg.constBits());
        }
    }
    state.SetItemsProcessed(state.iterations() * PaintedRows);
}

} // namespace

BENCHMARK(BM_PhotoCacheFetch500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainParallelDownload500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainSerialDownload500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PhotosFor100PaintedRows)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Logger().SetLogLevel(0);
    Home = std::make_unique<QTemporaryDir>();
    qputenv("QIRRA_HOME", Home->path().toUtf8());
    Server = std::make_unique<TestServerProcess>();
    if (!Server->Start() || !TrustExtraCaFile(Server->CaFile()))
        return 1;
    const int result = RunBenchmarks(argc, argv);
    Server.reset();
    return result;
}
