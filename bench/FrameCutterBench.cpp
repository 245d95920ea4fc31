// Receiving about 10 MB of frames with bodies of 1 KB to 10 MB, fed in socket-sized
// chunks, where every body is read (a checksum): the frame cutter and the whole
// receive path beside the plainest reader of the same chunks.
#include "BenchMain.h"
#include "SteadyHeap.h"
#include "untMessengerProtocol.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// What one read of a TLS socket hands over: one record.
constexpr qsizetype Chunk = 16 * 1024;
constexpr qsizetype StreamBytes = 10 * 1024 * 1024;

struct TStream
{
    QByteArray Bytes;
    qint64 Frames = 0;
    quint64 Sum = 0;
};

struct TRead
{
    qint64 Frames = 0;
    quint64 Sum = 0;
};

quint64 Checksum(QByteArrayView bytes)
{
    quint64 sum = 0;
    for (const char byte : bytes)
        sum += static_cast<uchar>(byte);
    return sum;
}

// Frames of one body size, as many as fill StreamBytes (at least one).
const TStream& StreamOf(qsizetype bodySize)
{
    static std::map<qsizetype, TStream> streams;
    TStream& stream = streams[bodySize];
    if (!stream.Bytes.isEmpty())
        return stream;
    QByteArray body(bodySize, Qt::Uninitialized);
    for (qsizetype at = 0; at < bodySize; ++at)
        body[at] = static_cast<char>('a' + at % 26);
    body.replace(0, 11, R"({"params":")").replace(bodySize - 2, 2, R"("})");
    const QByteArray frame = TZOLProtocol::MakePacket(0x50000, 0x50006, QByteArrayView(body));
    stream.Frames = qMax<qint64>(1, StreamBytes / frame.size());
    stream.Bytes = frame.repeated(stream.Frames);
    stream.Sum = Checksum(body) * static_cast<quint64>(stream.Frames);
    return stream;
}

// Hands `bytes` over in chunks, as reads from a socket would.
template <typename TTake> void InChunks(const QByteArray& bytes, TTake take)
{
    for (qsizetype at = 0; at < bytes.size(); at += Chunk)
        take(QByteArrayView(bytes).sliced(at, qMin(Chunk, bytes.size() - at)));
}

// The baseline: append each chunk to a buffer and read every body once its frame
// is whole there, trusting the length field and checking nothing else.
TRead BufferAndRead(const QByteArray& bytes)
{
    TRead read;
    QByteArray buffer;
    InChunks(bytes, [&](QByteArrayView chunk) {
        buffer.append(chunk);
        qsizetype start = 0;
        while (buffer.size() - start > imsp::LengthFieldEnd) {
            const qsizetype end =
                start + imsp::LengthFieldEnd + qFromBigEndian<qint32>(buffer.constData() + start + 8);
            if (end > buffer.size())
                break;
            read.Sum += Checksum(
                QByteArrayView(buffer).sliced(start + imsp::HeaderSize, end - start - imsp::HeaderSize));
            ++read.Frames;
            start = end;
        }
        buffer.remove(0, start);
    });
    return read;
}

TRead Cut(const QByteArray& bytes)
{
    TRead read;
    TZOLFrameCutter cutter;
    const TZOLFrameCutter::TOnFrame onFrame = [&read](const TZOLFrameHeader& frame) {
        read.Sum += Checksum(frame.Body);
        ++read.Frames;
    };
    InChunks(bytes, [&](QByteArrayView chunk) { cutter.Feed(chunk, onFrame); });
    return read;
}

// What the program pays: cutting plus a packet per frame holding its own copy of the body.
TRead PutData(const QByteArray& bytes)
{
    TRead read;
    TZOLProtocol protocol;
    protocol.SetOnPacket([&read](TZOLPacket& packet) {
        read.Sum += Checksum(packet.BodyUtf8());
        ++read.Frames;
    });
    InChunks(bytes, [&protocol](QByteArrayView chunk) { protocol.PutData(chunk); });
    return read;
}

void BM_Receive(benchmark::State& state, TRead (*receive)(const QByteArray&))
{
    const TStream& stream = StreamOf(state.range(0));
    for (auto _ : state) {
        const TRead read = receive(stream.Bytes);
        if (read.Frames != stream.Frames || read.Sum != stream.Sum)
            state.SkipWithError("a body was lost or misread");
    }
    state.SetBytesProcessed(state.iterations() * stream.Bytes.size());
    state.counters["frames"] = static_cast<double>(stream.Frames);
}

void BodySizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("body")->Unit(benchmark::kMillisecond);
    for (const qsizetype size : {1 << 10, 64 << 10, 1 << 20, 10 << 20})
        benchmark->Arg(size);
}

} // namespace

BENCHMARK_CAPTURE(BM_Receive, Baseline, BufferAndRead)->Apply(BodySizes);
BENCHMARK_CAPTURE(BM_Receive, FrameCutter, Cut)->Apply(BodySizes);
BENCHMARK_CAPTURE(BM_Receive, PutData, PutData)->Apply(BodySizes);

int main(int argc, char** argv)
{
    SteadyHeap();
    return RunBenchmarks(argc, argv);
}
