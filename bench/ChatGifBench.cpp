// Animated GIF emoticons in a chat view: 30 rows in view, each playing its own
// 120 x 120 GIF of 10 frames at 50 ms, painted by the list as their frames change.
// The figure is the main thread's CPU time per second of playback over the four
// passes (first frames decoded as they are reached, then only drawn), beside
// QMovie playing the same 30 files alone with nothing drawn, in the same run, and
// beside the rows' players alone (decoding and timers without painting).
#include "BenchApp.h"
#include "TestGifs.h"
#include "untCBListControl.h"
#include "untChatData.h"
#include "untChatGif.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"
#include "untChatTextMeasure.h"
#include "untUiFonts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMovie>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

namespace {

constexpr int Gifs = 30;
constexpr int GifSize = 120;
constexpr int GifFrames = 10;
// In hundredths of a second, as the file has it.
constexpr int GifDelay = 5;
constexpr int ListWidth = 420;
// Four passes of 10 x 50 ms after the first 100 ms.
constexpr int PlaybackMs = 2000;

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Diagonal bands of a 16-colour palette that move a step each frame; the palette differs per file.
QByteArray benchGif(int file)
{
    QList<QRgb> palette;
    for (int index = 0; index < 16; ++index)
        palette.append(qRgb(index * 16, (file * 37 + index * 5) % 256, 255 - index * 16));
    std::vector<test_gifs::TTestGifFrame> frames(GifFrames);
    for (int frame = 0; frame < GifFrames; ++frame) {
        frames[size_t(frame)].Delay = GifDelay;
        std::vector<quint8>& pixels = frames[size_t(frame)].Pixels;
        pixels.resize(size_t(GifSize * GifSize));
        for (int y = 0; y < GifSize; ++y) {
            for (int x = 0; x < GifSize; ++x)
                pixels[size_t(y * GifSize + x)] = quint8(((x + y) / 8 + frame) % 16);
        }
    }
    return test_gifs::AnimatedGif(GifSize, GifSize, palette, frames);
}

struct TGifFiles
{
    TGifFiles()
    {
        for (int index = 0; index < Gifs; ++index) {
            Paths.append(Folder.filePath(QStringLiteral("e%1.gif").arg(index)));
            QFile file(Paths.back());
            if (file.open(QIODevice::WriteOnly))
                file.write(benchGif(index));
        }
    }

    QTemporaryDir Folder;
    QStringList Paths;
};

// A chat view's list with one emoticon row per file, all in view.
struct TGifView
{
    explicit TGifView(const QStringList& files) : Measure(KoreanFont(13)), Context(Measure)
    {
        Context.MyUserID = QStringLiteral("me");
        Painter.Context().EmoticonFile = [&files](const TChatData& data) {
            return files[int(data.cId) % Gifs];
        };
        Playback.Bind(Painter.Context());
        List.SetItemClass(TCBChatItem::ItemClass(Context));
        List.SetStopUpdate(true);
        List.resize(ListWidth + TCBListControl::ScrollBarWidth, 600);
        Painter.BindList(List);
        for (int index = 0; index < Gifs; ++index) {
            auto* row = static_cast<TCBChatItem*>(List.Items().Add());
            auto data = std::make_unique<TChatData>();
            data->RoomId = QStringLiteral("r-bench");
            data->cId = index;
            data->ChatID = QStringLiteral("c%1").arg(index);
            data->MessageType = TMessageType::Emoticon;
            data->SenderId = index % 2 == 0 ? QStringLiteral("me") : QStringLiteral("other");
            data->ChatDate = QStringLiteral("2026-12-17 10:00:00");
            row->SetChatData(std::move(data));
            row->CalcRect();
        }
        List.resize(ListWidth + TCBListControl::ScrollBarWidth, List.Items().ClientHeight());
        List.ScrollTop();
    }

    TChatTextMeasure Measure;
    TChatRowContext Context;
    TCBListControl List;
    TChatItemPainter Painter;
    TChatGifPlayback Playback;
};

struct TCpu
{
    double Thread = 0;
    double Process = 0;
    double Wall = 0;

    void Add(const TCpu& other)
    {
        Thread += other.Thread;
        Process += other.Process;
        Wall += other.Wall;
    }
};

// The CPU the event loop spends over the playback.
TCpu runPlayback()
{
    const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(PlaybackMs, &loop, &QEventLoop::quit);
    loop.exec();
    return {cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process,
            double(wall.nsecsElapsed()) / 1e9};
}

// The baseline: the files played by QMovie, which decodes them, with nothing drawn.
TCpu movies(const QStringList& files)
{
    std::vector<std::unique_ptr<QMovie>> playing;
    for (const QString& file : files)
        playing.push_back(std::make_unique<QMovie>(file));
    for (const auto& movie : playing)
        movie->start();
    return runPlayback();
}

// The players alone, with nothing drawn: what the playback costs before painting.
TCpu players(const QStringList& files)
{
    std::vector<std::unique_ptr<TChatGifPlayer>> playing;
    for (const QString& file : files) {
        playing.push_back(std::make_unique<TChatGifPlayer>([] {}));
        playing.back()->InitGif(file);
    }
    return runPlayback();
}

// The rows: the view is shown and painted once, which starts each row's player.
TCpu rows(const QStringList& files, benchmark::State& state)
{
    TGifView view(files);
    view.List.show();
    QCoreApplication::processEvents();
    if (view.Playback.Count() != Gifs)
        state.SkipWithError("not every row is in view");
    return runPlayback();
}

void BM_GifRowsBesideQMovie(benchmark::State& state)
{
    const TGifFiles files;
    TCpu rowsCpu;
    TCpu moviesCpu;
    TCpu playersCpu;
    for (auto _ : state) {
        moviesCpu.Add(movies(files.Paths));
        playersCpu.Add(players(files.Paths));
        rowsCpu.Add(rows(files.Paths, state));
    }
    const auto perSecond = [](double cpu, double wall) { return wall > 0 ? cpu * 1000 / wall : 0; };
    const double rowsPerSecond = perSecond(rowsCpu.Thread, rowsCpu.Wall);
    const double moviesPerSecond = perSecond(moviesCpu.Thread, moviesCpu.Wall);
    state.counters["rows_cpu_ms_per_s"] = rowsPerSecond;
    state.counters["qmovie_cpu_ms_per_s"] = moviesPerSecond;
    state.counters["ratio"] = moviesPerSecond > 0 ? rowsPerSecond / moviesPerSecond : 0;
    state.counters["players_cpu_ms_per_s"] = perSecond(playersCpu.Thread, playersCpu.Wall);
    // Beside the main thread's: any work the painting hands to other threads (the raster
    // engine's pool), and the same ratio over every thread.
    const double rowsProcess = perSecond(rowsCpu.Process, rowsCpu.Wall);
    const double moviesProcess = perSecond(moviesCpu.Process, moviesCpu.Wall);
    state.counters["rows_process_cpu_ms_per_s"] = rowsProcess;
    state.counters["qmovie_process_cpu_ms_per_s"] = moviesProcess;
    state.counters["process_ratio"] = moviesProcess > 0 ? rowsProcess / moviesProcess : 0;
}

} // namespace

BENCHMARK(BM_GifRowsBesideQMovie)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunAppBenchmarks(argc, argv);
}
