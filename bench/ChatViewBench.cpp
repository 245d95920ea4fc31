// The chat window over stored rooms. Opening a room to its first painted frame
// in rooms of 10k and 1M stored messages: every iteration starts signed in with
// the room's store closed, as the first open after sign-in does, and the two
// sizes must cost the same. A burst of 1,000 pushed messages at 100 a second
// into an open room: the main thread's CPU time per message, from the packet
// to the painted row, with its median and 99th percentile.
#include "BenchApp.h"
#include "BenchChatViews.h"
#include "ChatPushes.h"
#include "ChatRoomFixture.h"
#include "ZOLPacketCodes.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatLayout.h"
#include "untChatRoomHandler.h"
#include "untVqJSON.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 OpenSizes[] = {10000, 1000000};
constexpr int BurstMessages = 1000;
constexpr int BurstIntervalMs = 10;

TZOLPacket roomList()
{
    QStringList rooms;
    for (const qint64 rows : OpenSizes)
        rooms << QStringLiteral(R"({"roomId":"%1","room_type":"1","room_name":"시세 토론 %2",)"
                                R"("ownerId":"%3","enableWriteMsg":"1"})")
                     .arg(FilledRoomId(rows))
                     .arg(rows)
                     .arg(User);
    TZOLPacket packet;
    packet.SetPTG(PTG_IMS_CHATROOM);
    packet.SetPTC(PTC_IMS_CHATROOM_ROOM_LIST);
    packet.SetBody(QStringLiteral(R"({"result":"success","count":%1,"params":[%2]})")
                       .arg(rooms.size())
                       .arg(rooms.join(u','))
                       .toUtf8());
    return packet;
}

// The server has nothing newer than the store.
TZOLPacket historyAnswer(const QString& roomId)
{
    TZOLPacket packet;
    packet.SetPTG(PTG_IMS_CHAT);
    packet.SetPTC(PTC_IMS_CHAT_LIST);
    packet.SetBody(
        QStringLiteral(R"({"result":"success","roomId":"%1","count":0,"params":[]})").arg(roomId).toUtf8());
    return packet;
}

// The signed-in user's registry after the room list, the server a sink.
struct TSignedIn
{
    TSignedIn()
    {
        Rooms.SetUserID(User);
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().SendCommand = [](qint32, qint32, const QByteArray&) {};
        Program.SendCommand = Rooms.Hooks().SendCommand;
        Rooms.OnPacket(roomList());
    }
    TBenchChatViews Views;
    TChatRoomHandler Rooms;
    TChatRoomStateHooks Program;
};

// Seen before the list paints; the paint is over when the event returns.
class TPaintWatch : public QObject
{
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Painted |= event->type() == QEvent::Paint;
        return false;
    }
};

std::unique_ptr<TfmChat> openWindow(TSignedIn& session, const QString& roomId)
{
    std::unique_ptr<TfmChat> window(TfmChat::Create(session.Rooms, session.Program, roomId, nullptr));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

void BM_OpenRoomToFirstPaint(benchmark::State& state)
{
    const QString roomId = FilledRoomId(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<TSignedIn>();
        state.ResumeTiming();
        std::unique_ptr<TfmChat> window = openWindow(*session, roomId);
        TPaintWatch watch;
        window->Body().ChatListControl->viewport()->installEventFilter(&watch);
        window->show();
        while (!watch.Painted)
            QCoreApplication::processEvents();
        state.PauseTiming();
        const bool shown = !window->Body().ChatListControl->Items().IsEmpty();
        window.reset();
        session.reset();
        if (!shown) {
            state.SkipWithError("the room opened without rows");
            break;
        }
        state.ResumeTiming();
    }
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// Each push arrives at the start of its 10 ms slot; the slot's events (the
// store, the list, the relayout timer, the paint) run before the next one.
void BM_PushBurstIntoOpenRoom(benchmark::State& state)
{
    const QString roomId = FilledRoomId(OpenSizes[0]);
    TSignedIn session;
    std::unique_ptr<TfmChat> window = openWindow(session, roomId);
    window->show();
    window->activateWindow();
    session.Rooms.OnPacket(historyAnswer(roomId));
    QEventLoop slot;
    QTimer slotEnd;
    slotEnd.setTimerType(Qt::PreciseTimer);
    slotEnd.setSingleShot(true);
    QObject::connect(&slotEnd, &QTimer::timeout, &slot, &QEventLoop::quit);
    slotEnd.start(100);
    slot.exec();

    std::vector<double> perMessage;
    std::vector<double> perPacket;
    // Across repetitions in one process: a stored message pushed again is ignored.
    static qint64 cid = OpenSizes[0];
    const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        // As the core hands it over: the frame's bytes, parsed by the handlers.
        const TZOLPacket push = pushOf(roomId, ++cid);
        QElapsedTimer wall;
        wall.start();
        const double start = threadCpuMs();
        session.Rooms.OnPacket(push);
        perPacket.push_back(threadCpuMs() - start);
        slotEnd.start(std::max<int>(0, BurstIntervalMs - int(wall.elapsed())));
        slot.exec();
        const double spent = threadCpuMs() - start;
        perMessage.push_back(spent);
        state.SetIterationTime(spent / 1e3);
    }
    // Every thread's share, the writer thread's commits among them.
    state.counters["process_ms_per_message"] =
        (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / double(perMessage.size());
    // What the quiet moment after the burst owes: the stock texts and the checkpoint.
    const double quietStart = threadCpuMs();
    slotEnd.start(1500);
    slot.exec();
    state.counters["after_burst_ms"] = threadCpuMs() - quietStart;
    const auto spread = [&state](std::vector<double>& times, const char* median, const char* p99) {
        std::sort(times.begin(), times.end());
        state.counters[median] = times[times.size() / 2];
        state.counters[p99] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    };
    spread(perMessage, "median_ms", "p99_ms");
    state.counters["p90_ms"] = perMessage[perMessage.size() * 90 / 100];
    state.counters["p95_ms"] = perMessage[perMessage.size() * 95 / 100];
    state.counters["max_ms"] = perMessage.back();
    // The packet's own part: the store and the new row, before the events run.
    spread(perPacket, "packet_median_ms", "packet_p99_ms");
    state.counters["rows"] = double(window->Body().ChatListControl->Items().Count());
}

} // namespace

BENCHMARK(BM_OpenRoomToFirstPaint)
    ->ArgName("messages")
    ->Arg(OpenSizes[0])
    ->Arg(OpenSizes[1])
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushBurstIntoOpenRoom)
    ->Iterations(BurstMessages)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunAppBenchmarks(argc, argv, [] {
        StorePageKey(User); // the sign-in
        for (const qint64 rows : OpenSizes)
            BuildFilledRoom(rows);
    });
}
