// The main window's room list over 2,000 rooms, shown: a full build, a rebuild
// per keystroke of the search box, and a new-message push. The push's list
// share is timed call by call; the same pushes into a registry without a list
// are the baseline. "Laid out" runs add the tree view's own layout of the rows,
// which Qt defers to the event loop (painting is the row painter's and the
// style's, not measured here).
#include "BenchApp.h"
#include "BenchChatViews.h"
#include "ChatPushes.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untProperties.h"
#include "untRoomList.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untZOLPacket.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>
#include <type_traits>

namespace {

constexpr int RoomCount = 2000;
// Pushes go round these many rooms spread over the list, each with its store open.
constexpr int PushedRooms = 16;

const char* const StockNames[] = {"삼성전자", "카카오", "현대차", "네이버", "셀트리온",
                                  "LG화학",   "기아",   "한화",   "포스코", "SK하이닉스"};
const char* const ChannelTypes[] = {"PER", "SPL", "ORG", "ETC"};
const int RoomTypes[] = {0, 1, 1, 0, 2, 3, 6, 8, 1, 4};

QString roomId(int index)
{
    return QStringLiteral("r-%1").arg(index, 5, 10, QLatin1Char('0'));
}

QString stamp(int index)
{
    return QStringLiteral("2025-01-%1 %2:%3:00")
        .arg(1 + index / 1440 % 28, 2, 10, QLatin1Char('0'))
        .arg(index / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(index % 60, 2, 10, QLatin1Char('0'));
}

// Rooms as the server lists them. One room in ten names its stock in the last
// message; one in a hundred says "급등" there.
QByteArray roomListBody()
{
    QStringList rooms;
    for (int i = 0; i < RoomCount; ++i) {
        const QString stock = QString::fromUtf8(StockNames[i % 10]);
        rooms << QStringLiteral(
                     R"({"roomId":"%1","room_type":"%2","room_name":"%3 방 %4","title":"%5",)"
                     R"("last_msg_id":"c-%4","last_msg_date":"%6","room_reg_date":"2024-12-01 09:00:00",)"
                     R"("unread":"%7","entered":"1","dest_userid":"u%4","ownerId":"u%4",)"
                     R"("chnl_type":"%8","usercount":"3","userCountOpenType":"1","useNoti":"1",)"
                     R"("useAction":"1","ruid":"%4","roomShortid":"s%4","room_profile_image":"p%4.png",)"
                     R"("roomMember":[{"userid":"bench"},{"userid":"u%4"},{"userid":"v%4"}]})")
                     .arg(roomId(i))
                     .arg(RoomTypes[i % 10])
                     .arg(i % 10 == 3 ? stock : QStringLiteral("대화"))
                     .arg(i)
                     .arg(i % 100 == 7 ? QStringLiteral("%1 급등 소식").arg(stock)
                                       : QStringLiteral("오늘 %1 얘기").arg(stock))
                     .arg(stamp(i))
                     .arg(i % 4)
                     .arg(QString::fromLatin1(ChannelTypes[i / 10 % 4]));
    }
    return QStringLiteral(R"({"result":"success","count":%1,"params":[%2]})")
        .arg(RoomCount)
        .arg(rooms.join(u','))
        .toUtf8();
}

// Hands every call to the room list and adds up the time spent there.
class TTimedRoomList : public IRoomListView
{
public:
    explicit TTimedRoomList(TRoomList& list) : FList(list) {}

    void BuildChatRoomList() override
    {
        Timed([&] { FList.BuildChatRoomList(); });
    }
    TVqListItemEx* UpdateChatRoomItem(const QString& roomId) override
    {
        return Timed([&] { return FList.UpdateChatRoomItem(roomId); });
    }
    TVqListItemEx* FindChatRoomItem(const QString& roomId) const override
    {
        return Timed([&] { return FList.FindChatRoomItem(roomId); });
    }
    void DeleteChatRoomItem(TVqListItemEx& row, bool dropEmptyHeader) override
    {
        Timed([&] { FList.DeleteChatRoomItem(row, dropEmptyHeader); });
    }
    void MoveChatRoomItem(TVqListItemEx& row, TVqListItemEx* before) override
    {
        Timed([&] { FList.MoveChatRoomItem(row, before); });
    }
    void RepaintChatRoomList() override
    {
        Timed([&] { FList.RepaintChatRoomList(); });
    }
    void ShowChatUnreadCount(qint32 count) override
    {
        Timed([&] { FList.ShowChatUnreadCount(count); });
    }

    mutable std::chrono::nanoseconds Spent{};

private:
    template <typename TCall> std::invoke_result_t<TCall> Timed(TCall call) const
    {
        const auto start = std::chrono::steady_clock::now();
        struct TAdd
        {
            std::chrono::nanoseconds& Spent;
            std::chrono::steady_clock::time_point Start;
            ~TAdd() { Spent += std::chrono::steady_clock::now() - Start; }
        } add{Spent, start};
        return call();
    }

    TRoomList& FList;
};

// A registry of 2,000 rooms, with the room list shown in a panel of the main
// window's size, or without a list for the baseline.
struct TBenchRooms
{
    TBenchRooms(const QString& userId, bool withList)
    {
        Rooms.SetUserID(userId);
        Rooms.BindChatViews(Views.Services());
        if (withList) {
            Panel.resize(350, 600);
            new QVBoxLayout(&Panel);
            List = new TRoomList(Panel, Rooms, TUserDirectory());
            Timed = std::make_unique<TTimedRoomList>(*List);
            Rooms.SetRoomListView(Timed.get());
            Panel.show();
        }
        TZOLPacket list;
        list.SetPTC(PTC_IMS_CHATROOM_ROOM_LIST);
        list.SetBody(roomListBody());
        Rooms.OnPacket(list);
        for (int i = 0; i < PushedRooms; ++i) {
            Pushed << roomId(i * RoomCount / PushedRooms + 5);
            Rooms.GetChatHandler(Pushed.last());
        }
        QCoreApplication::processEvents();
    }
    ~TBenchRooms() { Rooms.SetRoomListView(nullptr); }

    // The room right below the pinned ones.
    QString FirstUnpinned() const
    {
        const TVqListView& view = List->ListView();
        for (int index = 0; index < view.topLevelItemCount(); ++index) {
            const auto* row = static_cast<const TVqListItemEx*>(view.topLevelItem(index));
            const auto* room = static_cast<const TItemChatRoom*>(row->ItemData());
            if (!room->Anchor())
                return room->RoomID();
        }
        return {};
    }

    TBenchChatViews Views;
    TChatRoomHandler Rooms;
    QWidget Panel;
    TRoomList* List = nullptr;
    std::unique_ptr<TTimedRoomList> Timed;
    QStringList Pushed;
    qint64 Pushes = 0;
};

std::unique_ptr<TBenchRooms> Baseline;
std::unique_ptr<TBenchRooms> Shown;
// The two registries' stores share the data root, so message ids rise over the
// whole run (an older id is a resent message).
qint64 NextCid = 1;

TBenchRooms& shown()
{
    if (!Shown)
        Shown = std::make_unique<TBenchRooms>(QStringLiteral("bench"), true);
    return *Shown;
}

void BM_BuildRoomList(benchmark::State& state)
{
    TBenchRooms& rooms = shown();
    Properties().Data.Main.ChatListMode = TChatListMode(state.range(0));
    const bool laidOut = state.range(1) != 0;
    for (auto _ : state) {
        rooms.List->BuildChatRoomList(QString());
        if (laidOut)
            rooms.List->ListView().doItemsLayout();
    }
    Properties().Data.Main.ChatListMode = tclmTime;
    rooms.List->BuildChatRoomList(QString());
    state.counters["rows"] = double(rooms.Rooms.List().Count());
}

void BM_FilterKeystroke(benchmark::State& state)
{
    TBenchRooms& rooms = shown();
    const QString filter = state.range(0) != 0 ? QStringLiteral("급등") : QStringLiteral("카카오");
    const bool laidOut = state.range(1) != 0;
    int kept = 0;
    for (auto _ : state) {
        rooms.List->BuildChatRoomList(filter);
        if (laidOut)
            rooms.List->ListView().doItemsLayout();
        kept = rooms.List->ListView().topLevelItemCount();
    }
    rooms.List->BuildChatRoomList(QString());
    state.counters["kept"] = kept;
}

void BM_PushRegistryOnly(benchmark::State& state)
{
    if (!Baseline)
        Baseline = std::make_unique<TBenchRooms>(QStringLiteral("bench-baseline"), false);
    for (auto _ : state) {
        const QString& room = Baseline->Pushed[int(Baseline->Pushes++ % PushedRooms)];
        Baseline->Rooms.OnPacket(pushOf(room, NextCid++));
    }
}

// With laidOut set, each push is followed by the view's layout of the rows.
void pushIntoShownList(benchmark::State& state, bool laidOut)
{
    TBenchRooms& rooms = shown();
    rooms.Timed->Spent = {};
    for (auto _ : state) {
        const QString& room = rooms.Pushed[int(rooms.Pushes++ % PushedRooms)];
        rooms.Rooms.OnPacket(pushOf(room, NextCid++));
        if (laidOut)
            rooms.List->ListView().doItemsLayout();
    }
    if (rooms.FirstUnpinned() != rooms.Pushed[int((rooms.Pushes - 1) % PushedRooms)])
        state.SkipWithError("the pushed room is not on top");
    state.counters["list_us"] = benchmark::Counter(
        std::chrono::duration<double, std::micro>(rooms.Timed->Spent).count() / double(state.iterations()));
}

void BM_PushWithRoomList(benchmark::State& state)
{
    pushIntoShownList(state, false);
}

void BM_PushWithRoomListLaidOut(benchmark::State& state)
{
    pushIntoShownList(state, true);
}

} // namespace

// Arguments: the order (1 by time, 0 by kind) or the filter (0 a stock name in
// one room of ten, 1 a word in one of a hundred); then 1 to lay the rows out.
BENCHMARK(BM_BuildRoomList)->ArgsProduct({{tclmTime, tclmType}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushRegistryOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushWithRoomList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushWithRoomListLaidOut)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    const auto setUp = [] {
        Properties().SetUserID(QStringLiteral("bench"));
        for (const int pinned : {3, 400, 1500})
            Properties().UserConfig().SetValue(QString::fromLatin1(Settings::RoomAnchorSection),
                                               roomId(pinned),
                                               QStringLiteral("2025010100000000%1").arg(pinned % 10));
        Properties().Data.Main.ChatListMode = tclmTime;
    };
    return RunAppBenchmarks(argc, argv, setUp, [] {
        Shown.reset();
        Baseline.reset();
    });
}
