// The per-room chat store beside raw SQLCipher calls on the same schema, key,
// pragmas and open checks: pushes stored one by one, history answers in
// batches, opening and paging rooms of 10k, 100k and 1M messages, and opening
// many rooms after sign-in. Wall time, as much of a store's cost is waiting on the disk.
#include "untChatHandler.h"
#include "untVqJSON.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const QString User = QStringLiteral("bench01");
constexpr int OpenedRooms = 200;

// ---- raw SQLCipher: the same file, key, pragmas and checks, no wrapper ----

void Check(sqlite3* db, int result)
{
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

bool IsPlainFile(const char* file)
{
    constexpr char PlainHeader[] = "SQLite format 3";
    char header[sizeof PlainHeader] = {};
    const int descriptor = ::open(file, O_RDONLY);
    if (descriptor < 0)
        return false;
    const bool plain = ::read(descriptor, header, sizeof header) == sizeof header &&
                       std::memcmp(header, PlainHeader, sizeof header) == 0;
    ::close(descriptor);
    return plain;
}

class TRawStore
{
public:
    // Opens an existing room as the store does: its folder made sure of, the file
    // checked for a plain header, keyed and read, the pragmas, then the schema.
    explicit TRawStore(const QString& path)
    {
        const QByteArray file = QFile::encodeName(path);
        ::mkdir(file.left(file.lastIndexOf('/')).constData(), 0700);
        if (IsPlainFile(file.constData()))
            throw std::runtime_error("a plain room file");
        Check(FDb,
              sqlite3_open_v2(file.constData(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        const QByteArray key = "x'" + StorePageKey(User).toHex() + "'";
        Check(FDb, sqlite3_key(FDb, key.constData(), static_cast<int>(key.size())));
        Exec("PRAGMA cipher_page_size = 4096");
        Exec("SELECT count(*) FROM sqlite_master");
        Exec("PRAGMA synchronous = NORMAL");
        Exec("PRAGMA journal_mode = WAL");
        if (!HasTable("CHATDATA") ||
            !HasColumns("CHATDATA",
                        {"SAVE_FILE", "SITE_INFO", "MESSAGE_MORE", "ATTACHMENT_LONG", "STOCK_INFO"}) ||
            !HasColumns("CHATUSER", {"DELETED", "FLAG"}) || !HasTable("NOTICEDATA"))
            throw std::runtime_error("the room's schema is not current");
    }
    ~TRawStore()
    {
        for (sqlite3_stmt* statement : FStatements)
            sqlite3_finalize(statement);
        sqlite3_close(FDb);
    }

    void Exec(const char* sql) { Check(FDb, sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr)); }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        Check(FDb, sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr));
        FStatements.push_back(statement);
        return statement;
    }
    sqlite3* Db() const { return FDb; }

private:
    bool HasTable(const char* name)
    {
        sqlite3_stmt* table = nullptr;
        Check(FDb,
              sqlite3_prepare_v2(FDb, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                                 &table, nullptr));
        sqlite3_bind_text(table, 1, name, -1, SQLITE_STATIC);
        const bool found = sqlite3_step(table) == SQLITE_ROW;
        sqlite3_finalize(table);
        return found;
    }

    // Every column the store would otherwise add, names matched without regard to case.
    bool HasColumns(const char* table, std::initializer_list<const char*> columns)
    {
        const QByteArray sql = QByteArray("PRAGMA table_info(\"") + table + "\")";
        sqlite3_stmt* info = nullptr;
        Check(FDb, sqlite3_prepare_v2(FDb, sql.constData(), -1, &info, nullptr));
        size_t found = 0;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const auto name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
            found += std::count_if(columns.begin(), columns.end(),
                                   [name](const char* column) { return sqlite3_stricmp(name, column) == 0; });
        }
        sqlite3_finalize(info);
        return found == columns.size();
    }

    sqlite3* FDb = nullptr;
    std::vector<sqlite3_stmt*> FStatements;
};

constexpr char RawInsertSql[] =
    "INSERT OR IGNORE INTO CHATDATA (CID, CHAT_ID, OWNER_ID, CHAT_TYPE, MESSAGE_TYPE, STAFFMSG, SENDERNAME, "
    "TITLE, MESSAGE, ATTACHMENT, REG_DATE, MESSAGE_MORE, TXT_TYPE) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

void BindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void RawInsert(sqlite3* db, sqlite3_stmt* insert, const TChatRecord& record)
{
    sqlite3_bind_int64(insert, 1, record.cID);
    BindText(insert, 2, record.Chat_ID);
    BindText(insert, 3, record.Owner_ID);
    sqlite3_bind_int64(insert, 4, record.Chat_Type);
    sqlite3_bind_int64(insert, 5, record.Message_Type);
    sqlite3_bind_int64(insert, 6, record.StaffMsg);
    BindText(insert, 7, record.SenderName);
    BindText(insert, 8, record.Title);
    BindText(insert, 9, record.Message_Text);
    BindText(insert, 10, record.Attachment);
    BindText(insert, 11, record.Reg_Date);
    sqlite3_bind_int64(insert, 12, record.Message_More);
    sqlite3_bind_int64(insert, 13, record.Txt_Type);
    Check(db, sqlite3_step(insert));
    sqlite3_reset(insert);
}

// ---- the rooms ----

// Creates the room's file with its schema through the store, so both sides work on the same tables.
QString NewRoom(const QString& roomId)
{
    TChatHandler store;
    store.SetUserID(User);
    store.SetRoomID(roomId);
    store.DeleteDB();
    store.OpenDB();
    return store.DBFile();
}

QString RoomFile(const QString& roomId)
{
    return ChatDataFolder(User) + ChatStoreFileName(roomId);
}

std::unique_ptr<TChatHandler> OpenRoom(const QString& roomId)
{
    auto store = std::make_unique<TChatHandler>();
    store->SetUserID(User);
    store->SetRoomID(roomId);
    store->OpenDB();
    return store;
}

TChatRecord Push(qint64 cid)
{
    TChatRecord record;
    record.cID = cid;
    record.Chat_ID = QStringLiteral("C%1").arg(cid, 10, 10, QLatin1Char('0'));
    record.Owner_ID = QStringLiteral("investor%1").arg(cid % 50);
    record.Message_Text =
        QStringLiteral("삼성전자 오늘 종가 확인하셨나요? 외국인 순매수 %1억").arg(cid % 997);
    record.SenderName = QStringLiteral("주식투자자%1").arg(cid % 50);
    record.Reg_Date = QStringLiteral("20261216%1").arg(100000 + cid % 899999);
    return record;
}

// A message list answer's array: cId a number, the rest texts as the server writes them.
rapidjson::Document HistoryAnswer(qint64 firstCid, int count)
{
    rapidjson::Document answer;
    answer.SetArray();
    auto& allocator = answer.GetAllocator();
    for (qint64 cid = firstCid; cid < firstCid + count; ++cid) {
        const TChatRecord record = Push(cid);
        rapidjson::Value message(rapidjson::kObjectType);
        const auto text = [&](const char* name, const QString& value) {
            const QByteArray utf8 = value.toUtf8();
            message.AddMember(
                rapidjson::StringRef(name),
                rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), allocator),
                allocator);
        };
        message.AddMember("cId", rapidjson::Value(static_cast<int64_t>(cid)), allocator);
        text("chatId", record.Chat_ID);
        text("ownerId", record.Owner_ID);
        text("chatType", QStringLiteral("0"));
        text("messageType", QStringLiteral("0"));
        text("message", record.Message_Text);
        text("title", QString());
        text("attachment", QString());
        text("reg_date", record.Reg_Date);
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
        sqlite3_bind_text(insert, index, "", 0, SQLITE_STATIC);
    } else if (number) {
        const rapidjson::Value& value = found->value;
        sqlite3_bind_int64(insert, index, value.IsInt64() ? value.GetInt64() : std::atoll(value.GetString()));
    } else {
        sqlite3_bind_text(insert, index, found->value.GetString(),
                          static_cast<int>(found->value.GetStringLength()), SQLITE_STATIC);
    }
}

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

constexpr qint64 RoomSizes[] = {10000, 100000, 1000000};

QString FilledRoomId(qint64 rows)
{
    return QStringLiteral("filled-room-%1").arg(rows);
}

// Written once per run in one transaction, with the texts of Push() made once
// and the numbers formatted in place.
void BuildFilledRoom(qint64 rows)
{
    TRawStore raw(NewRoom(FilledRoomId(rows)));
    // A fixture: written straight into the file, not through the WAL and a checkpoint.
    raw.Exec("PRAGMA journal_mode = OFF");
    raw.Exec("PRAGMA cache_size = -262144");
    sqlite3_stmt* insert = raw.Prepare(RawInsertSql);
    std::vector<QByteArray> texts;
    for (qint64 variant = 0; variant < 997; ++variant)
        texts.push_back(Push(variant).Message_Text.toUtf8());
    const QByteArray sender = Push(0).SenderName.toUtf8();
    char chatId[16];
    char owner[16];
    char regDate[16];
    raw.Exec("BEGIN");
    for (qint64 cid = 1; cid <= rows; ++cid) {
        const auto text = [insert](int index, const char* value, int size) {
            sqlite3_bind_text(insert, index, value, size, SQLITE_STATIC);
        };
        sqlite3_bind_int64(insert, 1, cid);
        text(2, chatId, std::snprintf(chatId, sizeof chatId, "C%010lld", static_cast<long long>(cid)));
        text(3, owner, std::snprintf(owner, sizeof owner, "investor%lld", static_cast<long long>(cid % 50)));
        for (const int index : {4, 5, 6, 12, 13})
            sqlite3_bind_int64(insert, index, 0);
        text(7, sender.constData(), static_cast<int>(sender.size()));
        text(8, "", 0);
        const QByteArray& message = texts[static_cast<size_t>(cid % 997)];
        text(9, message.constData(), static_cast<int>(message.size()));
        text(10, "", 0);
        text(11, regDate, std::snprintf(regDate, sizeof regDate, "20261216%lld", 100000 + cid % 899999));
        Check(raw.Db(), sqlite3_step(insert));
        sqlite3_reset(insert);
    }
    raw.Exec("COMMIT");
    raw.Exec("PRAGMA journal_mode = WAL");
}

// Older pages spread over the whole room, not just the cached end.
qint64 OlderCid(int64_t iteration, qint64 rows)
{
    return 1000 + (iteration * 104729) % (rows - 2000);
}

constexpr const char16_t* PageColumns[] = {u"CID", u"CHAT_ID", u"OWNER_ID", u"MESSAGE", u"REG_DATE"};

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
    Check(db, result);
    sqlite3_reset(page);
}

constexpr char LatestPageSql[] =
    "SELECT * FROM (SELECT * FROM CHATDATA ORDER BY CID DESC LIMIT 30) ORDER BY CID";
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
    for (auto _ : state)
        RawInsert(raw.Db(), insert, Push(++cid));
}

void BM_HistoryAnswer_Store(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    const QString roomId = QStringLiteral("history-store-%1").arg(batch);
    NewRoom(roomId);
    auto store = OpenRoom(roomId);
    const rapidjson::Document answer = HistoryAnswer(1, batch * static_cast<int>(state.max_iterations));
    rapidjson::SizeType next = 0;
    for (auto _ : state) {
        store->BeginTrans();
        for (int i = 0; i < batch; ++i)
            store->InsertMessage(answer[next++]);
        store->CommitTrans();
    }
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
    TRawStore raw(RoomFile(FilledRoomId(state.range(0))));
    sqlite3_stmt* page = raw.Prepare(LatestPageSql);
    for (auto _ : state)
        RawReadPage(raw.Db(), page);
}

void BM_OlderPage_Store(benchmark::State& state)
{
    auto store = OpenRoom(FilledRoomId(state.range(0)));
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
        std::vector<decltype(open(QString()))> stores;
        for (const QString& roomId : roomIds)
            stores.push_back(open(roomId));
        state.PauseTiming();
        stores.clear();
        state.ResumeTiming();
    }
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

void RoomSizeArgs(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("messages")->UseRealTime()->Unit(benchmark::kMicrosecond);
    for (const qint64 rows : RoomSizes)
        benchmark->Arg(rows);
}

BENCHMARK(BM_PushOneByOne_Store)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushOneByOne_Raw)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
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
    QTemporaryDir home;
    qputenv("QIRRA_HOME", home.path().toUtf8());
    StorePageKey(User); // the sign-in
    for (const qint64 rows : RoomSizes)
        BuildFilledRoom(rows);
    BuildOpenedRooms();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
