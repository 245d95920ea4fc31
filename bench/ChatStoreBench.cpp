// The per-room chat store beside raw SQLCipher calls on the same schema, key,
// pragmas and open checks: pushes stored one by one, history answers in
// batches, opening and paging rooms of 10k, 100k and 1M messages, and opening
// many rooms after sign-in. Wall time, as much of a store's cost is waiting on the disk.
#include "ChatRoomFixture.h"
#include "untChatHandler.h"
#include "untVqJSON.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int OpenedRooms = 200;

// A message list answer's array: cId a number, the rest texts as the server writes them.
rapidjson::Document HistoryAnswer(qint64 firstCid, int count)
{
    rapidjson::Document answer;
    answer.SetArray();
    auto& allocator = answer.GetAllocator();
    for (qint64 cid = firstCid; cid < firstCid + count; ++cid) {
        // The records come from Push, as in the push benchmarks, so a history message carries the
        // same sender, text and date as the pushed one with that cid.
        const TChatData record = Push(cid);
        rapidjson::Value message(rapidjson::kObjectType);
        const auto text = [&](const char* name, const QString& value) {
            const QByteArray utf8 = value.toUtf8();
            // The value is built with the allocator, which copies the bytes, because utf8 dies
            // when the lambda returns. The name is only referenced, so callers must pass a
            // literal.
            message.AddMember(
                rapidjson::StringRef(name),
                rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), allocator),
                allocator);
        };
        message.AddMember("cId", rapidjson::Value(static_cast<int64_t>(cid)), allocator);
        text("chatId", record.ChatID);
        text("ownerId", record.SenderId);
        text("chatType", QStringLiteral("0"));
        text("messageType", QStringLiteral("0"));
        text("message", record.MessageText);
        text("title", QString());
        text("attachment", QString());
        text("reg_date", record.ChatDate);
        text("staffMsg", QStringLiteral("0"));
        text("senderName", record.SenderName);
        text("message_more", QStringLiteral("0"));
        text("txtType", QStringLiteral("0"));
        answer.PushBack(message, allocator);
    }
    return answer;
}

// What hand-written code binds from a message object: strings straight from
// the parsed bytes, numbers from numbers or from their text.
void RawBindJson(sqlite3_stmt* insert, int index, const rapidjson::Value& message, const char* name,
                 bool number)
{
    const auto found = message.FindMember(name);
    if (found == message.MemberEnd()) {
        // A member the message lacks binds as empty text, not NULL, even for a number column.
        sqlite3_bind_text(insert, index, "", 0, SQLITE_STATIC);
    } else if (number) {
        const rapidjson::Value& value = found->value;
        // A number member must be an int64 or a string, as GetString takes nothing else: cId goes
        // through GetInt64, while chatType "0" goes through atoll and binds 0.
        sqlite3_bind_int64(insert, index, value.IsInt64() ? value.GetInt64() : std::atoll(value.GetString()));
    } else {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the message must stay
        // alive and unchanged until the insert has been stepped.
        sqlite3_bind_text(insert, index, found->value.GetString(),
                          static_cast<int>(found->value.GetStringLength()), SQLITE_STATIC);
    }
}

// Entry i of the table binds to parameter i + 1, as SQLite counts parameters from 1, so the order
// here has to follow the placeholders of the prepared insert. Every parameter is bound again for
// each message, which matters because sqlite3_reset keeps the old bindings.
void RawInsertJson(sqlite3* db, sqlite3_stmt* insert, const rapidjson::Value& message)
{
    const struct
    {
        const char* name;
        bool number;
    } columns[] = {{"cId", true},         {"chatId", false},     {"ownerId", false},
                   {"chatType", true},    {"messageType", true}, {"staffMsg", true},
                   {"senderName", false}, {"title", false},      {"message", false},
                   {"attachment", false}, {"reg_date", false},   {"message_more", true},
                   {"txtType", true}};
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
        RawBindJson(insert, i + 1, message, columns[i].name, columns[i].number);
    Check(db, sqlite3_step(insert));
    sqlite3_reset(insert);
}

// Older pages spread over the whole room, not just the cached end.
qint64 OlderCid(int64_t iteration, qint64 rows)
{
    // The result lies from 1000 to rows - 1001, and rows must be above 2000. With 10,000 rows the
    // iterations 0, 1 and 2 give 1000, 1729 and 2458. The step shares no factor with 8,000, so no
    // cid comes back before all 8,000 have been used.
    return 1000 + (iteration * 104729) % (rows - 2000);
}

// RawReadPage reads five columns by index. Both lists have to stand for the same columns, or the
// two sides no longer do equal work.
constexpr const char16_t* PageColumns[] = {u"CID", u"CHAT_ID", u"OWNER_ID", u"MESSAGE", u"REG_DATE"};

// Expects a select to have run just before and leaves the store at its end, so each iteration
// selects again. Each value is looked up by column name, a cost the raw side does not have.
void ReadPage(TChatHandler& store)
{
    for (; !store.Eof(); store.Next()) {
        for (const char16_t* column : PageColumns)
            benchmark::DoNotOptimize(store.Value(column));
    }
}

void RawReadPage(sqlite3* db, sqlite3_stmt* page)
{
    // Column indexes known in advance; texts turned into QString as any Qt caller would.
    const int columns[] = {0, 1, 2, 8, 12};
    int result;
    while ((result = sqlite3_step(page)) == SQLITE_ROW) {
        for (const int column : columns) {
            benchmark::DoNotOptimize(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(page, column)),
                                  sqlite3_column_bytes(page, column)));
        }
    }
    // The loop ends on any result but a row, so Check sees both the normal end and an error.
    Check(db, result);
    // Without the reset the next iteration could not bind a new cid to the statement.
    sqlite3_reset(page);
}

// The inner query takes the 30 highest cids and the outer one turns them to ascending order: of
// cids 1 to 10,000 it returns 9,971 up to 10,000.
constexpr char LatestPageSql[] =
    "SELECT * FROM (SELECT * FROM CHATDATA ORDER BY CID DESC LIMIT 30) ORDER BY CID";
// Rows stay newest first here: for ?1 = 1729 in a room without gaps the page runs from 1728 down
// to 1699.
constexpr char OlderPageSql[] = "SELECT * FROM CHATDATA WHERE CID < ?1 ORDER BY CID DESC LIMIT 30";

// ---- benchmarks ----

void BM_PushOneByOne_Store(benchmark::State& state)
{
    NewRoom(QStringLiteral("push-store"));
    auto store = OpenRoom(QStringLiteral("push-store"));
    qint64 cid = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->InsertMessage(Push(++cid)));
}

void BM_PushOneByOne_Raw(benchmark::State& state)
{
    TRawStore raw(NewRoom(QStringLiteral("push-raw")));
    sqlite3_stmt* insert = raw.Prepare(RawInsertSql);
    qint64 cid = 0;
    // The insert is prepared once and reused, and the message is built inside the timed loop on
    // both sides.
    for (auto _ : state)
        RawInsert(raw.Db(), insert, Push(++cid));
}

void BM_HistoryAnswer_Store(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    // The batch size is part of the room's name, so the runs of 30 and 300 do not write into the
    // same room.
    const QString roomId = QStringLiteral("history-store-%1").arg(batch);
    NewRoom(roomId);
    auto store = OpenRoom(roomId);
    // Messages for all iterations are made before the timing starts, 30 * 300 = 9,000 or 300 * 60
    // = 18,000. The index next runs through them once, so no cid is inserted twice.
    const rapidjson::Document answer = HistoryAnswer(1, batch * static_cast<int>(state.max_iterations));
    rapidjson::SizeType next = 0;
    for (auto _ : state) {
        store->BeginTrans();
        // Turning JSON into TChatData is timed too, as the raw side also starts from the parsed
        // message.
        for (int i = 0; i < batch; ++i)
            store->InsertMessage(TChatData::FromHistory(answer[next++]));
        store->CommitTrans();
    }
    // Counts messages rather than batches, so the rates for 30 and 300 can be compared.
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_HistoryAnswer_Raw(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    TRawStore raw(NewRoom(QStringLiteral("history-raw-%1").arg(batch)));
    sqlite3_stmt* insert = raw.Prepare(RawInsertSql);
    const rapidjson::Document answer = HistoryAnswer(1, batch * static_cast<int>(state.max_iterations));
    rapidjson::SizeType next = 0;
    for (auto _ : state) {
        raw.Exec("BEGIN");
        for (int i = 0; i < batch; ++i)
            RawInsertJson(raw.Db(), insert, answer[next++]);
        raw.Exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_LatestPage_Store(benchmark::State& state)
{
    auto store = OpenRoom(FilledRoomId(state.range(0)));
    for (auto _ : state) {
        store->SelectMessageLast();
        ReadPage(*store);
    }
}

void BM_LatestPage_Raw(benchmark::State& state)
{
    // Opens a room that main has already filled; the file and the statement are ready before the
    // timing starts.
    TRawStore raw(RoomFile(FilledRoomId(state.range(0))));
    sqlite3_stmt* page = raw.Prepare(LatestPageSql);
    for (auto _ : state)
        RawReadPage(raw.Db(), page);
}

void BM_OlderPage_Store(benchmark::State& state)
{
    auto store = OpenRoom(FilledRoomId(state.range(0)));
    // Both older page benchmarks count from 0, so they ask for the same sequence of cids.
    int64_t i = 0;
    for (auto _ : state) {
        store->SelectMessagePrev(OlderCid(i++, state.range(0)), -1);
        ReadPage(*store);
    }
}

void BM_OlderPage_Raw(benchmark::State& state)
{
    TRawStore raw(RoomFile(FilledRoomId(state.range(0))));
    sqlite3_stmt* page = raw.Prepare(OlderPageSql);
    int64_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(page, 1, OlderCid(i++, state.range(0)));
        RawReadPage(raw.Db(), page);
    }
}

QString OpenedRoomId(int index)
{
    return QStringLiteral("room-%1").arg(index);
}

// Must run before the sign-in benchmarks, which open these rooms by the same ids. Each room gets
// its 50 messages in one transaction, and its store is released before the next room is made.
void BuildOpenedRooms()
{
    for (int index = 0; index < OpenedRooms; ++index) {
        NewRoom(OpenedRoomId(index));
        auto store = OpenRoom(OpenedRoomId(index));
        store->BeginTrans();
        for (qint64 cid = 1; cid <= 50; ++cid)
            store->InsertMessage(Push(cid));
        store->CommitTrans();
    }
}

std::unique_ptr<TRawStore> OpenRawRoom(const QString& roomId)
{
    return std::make_unique<TRawStore>(RoomFile(roomId));
}

// Opens the rooms; closing them again is not timed.
template <typename TOpen> void OpenRooms(benchmark::State& state, const QStringList& roomIds, TOpen open)
{
    for (auto _ : state) {
        // Holds whatever open returns, so one template serves both sides. All stores of an
        // iteration stay open together until the clear.
        std::vector<decltype(open(QString()))> stores;
        for (const QString& roomId : roomIds)
            stores.push_back(open(roomId));
        state.PauseTiming();
        // Cleared while the clock is paused; left to the end of the scope, the closing would be
        // timed.
        stores.clear();
        state.ResumeTiming();
    }
    // The inverted rate is time / (iterations * rooms), in seconds: 200 rooms opened in 400 ms
    // give 0.002.
    state.counters["per_store"] = benchmark::Counter(
        roomIds.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every room of the signed-in user.
QStringList SignedInRooms()
{
    QStringList roomIds;
    for (int index = 0; index < OpenedRooms; ++index)
        roomIds << OpenedRoomId(index);
    return roomIds;
}

void BM_OpenRoomsAfterSignIn_Store(benchmark::State& state)
{
    OpenRooms(state, SignedInRooms(), OpenRoom);
}

void BM_OpenRoomsAfterSignIn_Raw(benchmark::State& state)
{
    OpenRooms(state, SignedInRooms(), OpenRawRoom);
}

void BM_OpenRoom_Store(benchmark::State& state)
{
    // With a single room in the list, per_store equals the time of one iteration.
    OpenRooms(state, {FilledRoomId(state.range(0))}, OpenRoom);
}

void BM_OpenRoom_Raw(benchmark::State& state)
{
    OpenRooms(state, {FilledRoomId(state.range(0))}, OpenRawRoom);
}

// Paid once per sign-in, never per room.
void BM_DeriveStoreKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DeriveStoreKey("aes-ecb-128:0123456789abcdef", "5F4DCC3B5AA765D61D8327DEB882CF99"));
}

} // namespace

// Takes its sizes from RoomSizes, as main does when it fills the rooms, so state.range(0) always
// names a room that was built.
void RoomSizeArgs(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("messages")->UseRealTime()->Unit(benchmark::kMicrosecond);
    for (const qint64 rows : RoomSizes)
        benchmark->Arg(rows);
}

// The fixed count makes both sides insert the same 10,000 messages and so end with equally full
// rooms. Left to itself, the library would pick a count for each.
BENCHMARK(BM_PushOneByOne_Store)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushOneByOne_Raw)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
// History runs need a fixed count as well, since it decides how large an answer is built in
// memory.
BENCHMARK(BM_HistoryAnswer_Store)->Arg(30)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryAnswer_Raw)->Arg(30)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryAnswer_Store)->Arg(300)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryAnswer_Raw)->Arg(300)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenRoom_Store)->Apply(RoomSizeArgs);
BENCHMARK(BM_OpenRoom_Raw)->Apply(RoomSizeArgs);
BENCHMARK(BM_LatestPage_Store)->Apply(RoomSizeArgs);
BENCHMARK(BM_LatestPage_Raw)->Apply(RoomSizeArgs);
BENCHMARK(BM_OlderPage_Store)->Apply(RoomSizeArgs);
BENCHMARK(BM_OlderPage_Raw)->Apply(RoomSizeArgs);
BENCHMARK(BM_OpenRoomsAfterSignIn_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRoomsAfterSignIn_Raw)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeriveStoreKey)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Lives until main returns and then removes the directory with its contents, so it has to
    // outlast the benchmarks.
    QTemporaryDir home;
    // Set ahead of the key and the rooms, so that the whole setup runs with the temporary home.
    qputenv("QIRRA_HOME", home.path().toUtf8());
    StorePageKey(User); // the sign-in
    // All rooms are built even when a filter picks a single benchmark, as the filter applies only
    // in RunSpecifiedBenchmarks.
    for (const qint64 rows : RoomSizes)
        BuildFilledRoom(rows);
    BuildOpenedRooms();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
