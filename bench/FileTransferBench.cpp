// A 1 GiB file over 127.0.0.1, directly and through the relay, beside a raw
// loopback copy of the same bytes in the same run (the file read, sent over a
// TCP socket, received and written, on two threads); the CPU time of each
// side; and how long a cancel takes to end both sides.
#include "BenchMain.h"
#include "EventWait.h"
#include "LoopbackLinks.h"
#include "TestServerProcess.h"
#include "TransferFiles.h"
#include "TransferPair.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The loops that read, write and count the file all end on this size. It is 1024 times Block
// exactly, so writing whole blocks in Source neither overshoots it nor leaves a remainder.
constexpr qint64 FileBytes = qint64(1) << 30;
constexpr qsizetype Block = 1 << 20;

// The folder owns the file: QTemporaryDir removes its contents when it is destroyed. As the one
// instance is a static in Source, the file stays for all benchmarks and goes at program exit.
struct TSource
{
    QTemporaryDir Folder;
    QString Path;
};

// Builds the file on the first call and hands out the same one afterwards, an empty Path meaning
// it is still to be made. Path is set before the blocks are written, so the first call has to
// return before another thread may call.
const TSource& Source()
{
    static TSource source;
    if (!source.Path.isEmpty())
        return source;
    source.Path = source.Folder.filePath(QStringLiteral("1GiB.bin"));
    const QByteArray block = PatternBytes(Block, 7);
    QFile file(source.Path);
    file.open(QIODevice::WriteOnly);
    // 1024 rounds of the same 1 MiB pattern. The QFile destructor closes the file, which flushes
    // what is still buffered.
    for (qint64 written = 0; written < FileBytes; written += Block)
        file.write(block);
    return source;
}

// User plus system time of the calling thread alone, so it has to be called from inside the thread
// being measured, after its work. 1 s 250000 µs of user time and 0 s 500000 µs of system time give
// 1.75.
double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The result of one copy, and also the running sum over several in BesideRawCopy. Seconds is
// wall-clock time; EngineCopy sets it to -1 when a transfer failed, so it has to be tested before
// it is added to a sum.
struct TCopy
{
    double Seconds = 0;
    double ServeCpu = 0; // the side that reads the file and sends
    double FetchCpu = 0; // the side that receives and writes
};

// The floor: the same bytes from file to socket to file, with nothing else.
TCopy RawCopy(const QString& target)
{
    auto [sending, receiving] = LoopbackLinkPair();
    // The loops below take a result of -1 as the end of the copy. On a non-blocking socket a full
    // or empty buffer would give just that (EAGAIN) and cut the copy short, so both ends are made
    // blocking.
    for (const TPeerLinkPtr& link : {sending, receiving})
        fcntl(link->Descriptor(), F_SETFL, fcntl(link->Descriptor(), F_GETFL) & ~O_NONBLOCK);
    TCopy copy;
    QElapsedTimer timer;
    timer.start();
    std::thread serve([&copy, link = sending] {
        const int file = ::open(QFile::encodeName(Source().Path).constData(), O_RDONLY);
        off_t offset = 0;
        // sendfile moves offset forward by what it sent, which may be less than Block, so the
        // condition alone drives the loop. It ends at FileBytes, or at a result of 0 or -1.
        while (offset<FileBytes&& ::sendfile(link->Descriptor(), file, &offset, Block)> 0) {
        }
        ::close(file);
        // Each thread writes its own field of copy, and the fields are read after the joins, so no
        // lock is needed.
        copy.ServeCpu = threadCpuSeconds();
    });
    std::thread fetch([&copy, &target, link = receiving] {
        const int file = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::unique_ptr<char[]> buffer(new char[Block]);
        qint64 due = FileBytes;
        // The end is found by counting, not by waiting for recv to return 0: the sending link is
        // still held open by this function while the threads run, so no end of stream would come.
        while (due > 0) {
            const ssize_t count =
                ::recv(link->Descriptor(), buffer.get(), size_t(std::min<qint64>(due, Block)), 0);
            // recv may return fewer bytes than asked for, so just count bytes are written and
            // subtracted. A closed link, an error or a short write ends the loop.
            if (count <= 0 || ::write(file, buffer.get(), size_t(count)) != count)
                break;
            due -= count;
        }
        ::close(file);
        copy.FetchCpu = threadCpuSeconds();
    });
    serve.join();
    fetch.join();
    // Read after both joins, so it spans the start of the threads up to the last write call
    // returning. Nothing forces the data to disk.
    copy.Seconds = double(timer.nsecsElapsed()) / 1e9;
    return copy;
}

// CPU seconds of this process's threads by name, read from /proc while they run.
class TThreadCpuWatch
{
public:
    // Samples every 5 ms, which works only while this thread runs its event loop. FTimer is also
    // the context of the connection, so the lambda cannot run after the member is gone.
    TThreadCpuWatch()
    {
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Sample(); });
        FTimer.start(5);
    }
    // Overwrites the entry of each thread found and removes none, so a thread that has ended keeps
    // its last sample. What it used after that sample is not counted.
    void Sample()
    {
        // The kernel reports these times in clock ticks; at 100 ticks a second, 250 ticks are 2.5
        // s.
        static const double tick = double(sysconf(_SC_CLK_TCK));
        QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
            const QString task = tasks.next();
            QFile comm(task + QStringLiteral("/comm"));
            QFile stat(task + QStringLiteral("/stat"));
            // A thread can end between the listing and the opening of its files. Skipping it keeps
            // its earlier sample.
            if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray name = comm.readAll().trimmed();
            // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
            const QByteArray line = stat.readAll();
            // A command name may itself hold spaces and parentheses, hence the search for the last
            // one; the 2 skips it and the space after it. From "42 (a b) S 1 ..." the first field
            // is "S".
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                FSeconds[task] = {name, (fields[11].toDouble() + fields[12].toDouble()) / tick};
        }
    }
    // Adds up all threads last seen under this name, as several may bear it, and gives 0 when none
    // was seen. A thread renamed after its start counts under the newer name, because the next
    // sample replaces both name and time.
    double Seconds(const QByteArray& name) const
    {
        double total = 0;
        for (const auto& [task, sample] : FSeconds) {
            if (sample.first == name)
                total += sample.second;
        }
        return total;
    }

private:
    QTimer FTimer;
    std::map<QString, std::pair<QByteArray, double>> FSeconds;
};

// The program's road: the peer connection, then the two transfer workers.
TCopy EngineCopy(const QString& saveFolder, std::optional<quint16> relayPort)
{
    // Lives until the function returns, since the filter below hands out its port during the whole
    // transfer.
    const TClosedLoopbackPort blocked;
    TTransferPair pair;
    pair.Receiver.Transfer.SetSavePath(saveFolder);
    const QFileInfo source(Source().Path);
    OfferPath(pair.Sender.Transfer.FileListItems(), source.path(), source.fileName());
    if (relayPort) {
        pair.UseRelay(*relayPort);
        const QString closed = QString::number(blocked.Port());
        // For these two commands the data is replaced by the blocked port's number, which steers
        // the peers away from a direct link; other commands pass unchanged. The port string is
        // captured by value because the filter outlives this block.
        pair.Filter = [closed](const QString& command, const QString& data) {
            return command == QLatin1String(P2P_SEND_ACTIVE_SERVER) ||
                           command == QLatin1String(P2P_R_S_DIRECT_CHANGE_RETRY)
                       ? closed
                       : data;
        };
    }
    // Created before the transfer starts, so that the workers are sampled from their beginning.
    TThreadCpuWatch cpu;
    QElapsedTimer timer;
    timer.start();
    pair.Sender.P2P.Start();
    const bool finished = pair.Finished(300s);
    TCopy copy;
    copy.Seconds = double(timer.nsecsElapsed()) / 1e9;
    copy.ServeCpu = cpu.Seconds("qirra-serve");
    copy.FetchCpu = cpu.Seconds("qirra-fetch");
    // A transfer that ended is not yet one that worked: the receiver must also have reported
    // success. Otherwise -1 tells the caller to drop the run.
    if (!finished || !pair.Receiver.HasEvent(tecReceiveSuccess))
        copy.Seconds = -1;
    return copy;
}

// Runs both copies in each iteration, so that they meet the same state of the machine. The
// library's own time per iteration therefore covers both, and the counters are what tells them
// apart.
void BesideRawCopy(benchmark::State& state, const char* name, std::optional<quint16> relayPort)
{
    // Makes the file before the timed loop starts and before RawCopy's thread asks for it.
    Source();
    TCopy raw;
    TCopy engine;
    int runs = 0;
    for (auto _ : state) {
        QTemporaryDir target;
        const TCopy rawRun = RawCopy(target.filePath(QStringLiteral("raw.bin")));
        // Frees the space of the first copy, so that the folder never holds two files of 1 GiB.
        QFile::remove(target.filePath(QStringLiteral("raw.bin")));
        const TCopy engineRun = EngineCopy(target.path(), relayPort);
        if (engineRun.Seconds < 0) {
            state.SkipWithError("the transfer did not finish");
            return;
        }
        raw.Seconds += rawRun.Seconds;
        raw.ServeCpu += rawRun.ServeCpu;
        raw.FetchCpu += rawRun.FetchCpu;
        engine.Seconds += engineRun.Seconds;
        engine.ServeCpu += engineRun.ServeCpu;
        engine.FetchCpu += engineRun.FetchCpu;
        ++runs;
    }
    // Means over the runs.
    const std::string prefix(name);
    // Megabytes of 10^6 bytes: three runs taking 3 s together give 1073.7 * 3 / 3, about 1074
    // MB/s.
    state.counters["raw_MBps"] = double(FileBytes) * runs / 1e6 / raw.Seconds;
    state.counters[prefix + "_MBps"] = double(FileBytes) * runs / 1e6 / engine.Seconds;
    // The sums cover the same runs, so they need no division. 1.5 s raw against 3 s for the engine
    // gives 0.5, half the speed of the raw copy.
    state.counters["ratio"] = raw.Seconds / engine.Seconds;
    state.counters["raw_serve_cpu_s"] = raw.ServeCpu / runs;
    state.counters["raw_fetch_cpu_s"] = raw.FetchCpu / runs;
    state.counters[prefix + "_serve_cpu_s"] = engine.ServeCpu / runs;
    state.counters[prefix + "_fetch_cpu_s"] = engine.FetchCpu / runs;
}

void BM_DirectBesideRawCopy(benchmark::State& state)
{
    BesideRawCopy(state, "direct", std::nullopt);
}
BENCHMARK(BM_DirectBesideRawCopy)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RelayBesideRawCopy(benchmark::State& state)
{
    // Started once, outside the timed loop, and kept as a local so that it outlives all the runs
    // below.
    TestServerProcess relay;
    if (!relay.Start()) {
        state.SkipWithError("the test server did not start");
        return;
    }
    BesideRawCopy(state, "relay", relay.RelayPort());
}
BENCHMARK(BM_RelayBesideRawCopy)->Iterations(3)->Unit(benchmark::kMillisecond);

// The receiving window's cancel in the middle of the file: the link is closed
// and the worker stopped. Measured until the fetching side's Stop returns, and
// until the serving side has reported its end.
void BM_CancelInTheMiddle(benchmark::State& state)
{
    Source();
    double stopMs = 0;
    double otherSideMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QTemporaryDir target;
        TTransferPair pair;
        pair.Receiver.Transfer.SetSavePath(target.path());
        const QFileInfo source(Source().Path);
        OfferPath(pair.Sender.Transfer.FileListItems(), source.path(), source.fileName());
        qint64 received = 0;
        QObject::connect(&pair.Receiver.Transfer, &TFileTransfer::OnProgress, &pair.Receiver.Transfer,
                         [&received](qint64 done, qint64) { received = done; });
        pair.Sender.P2P.Start();
        // Waits until more than 268,435,456 bytes have arrived, so that the cancel meets a
        // transfer in full flow with most of the file still due.
        if (!WaitUntil([&received] { return received > FileBytes / 4; }, 60s)) {
            state.SkipWithError("the transfer did not get going");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        pair.Receiver.P2P.SetActive(false);
        pair.Receiver.Transfer.Stop();
        stopMs += double(timer.nsecsElapsed()) / 1e6;
        WaitUntil([&pair] { return pair.Sender.HasEvent(tecSendError); }, 10s);
        // Counted from the same start as stopMs, so it includes the time Stop took.
        otherSideMs += double(timer.nsecsElapsed()) / 1e6;
        ++runs;
    }
    // The time per iteration also holds the transfer leading up to the cancel; these two means
    // leave it out.
    state.counters["stop_ms"] = stopMs / runs;
    state.counters["other_side_ended_ms"] = otherSideMs / runs;
}
BENCHMARK(BM_CancelInTheMiddle)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the benchmarks run, because the timers and queued signals need its event
    // loop.
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
