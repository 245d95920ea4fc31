// The whole receive road of a chat push beside the frame cutter alone: bytes from
// the socket are cut into frames, become the core's packet and event data, go
// through the dispatcher's case table to the room registry and end in the room's
// store. Both read every body; the road copies a body once (cutter to packet).
#include "BenchApp.h"
#include "BenchChatViews.h"
#include "SteadyHeap.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untMainHandler.h"
#include "untMessengerClient.h"
#include "untMessengerProtocol.h"
#include "untProperties.h"
#include "untZOLData.h"
#include "untZOLObject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

namespace {

constexpr int Rooms = 16;
constexpr int PushesPerRun = 1000;
constexpr qsizetype ChunkSize = 64 * 1024;
// Every run's registry opens the same room stores, so message ids rise over the
// whole program (an older id is a resent message and is not counted).
qint64 NextCid = 1;

QString roomId(int index)
{
    return QStringLiteral("r-%1").arg(index, 3, 10, QLatin1Char('0'));
}

QByteArray roomListFrame()
{
    QStringList rooms;
    for (int i = 0; i < Rooms; ++i)
        rooms << QStringLiteral(R"({"roomId":"%1","room_type":"1","room_name":"방 %2","unread":"0",)"
                                R"("last_msg_date":"2025-01-01 00:00:00","dest_userid":"u%2","entered":"1"})")
                     .arg(roomId(i))
                     .arg(i);
    const QByteArray body = QStringLiteral(R"({"result":"success","count":%1,"params":[%2]})")
                                .arg(Rooms)
                                .arg(rooms.join(u','))
                                .toUtf8();
    return TZOLProtocol::MakePacket(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ROOM_LIST, QByteArrayView(body));
}

// PushesPerRun new messages round the rooms, each newer than any before.
QByteArray pushStream(qint64& nextCid)
{
    QByteArray stream;
    for (int i = 0; i < PushesPerRun; ++i, ++nextCid) {
        const QString fields =
            QStringLiteral(R"("roomId":"%1","cId":"%2","chatId":"c-%2","senderId":"u-other",)"
                           R"("chatType":"0","messageType":"0","title":"새 메시지 %2",)"
                           R"("message":"삼성전자 오늘 종가 얼마였나요? 내일 장 시작 전에 같이 봐요.",)"
                           R"("regDate":"2025-06-01 %3")")
                .arg(roomId(i % Rooms))
                .arg(nextCid)
                .arg(nextCid, 12, 10, QLatin1Char('0'));
        stream += TZOLProtocol::MakePacket(PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG,
                                           QStringLiteral("{%1,\"params\":{%1}}").arg(fields));
    }
    return stream;
}

template <typename Feed> void feedInChunks(const QByteArray& stream, const Feed& feed)
{
    for (qsizetype at = 0; at < stream.size(); at += ChunkSize)
        feed(QByteArrayView(stream).sliced(at, std::min(ChunkSize, stream.size() - at)));
}

quint32 checksum(QByteArrayView bytes)
{
    quint32 sum = 0;
    for (const char byte : bytes)
        sum = sum * 31 + static_cast<unsigned char>(byte);
    return sum;
}

void BM_FrameCutterAlone(benchmark::State& state)
{
    SteadyHeap();
    qint64 cId = 1;
    const QByteArray stream = pushStream(cId);
    TZOLFrameCutter cutter;
    quint32 sum = 0;
    const TZOLFrameCutter::TOnFrame read = [&sum](const TZOLFrameHeader& frame) {
        sum += checksum(frame.Body);
    };
    for (auto _ : state)
        feedInChunks(stream, [&](QByteArrayView chunk) { cutter.Feed(chunk, read); });
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * PushesPerRun);
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// Cut → core packet → event data → dispatcher → registry → room store.
void BM_ReceivePathToStore(benchmark::State& state)
{
    SteadyHeap();
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    TBenchChatViews views;
    TChatRoomHandler rooms;
    rooms.SetUserID(QStringLiteral("bench"));
    rooms.BindChatViews(views.Services());
    RegisterRoomCases(handler, rooms);
    quint32 sum = 0;
    TZOLProtocol protocol;
    protocol.SetOnPacket([&](TZOLPacket& packet) {
        const ZOLPtr<TZOLData> data = MakeZOL<TZOLData>(packet);
        sum += checksum(packet.BodyUtf8());
        handler.OnEvent(data.get());
    });
    protocol.PutData(roomListFrame());
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray stream = pushStream(NextCid);
        state.ResumeTiming();
        feedInChunks(stream, [&](QByteArrayView chunk) { protocol.PutData(chunk); });
        bytes += stream.size();
    }
    benchmark::DoNotOptimize(sum);
    if (rooms.TotalUnreadCount() < PushesPerRun)
        state.SkipWithError("the pushes did not reach the registry");
    state.SetItemsProcessed(state.iterations() * PushesPerRun);
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_FrameCutterAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceivePathToStore)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunAppBenchmarks(argc, argv, [] { Properties().Data.Main.ChatListMode = tclmTime; });
}
