// Frame cutting throughput beside a plain memcpy of the same bytes.
#include "untMessengerProtocol.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr qsizetype Chunk = 64 * 1024;

const QByteArray& manySmallFrames()
{
    static const QByteArray stream = [] {
        QByteArray bytes;
        const QByteArray body = QByteArray(R"({"params":{"roomId":"R8f2kLq","chatId":"c1","message":")") +
                                QByteArray(200, 'x') + R"(","userId":"demo01"}})";
        for (int i = 0; i < 100000; ++i)
            bytes += TZOLProtocol::MakePacket(0x50000, 0x50006, QByteArrayView(body));
        return bytes;
    }();
    return stream;
}

const QByteArray& oneLargeFrame()
{
    static const QByteArray frame = [] {
        QByteArray body = "{\"params\":\"" + QByteArray(8 * 1024 * 1024 - 14, 'y') + "\"}";
        return TZOLProtocol::MakePacket(1, 2, QByteArrayView(body));
    }();
    return frame;
}

// Hands `bytes` over in pieces of `size` bytes, as reads from a socket would.
template <typename TTake> void inChunks(const QByteArray& bytes, qsizetype size, TTake take)
{
    for (qsizetype at = 0; at < bytes.size(); at += size)
        take(QByteArrayView(bytes).sliced(at, qMin(size, bytes.size() - at)));
}

void BM_Memcpy64KiBChunks(benchmark::State& state)
{
    const QByteArray& stream = manySmallFrames();
    QByteArray target(stream.size(), Qt::Uninitialized);
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += Chunk)
            std::memcpy(target.data() + at, stream.constData() + at, qMin(Chunk, stream.size() - at));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_CutSmallFrames64KiBChunks(benchmark::State& state)
{
    const QByteArray& stream = manySmallFrames();
    for (auto _ : state) {
        TZOLFrameCutter cutter;
        qint64 frames = 0;
        const TZOLFrameCutter::TOnFrame count = [&frames](const TZOLFrame& frame) {
            frames += frame.Body.size() > 0;
        };
        inChunks(stream, Chunk, [&](QByteArrayView chunk) { cutter.Feed(chunk, count); });
        if (frames != 100000)
            state.SkipWithError("frames lost");
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// The floor for any reader that buffers 1-byte chunks.
void BM_Append1ByteChunks(benchmark::State& state)
{
    const QByteArray& frame = oneLargeFrame();
    for (auto _ : state) {
        QByteArray buffer;
        inChunks(frame, 1, [&buffer](QByteArrayView chunk) { buffer.append(chunk); });
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * frame.size());
}

void BM_CutOneLargeFrame1ByteChunks(benchmark::State& state)
{
    const QByteArray& frame = oneLargeFrame();
    for (auto _ : state) {
        TZOLFrameCutter cutter;
        int frames = 0;
        const TZOLFrameCutter::TOnFrame count = [&frames](const TZOLFrame&) { ++frames; };
        inChunks(frame, 1, [&](QByteArrayView chunk) { cutter.Feed(chunk, count); });
        if (frames != 1)
            state.SkipWithError("frame lost");
    }
    state.SetBytesProcessed(state.iterations() * frame.size());
}

// The whole receive path: cutting plus a packet object with its parsed body.
void BM_PutDataSmallFramesWithJson(benchmark::State& state)
{
    const QByteArray& stream = manySmallFrames();
    for (auto _ : state) {
        TZOLProtocol protocol;
        qint64 frames = 0;
        protocol.SetOnPacket([&frames](TZOLPacket& packet) { frames += packet.JsonParamIsExist(); });
        inChunks(stream, Chunk, [&protocol](QByteArrayView chunk) { protocol.PutData(chunk); });
        if (frames != 100000)
            state.SkipWithError("frames lost");
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

} // namespace

BENCHMARK(BM_Memcpy64KiBChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutSmallFrames64KiBChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append1ByteChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutOneLargeFrame1ByteChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutDataSmallFramesWithJson)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
