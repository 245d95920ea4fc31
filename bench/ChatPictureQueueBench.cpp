// A chat view's picture queue with a cold cache: 30 thumbnails asked for at once
// and waited for until every one is stored in temp/ and decoded, beside the same
// 30 fetched from the same loopback server one after another with
// QNetworkAccessManager and decoded with QImage, in the same run. The reported
// time is the queue's; "ratio" is the plain fetches' time over the queue's.
#include "BenchApp.h"
#include "EventWait.h"
#include "HttpStub.h"
#include "untChatPictureQueue.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int Thumbnails = 30;

std::unique_ptr<HttpStub> Server;

QString thumbnailPath(int index)
{
    return QStringLiteral("/thumb%1.jpg").arg(index);
}

// A 240 x 180 JPEG of bands and a diagonal, different for each index (about 10 KB).
QByteArray thumbnail(int index)
{
    QImage picture(240, 180, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * 7 + index * 13) % 256, (y * 5 + x) % 256, ((x ^ y) + index * 29) % 256);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);
    return bytes;
}

// Each thumbnail fetched after the one before it has come, then decoded.
double plainSeconds()
{
    QNetworkAccessManager network;
    int next = 0;
    int decoded = 0;
    QElapsedTimer timer;
    timer.start();
    const auto fetch = [&](const auto& again) -> void {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(Server->Url(thumbnailPath(next++)))));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, again] {
            decoded += !QImage::fromData(reply->readAll()).isNull();
            reply->deleteLater();
            if (next < Thumbnails)
                again(again);
        });
    };
    fetch(fetch);
    if (!WaitUntil([&] { return decoded >= Thumbnails; }, 60s))
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// The 30 rows of a first paint ask for their thumbnails; done when all are decoded in the cache.
double queueSeconds()
{
    QDir(TChatPictureQueue::LocalPictureFolder()).removeRecursively();
    TChatPictureQueue queue;
    int settled = 0;
    int pictures = 0;
    QObject::connect(&queue, &TChatPictureQueue::PictureSettled,
                     [&](const QString&, TImageItemStatus status) {
                         ++settled;
                         pictures += status == isImage;
                     });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Thumbnails; ++i) {
        const QString id = QStringLiteral("9000%1").arg(i);
        queue.RequestChatImage(id, id, id + QStringLiteral(".jpg"), Server->Url(thumbnailPath(i)));
    }
    if (!WaitUntil([&] { return settled >= Thumbnails; }, 60s) || pictures != Thumbnails)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_ThirtyThumbnailsColdBesidePlainFetches(benchmark::State& state)
{
    double plain = 0;
    double ours = 0;
    for (auto _ : state) {
        const double plainRun = plainSeconds();
        const double oursRun = queueSeconds();
        if (plainRun < 0 || oursRun < 0) {
            state.SkipWithError("thumbnails missing");
            return;
        }
        plain += plainRun;
        ours += oursRun;
        state.SetIterationTime(oursRun);
    }
    const double runs = double(state.iterations());
    state.counters["plain_ms"] = plain * 1000 / runs;
    state.counters["queue_ms"] = ours * 1000 / runs;
    state.counters["ratio"] = plain / ours;
}

} // namespace

BENCHMARK(BM_ThirtyThumbnailsColdBesidePlainFetches)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunAppBenchmarks(
        argc, argv,
        [] {
            Server = std::make_unique<HttpStub>();
            for (int i = 0; i < Thumbnails; ++i)
                Server->SetReply(thumbnailPath(i).toUtf8(), HttpStubReply(200, thumbnail(i)));
        },
        [] { Server.reset(); });
}
