/*
 * Sets up encrypted room databases that can be reached either through TChatHandler or through bare
 * sqlite3 calls. NewRoom lets the handler create the file and hands back its path; TRawStore then
 * opens that path by itself, and it checks the tables but creates none, so NewRoom has to come
 * first. RawInsert and BuildFilledRoom both bind the parameters of RawInsertSql by number, so the
 * three change together. User is shared by both sides, since the raw side derives its key from it.
 */
#pragma once

// Chat rooms for the benchmarks: a signed-in user's room files made through the
// store, raw SQLCipher access to them on the same key, pragmas and checks, and
// rooms filled with a given number of messages in one go.
#include "untChatHandler.h"

#include <QFile>
#include <QString>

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

inline const QString User = QStringLiteral("bench01");

// ---- raw SQLCipher: the same file, key, pragmas and checks, no wrapper ----

inline void Check(sqlite3* db, int result)
{
    // ROW and DONE are the normal results of sqlite3_step, so one check serves for steps as well
    // as for calls that return OK.
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline bool IsPlainFile(const char* file)
{
    // The array's size counts the closing zero: 15 characters and the zero make the 16 bytes that
    // open an unencrypted SQLite file. A missing file or one shorter than 16 bytes counts as not
    // plain.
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

// Owns the connection and each statement handed out by Prepare, so those statements are valid only
// as long as this object.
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
        // The x'...' form gives SQLCipher the key bytes in hex, so no passphrase derivation is run
        // on open.
        const QByteArray key = "x'" + StorePageKey(User).toHex() + "'";
        Check(FDb, sqlite3_key(FDb, key.constData(), static_cast<int>(key.size())));
        // The page size must be set after the key and before the first read, because that read
        // already decrypts a page.
        Exec("PRAGMA cipher_page_size = 4096");
        // sqlite3_key does not report a wrong key; the first read does, so a mismatch throws here.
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
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (sqlite3_stmt* statement : FStatements)
            sqlite3_finalize(statement);
        sqlite3_close(FDb);
    }

    void Exec(const char* sql) { Check(FDb, sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr)); }
    // The returned statement is finalized by the destructor; callers reset it for reuse but must
    // not finalize it.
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
        // Column names are unique within a table, so each listed name is counted at most once.
        // With three of five present the sum is 3, not 5, and the check fails.
        return found == columns.size();
    }

    sqlite3* FDb = nullptr;
    std::vector<sqlite3_stmt*> FStatements;
};

// OR IGNORE skips a row that breaks a uniqueness constraint, and the step still ends in DONE, so a
// duplicate raises no error.
inline constexpr char RawInsertSql[] =
    "INSERT OR IGNORE INTO CHATDATA (CID, CHAT_ID, OWNER_ID, CHAT_TYPE, MESSAGE_TYPE, STAFFMSG, SENDERNAME, "
    "TITLE, MESSAGE, ATTACHMENT, REG_DATE, MESSAGE_MORE, TXT_TYPE) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

inline void BindText(sqlite3_stmt* statement, int index, const QString& text)
{
    // The UTF-8 copy dies on return, before the statement is stepped, so SQLite has to take its
    // own copy (SQLITE_TRANSIENT).
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

inline void RawInsert(sqlite3* db, sqlite3_stmt* insert, const TChatData& record)
{
    // All 13 parameters are bound on every call, because sqlite3_reset keeps the old bindings.
    sqlite3_bind_int64(insert, 1, record.cId);
    BindText(insert, 2, record.ChatID);
    BindText(insert, 3, record.SenderId);
    sqlite3_bind_int64(insert, 4, static_cast<qint32>(record.ChatType));
    sqlite3_bind_int64(insert, 5, record.MessageKind());
    sqlite3_bind_int64(insert, 6, static_cast<qint32>(record.IsStaffMsg));
    BindText(insert, 7, record.SenderName);
    BindText(insert, 8, record.Title);
    BindText(insert, 9, record.MessageText);
    BindText(insert, 10, record.Attachment());
    BindText(insert, 11, record.ChatDate);
    sqlite3_bind_int64(insert, 12, record.MessageMore);
    sqlite3_bind_int64(insert, 13, record.TxtType);
    Check(db, sqlite3_step(insert));
    sqlite3_reset(insert);
}

// ---- the rooms ----

// Creates the room's file with its schema through the store, so both sides work on the same tables.
inline QString NewRoom(const QString& roomId)
{
    TChatHandler store;
    store.SetUserID(User);
    store.SetRoomID(roomId);
    store.DeleteDB();
    store.OpenDB();
    return store.DBFile();
}

inline QString RoomFile(const QString& roomId)
{
    return ChatDataFolder(User) + ChatStoreFileName(roomId);
}

// Unlike NewRoom, this does not call DeleteDB first. User and room are set before OpenDB, as in
// NewRoom.
inline std::unique_ptr<TChatHandler> OpenRoom(const QString& roomId)
{
    auto store = std::make_unique<TChatHandler>();
    store->SetUserID(User);
    store->SetRoomID(roomId);
    store->OpenDB();
    return store;
}

// The record depends on cid alone, so repeated runs write the same data. For cid 1234: ChatID
// C0000001234, sender investor34, 237 in the message (1234 % 997) and date 20261216101234. For
// cids from 0 up, the date's tail stays six digits wide, 100000 to 999998.
inline TChatData Push(qint64 cid)
{
    TChatData record;
    record.cId = cid;
    record.ChatID = QStringLiteral("C%1").arg(cid, 10, 10, QLatin1Char('0'));
    record.SenderId = QStringLiteral("investor%1").arg(cid % 50);
    record.MessageText = QStringLiteral("삼성전자 오늘 종가 확인하셨나요? 외국인 순매수 %1억").arg(cid % 997);
    record.SenderName = QStringLiteral("주식투자자%1").arg(cid % 50);
    record.ChatDate = QStringLiteral("20261216%1").arg(100000 + cid % 899999);
    return record;
}

inline constexpr qint64 RoomSizes[] = {10000, 100000, 1000000};

// The row count is part of the id, so each size has its own room.
inline QString FilledRoomId(qint64 rows)
{
    return QStringLiteral("filled-room-%1").arg(rows);
}

// Written once per run in one transaction, with the texts of Push() made once
// and the numbers formatted in place.
inline void BuildFilledRoom(qint64 rows)
{
    TRawStore raw(NewRoom(FilledRoomId(rows)));
    // A fixture: written straight into the file, not through the WAL and a checkpoint.
    raw.Exec("PRAGMA journal_mode = OFF");
    // A negative cache size is in KiB: 262144 KiB is 256 MiB of pages.
    raw.Exec("PRAGMA cache_size = -262144");
    sqlite3_stmt* insert = raw.Prepare(RawInsertSql);
    std::vector<QByteArray> texts;
    // Push varies the message only by cid % 997, so these 997 texts cover every row.
    for (qint64 variant = 0; variant < 997; ++variant)
        texts.push_back(Push(variant).MessageText.toUtf8());
    // All filled rows share this one sender name, while the owner id still varies by cid % 50.
    const QByteArray sender = Push(0).SenderName.toUtf8();
    // snprintf returns the full length even when it truncates, and that length is bound, so the
    // buffers must hold the longest text: regDate needs 14 characters and the zero.
    char chatId[16];
    char owner[16];
    char regDate[16];
    raw.Exec("BEGIN");
    for (qint64 cid = 1; cid <= rows; ++cid) {
        const auto text = [insert](int index, const char* value, int size) {
            // No copy is needed: the buffers and texts stay unchanged until the row has been
            // stepped.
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
    // The journal mode cannot change to WAL inside a transaction, so this follows COMMIT. WAL mode
    // is recorded in the file and holds for later connections.
    raw.Exec("PRAGMA journal_mode = WAL");
}
