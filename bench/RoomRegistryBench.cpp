// A new-message push into the room registry with 20, 200 and 2,000 rooms side by
// side: counting it, moving its row to the top and refreshing the badge must not
// grow with the number of rooms. The baseline is the parse of the push alone.
#include "BenchApp.h"
#include "BenchChatViews.h"
#include "ChatPushes.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untZOLPacket.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <list>
#include <map>
#include <memory>

namespace {

// Pushes go round these many rooms spread over the list, each with its store open.
constexpr int PushedRooms = 16;

QString roomId(int index)
{
    return QStringLiteral("r-%1").arg(index, 5, 10, QLatin1Char('0'));
}

TItemChatRoom& roomOf(const TVqListItemEx& row)
{
    return *static_cast<TItemChatRoom*>(row.ItemData());
}

// A stand-in for the program's room list until the main window's own lands; then
// this benchmark should drive that one. A linked list with an index by room id:
// finding and moving a row cost O(1), so what is measured is the registry's own work.
class TBenchRoomList : public IRoomListView
{
public:
    explicit TBenchRoomList(TChatRoomHandler& rooms) : FRooms(rooms) {}

    void BuildChatRoomList() override
    {
        FRows.clear();
        FIndex.clear();
        const TVqStringList& list = FRooms.List();
        for (int index = 0; index < list.Count(); ++index)
            Append(*list.GetData(index));
        FRows.sort([](const auto& left, const auto& right) {
            // The list sorts by the rule the registry keeps its order by.
            return TChatRoomOrder::RowLess(Properties().Data.Main.ChatListMode, roomOf(*left),
                                           roomOf(*right));
        });
        for (auto row = FRows.begin(); row != FRows.end(); ++row)
            FIndex.insert(roomOf(**row).RoomID(), row);
    }
    // As the room list does: the row takes the entry's time and count again.
    TVqListItemEx* UpdateChatRoomItem(const QString& roomId) override
    {
        TVqListItemEx* row = FindChatRoomItem(roomId);
        const TVqStringItem* entry = FRooms.List().GetItem(roomId);
        if (row && entry)
            Fill(roomOf(*row), *entry);
        return row;
    }
    TVqListItemEx* FindChatRoomItem(const QString& roomId) const override
    {
        const auto found = FIndex.constFind(roomId);
        return found == FIndex.constEnd() ? nullptr : found.value()->get();
    }
    void DeleteChatRoomItem(TVqListItemEx&, bool) override {}
    void MoveChatRoomItem(TVqListItemEx& row, TVqListItemEx* before) override
    {
        const auto from = FIndex.value(roomOf(row).RoomID());
        FRows.splice(before ? FIndex.value(roomOf(*before).RoomID()) : FRows.end(), FRows, from);
    }
    void RepaintChatRoomList() override {}
    void ShowChatUnreadCount(qint32 count) override { benchmark::DoNotOptimize(count); }

    QString First() const { return roomOf(*FRows.front()).RoomID(); }

private:
    void Append(const TVqStringItem& entry)
    {
        auto row = std::make_unique<TVqListItemEx>();
        auto room = std::make_unique<TItemChatRoom>();
        room->SetRoomID(entry.GetValues(u"roomId"));
        Fill(*room, entry);
        row->SetItemData(std::move(room));
        FRows.push_back(std::move(row));
    }

    static void Fill(TItemChatRoom& room, const TVqStringItem& entry)
    {
        room.SetLastTime(entry.GetValues(u"last_msg_date"));
        room.SetUnreadCount(entry.GetInt(u"unread", 0));
    }

    using TRows = std::list<std::unique_ptr<TVqListItemEx>>;
    TChatRoomHandler& FRooms;
    TRows FRows;
    QHash<QString, TRows::iterator> FIndex;
};

QByteArray roomListBody(int rooms)
{
    QStringList objects;
    for (int i = 0; i < rooms; ++i)
        objects << QStringLiteral(R"({"roomId":"%1","room_type":"%2","room_name":"방 %3","unread":"%4",)"
                                  R"("last_msg_date":"2025-01-01 %5","dest_userid":"u%3","entered":"1"})")
                       .arg(roomId(i))
                       .arg(i % 3)
                       .arg(i)
                       .arg(i % 4)
                       .arg(QStringLiteral("%1:%2:00")
                                .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')));
    return QStringLiteral(R"({"result":"success","count":%1,"params":[%2]})")
        .arg(rooms)
        .arg(objects.join(u','))
        .toUtf8();
}

struct TBenchRegistry
{
    explicit TBenchRegistry(int rooms)
    {
        Rooms.SetUserID(QStringLiteral("bench"));
        Rooms.BindChatViews(Views.Services());
        Rooms.SetRoomListView(&List);
        TZOLPacket list;
        list.SetPTC(PTC_IMS_CHATROOM_ROOM_LIST);
        list.SetBody(roomListBody(rooms));
        Rooms.OnPacket(list);
        for (int i = 0; i < PushedRooms; ++i) {
            Pushed << roomId(i * rooms / PushedRooms);
            Rooms.GetChatHandler(Pushed.last());
        }
    }

    TBenchChatViews Views;
    TChatRoomHandler Rooms;
    TBenchRoomList List{Rooms};
    QStringList Pushed;
    qint64 Pushes = 0;
};

std::map<int, std::unique_ptr<TBenchRegistry>> Registries;
// Room ids repeat across the registries and their stores share the data root,
// so message ids rise over the whole run (an older id is a resent message).
qint64 NextCid = 1;

TBenchRegistry& registryOf(int rooms)
{
    std::unique_ptr<TBenchRegistry>& registry = Registries[rooms];
    if (!registry)
        registry = std::make_unique<TBenchRegistry>(rooms);
    return *registry;
}

void BM_ParsePushOnly(benchmark::State& state)
{
    qint64 cId = 1;
    for (auto _ : state) {
        const TZOLPacket packet = pushOf(roomId(int(cId % PushedRooms)), cId);
        benchmark::DoNotOptimize(packet.Json().JSON());
        ++cId;
    }
}

void BM_PushNewMessage(benchmark::State& state)
{
    TBenchRegistry& registry = registryOf(int(state.range(0)));
    for (auto _ : state) {
        const QString& room = registry.Pushed[int(registry.Pushes++ % PushedRooms)];
        registry.Rooms.OnPacket(pushOf(room, NextCid++));
    }
    if (registry.List.First() != registry.Pushed[int((registry.Pushes - 1) % PushedRooms)])
        state.SkipWithError("the pushed room is not on top");
    state.counters["rooms"] = double(registry.Rooms.List().Count());
}

} // namespace

BENCHMARK(BM_ParsePushOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushNewMessage)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunAppBenchmarks(
        argc, argv, [] { Properties().Data.Main.ChatListMode = tclmTime; }, [] { Registries.clear(); });
}
