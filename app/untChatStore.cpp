/*
 * Keeps one chat room's messages, read positions, members, notices and key/value info in a SQLite
 * file that is opened with the user's key. Writes through TryWrite log a store error and carry on,
 * while OpenDB and a bare Run pass theirs to the caller. A page select leaves FCursor on its first
 * row, where Value, ValueAsInt and Next read until another page select or Close. FReadList and
 * FUserList mirror two tables in memory and are loaded by separate calls. Stock texts wait in
 * memory until a transaction, a pause in writing or Close writes them. Transactions nest by count,
 * and the outermost pair reaches the file.
 */
#include "untChatStore.h"

#include "VqUtils.h"
#include "untChatJson.h"
#include "untProperties.h"
#include "untSchemaUtil.h"
#include "untVqLogger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Caps a page select that has no lower bound; SelectPrev with a limit cid reads its whole range
// instead.
constexpr int PageRows = 30;
// Longer escaped ids are cut and end in their digest, so every name with the
// suffixes SQLite adds stays well below the 255 bytes a file name may have.
constexpr int MaxEscapedId = 150;
// A cut id has 80 characters, "~" and 64 hex digits, 145 in all, so it stays under MaxEscapedId
// too.
constexpr int KeptEscapedId = 80;

// Stored in the row in place of the message, so changing this text leaves messages recalled
// earlier with the old one.
constexpr char RecalledText[] = "삭제된 메시지입니다.";
constexpr char BlindedText[] = "이 메시지는 블라인드 처리되었습니다.";

// The schema of a new file. CID is an alias of SQLite's rowid, so ordering by it needs no extra
// index, and CHAT_ID is unique as well: a row that repeats either one collides. A column added
// here also needs an entry in ColumnUpgrades, or existing files will not have it.
const char* const CreateSchemaSql[] = {
    "CREATE TABLE CHATDATA (CID INTEGER, CHAT_ID TEXT UNIQUE, OWNER_ID TEXT, CHAT_TYPE INTEGER, "
    "MESSAGE_TYPE INTEGER, STAFFMSG INTEGER, SENDERNAME TEXT, TITLE TEXT, MESSAGE TEXT, MESSAGE_LONG TEXT, "
    "ATTACHMENT TEXT, ATTACHMENT_LONG TEXT, REG_DATE TEXT, SAVE_FILE TEXT, SITE_INFO TEXT, STOCK_INFO TEXT, "
    "MESSAGE_MORE INTEGER, TXT_TYPE INTEGER DEFAULT 0, RECALL_YN INTEGER DEFAULT 0, PRIMARY KEY (CID DESC))",
    "CREATE TABLE CHATREAD (USERID TEXT, START_CID INTEGER, START_CHAT_ID TEXT, LAST_READ_CID INTEGER, "
    "LAST_READ_CHAT_ID TEXT, PRIMARY KEY (USERID DESC))",
    "CREATE TABLE CHATUSER (USERID TEXT, USERNAME TEXT, PROFILE_SUBJECT TEXT, STAFF INTEGER, "
    "DELETED INTEGER DEFAULT 0, FLAG INTEGER DEFAULT 0, PRIMARY KEY (USERID DESC))",
    "CREATE TABLE INFO (INFO_KEY TEXT, INFO_VALUE TEXT, PRIMARY KEY (INFO_KEY DESC))",
};

// Kept apart from CreateSchemaSql because CreateTables also runs it alone, for a file that has
// messages but no notice table.
constexpr char CreateNoticeSql[] =
    "CREATE TABLE NOTICEDATA (CID INTEGER, CHAT_ID TEXT UNIQUE, OWNER_ID TEXT, MESSAGE_TYPE INTEGER, "
    "OWNER_NAME TEXT, TITLE TEXT, MESSAGE TEXT, MESSAGE_LONG TEXT, ATTACHMENT TEXT, REG_DATE TEXT, "
    "SAVE_FILE TEXT, PRIMARY KEY (CID DESC))";

// One index to create. Columns is SQL text and may carry a sort direction, as in "REG_DATE DESC".
struct TIndexDef
{
    const char* Name;
    const char* Table;
    const char* Columns;
};

const TIndexDef SchemaIndexes[] = {
    {"IX_REG_DATE_CHATDATA", "CHATDATA", "REG_DATE DESC"},
    {"IX_STAFFMSG_CHATDATA", "CHATDATA", "STAFFMSG"},
    {"IX_USREID_CHATREAD", "CHATREAD", "USERID DESC"},
    {"IX_REG_DATE_NOTICEDATA", "NOTICEDATA", "REG_DATE DESC"},
    {"IX_CHATID_NOTICEDATA", "NOTICEDATA", "CHAT_ID"},
};

// An older file's notice table gets its date index under another name.
const TIndexDef UpgradeNoticeIndexes[] = {
    {"IX_REG_DATE_CHATNOTICE", "NOTICEDATA", "REG_DATE DESC"},
    {"IX_CHATID_NOTICEDATA", "NOTICEDATA", "CHAT_ID"},
};

// A column that existing files may lack. Sql runs when Column is not found in Table's column list.
// CreateTables checks any table other than CHATDATA against CHATUSER's columns, so an entry for a
// third table needs a change there as well.
struct TColumnUpgrade
{
    const char* Table;
    const char* Column;
    const char* Sql;
};

// Rows already in the file read null in an added column, or its DEFAULT where the statement gives
// one.
const TColumnUpgrade ColumnUpgrades[] = {
    {"CHATDATA", "SAVE_FILE", "ALTER TABLE CHATDATA ADD SAVE_FILE TEXT"},
    {"CHATDATA", "SITE_INFO", "ALTER TABLE CHATDATA ADD SITE_INFO TEXT"},
    {"CHATDATA", "MESSAGE_MORE", "ALTER TABLE CHATDATA ADD MESSAGE_MORE INTEGER"},
    {"CHATDATA", "ATTACHMENT_LONG", "ALTER TABLE CHATDATA ADD ATTACHMENT_LONG TEXT"},
    {"CHATDATA", "STOCK_INFO", "ALTER TABLE CHATDATA ADD STOCK_INFO TEXT"},
    {"CHATUSER", "DELETED", "ALTER TABLE CHATUSER ADD DELETED INTEGER DEFAULT 0"},
    {"CHATUSER", "FLAG", "ALTER TABLE CHATUSER ADD FLAG INTEGER DEFAULT 0"},
};

// OR IGNORE drops a message whose CID or CHAT_ID is already stored and leaves the old row as it
// is, so a message delivered twice does not undo a recall or a saved file name.
constexpr char InsertMessageSql[] =
    "INSERT OR IGNORE INTO CHATDATA (CID, CHAT_ID, OWNER_ID, CHAT_TYPE, MESSAGE_TYPE, STAFFMSG, SENDERNAME, "
    "TITLE, MESSAGE, ATTACHMENT, REG_DATE, MESSAGE_MORE, TXT_TYPE) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// Shared by the counts and both neighbour queries of SelectImageInfo, so the position shown and
// the steps to the next image run over the same set of rows.
constexpr char ImageRowsSql[] = "CHAT_TYPE = 0 AND MESSAGE_TYPE = 2";

void CreateIndexes(TSqlStore& store, const TIndexDef* begin, const TIndexDef* end)
{
    for (const TIndexDef* index = begin; index != end; ++index) {
        CreateIndex(store, QString::fromLatin1(index->Name), QString::fromLatin1(index->Table),
                    QString::fromLatin1(index->Columns));
    }
}

QString JsonText(const TJsonValue& object, std::string_view name)
{
    return JsonObjectValue(&object, name);
}

// Asks for presence alone. SaveMember and SaveMemberStaff use it to leave a stored STAFF value
// untouched when the JSON does not carry the field.
bool JsonHas(const TJsonValue& object, std::string_view name)
{
    return JsonFindMember(object, name) != nullptr;
}

// The conditions joined by AND behind WHERE, or nothing.
QByteArray WhereClause(QByteArrayList conditions)
{
    // Empty conditions fall out here, so callers can pass one for "no restriction": "CID < ?1"
    // with an empty filter gives " WHERE CID < ?1".
    conditions.removeAll(QByteArray());
    return conditions.isEmpty() ? QByteArray() : " WHERE " + conditions.join(" AND ");
}

// "\" escapes the pattern characters, so a search word matches as typed.
QString LikeContaining(const QString& word)
{
    // The backslash has to be doubled first; done last, it would also double those just put before
    // "%" and "_". The word 5%_a becomes %5\%\_a%. The query must name the same escape character,
    // as SearchMessage does with ESCAPE.
    QString escaped = word;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace

// Remembers the key of the last user asked for and derives it anew when the user changes. The
// reference points at that one static, so a call for another user changes what an earlier caller
// still holds. There is no lock: calls must come from one thread.
const QByteArray& StorePageKey(const QString& userId)
{
    static QString keyUserId;
    static QByteArray key;
    // The empty key marks the first call; comparing user ids alone would take an empty user id for
    // one already derived.
    if (key.isEmpty() || keyUserId != userId) {
        key = DeriveStoreKey(StorePassphrase().toUtf8(), UserFolderName(userId).toLatin1());
        keyUserId = userId;
    }
    return key;
}

// Turns a room id into a file name, with a dot as %2E: "a.b" gives chat_a%2Eb.adb.
QString ChatStoreFileName(const QString& roomId)
{
    const QByteArray id = roomId.toUtf8();
    // Leaves only A-Z, a-z, 0-9, "-" and "_": no "/", no dots, nothing that reads as a path.
    QByteArray escaped = id.toPercentEncoding(QByteArray(), "~.");
    // The digest is taken from the whole id, so long ids that share their first 80 escaped
    // characters still get different names. "~" is escaped inside ids, so a cut name cannot equal
    // the name of a short id.
    if (escaped.size() > MaxEscapedId)
        escaped = escaped.left(KeptEscapedId) + '~' +
                  QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("chat_") + QString::fromLatin1(escaped) + QStringLiteral(".adb");
}

QString ChatDataFolder(const QString& userId)
{
    return GetDataRoot() + QStringLiteral("/udata/") + UserFolderName(userId) + QStringLiteral("/chatdata/");
}

// ---- life cycle ----

void TChatStore::OpenDB()
{
    if (FStore.IsOpen())
        return;
    const QString file = DBFile();
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(ChatDataFolder(FUserID));
    const QByteArray& key = StorePageKey(FUserID);
    try {
        // A file still in plain form is enciphered before the open, since Open is given the key
        // either way.
        if (IsPlainStoreFile(file))
            EncipherStoreFile(file, key);
        FStore.Open(file, key);
        ApplyPragmas();
        CreateTables();
    } catch (...) {
        // Leaves no half-opened store behind: IsOpen would otherwise let the next OpenDB return
        // early without tables. The caller still gets the error.
        Close();
        throw;
    }
}

void TChatStore::ApplyPragmas()
{
    // WAL keeps every commit whole through a crash; NORMAL skips the sync per
    // commit, and set first it also spares syncs while a new file turns to WAL.
    // A checkpoint inside a burst of pushes stalls the push that crosses the
    // limit: the log is copied back once the room is quiet (Checkpoint), and the
    // limit only bounds a log that never gets a quiet moment.
    TryWrite("pragmas", [this] {
        FStore.Exec("PRAGMA synchronous = NORMAL");
        FStore.Exec("PRAGMA journal_mode = WAL");
        FStore.Exec("PRAGMA wal_autocheckpoint = 16000");
    });
}

// Each start of FQuiet begins the wait anew, so the checkpoint comes once QuietCheckpointMs have
// passed without another write.
TChatStore::TChatStore()
{
    FQuiet.setSingleShot(true);
    FQuiet.setInterval(QuietCheckpointMs);
    QObject::connect(&FQuiet, &QTimer::timeout, [this] { Checkpoint(); });
}

TChatStore::~TChatStore()
{
    // The writer thread may still post to FCommitEvents.
    FStore.Close();
}

void TChatStore::Checkpoint()
{
    // A commit slower than the quiet period ends first: its result is not the checkpoint's.
    FinishCommit();
    // Skipping inside a transaction loses nothing, because the end of the outermost one starts the
    // quiet period again.
    if (!IsOpen() || FTransDepth > 0)
        return;
    // Written ahead of the checkpoint so these rows are in the log that it copies back.
    WriteStockInfos();
    // The checkpoint below is the one the stock texts' commit asked for.
    FQuiet.stop();
    // On the writer thread: a burst leaves a long log, and copying it here would stall the view.
    FStore.CheckpointInBackground();
}

void TChatStore::CreateTables()
{
    // CHATDATA stands for the whole schema here: a new file gets its tables in one transaction, so
    // finding this one means the rest were committed with it. Existing files take the upgrade path
    // below.
    if (!TableExists(FStore, QStringLiteral("CHATDATA"))) {
        // One transaction, so a new file never holds half a schema.
        FStore.Begin();
        for (const char* sql : CreateSchemaSql)
            FStore.Exec(sql);
        FStore.Exec(CreateNoticeSql);
        CreateIndexes(FStore, std::begin(SchemaIndexes), std::end(SchemaIndexes));
        FStore.Commit();
        return;
    }
    QStringList chatColumns;
    QStringList userColumns;
    GetTableColumns(FStore, QStringLiteral("CHATDATA"), chatColumns);
    GetTableColumns(FStore, QStringLiteral("CHATUSER"), userColumns);
    for (const TColumnUpgrade& upgrade : ColumnUpgrades) {
        const QStringList& columns = qstrcmp(upgrade.Table, "CHATDATA") == 0 ? chatColumns : userColumns;
        // SQLite column names ignore case, so a case-sensitive test could try to add a column that
        // exists, and that statement fails.
        if (!columns.contains(QString::fromLatin1(upgrade.Column), Qt::CaseInsensitive))
            FStore.Exec(upgrade.Sql);
    }
    if (!TableExists(FStore, QStringLiteral("NOTICEDATA"))) {
        FStore.Exec(CreateNoticeSql);
        CreateIndexes(FStore, std::begin(UpgradeNoticeIndexes), std::end(UpgradeNoticeIndexes));
    }
}

// The order matters. A background commit is finished and reported first, the page is reset while
// its statement still belongs to an open store, and waiting stock texts are written before the
// file closes. With a transaction still open they are dropped, as nothing here commits it.
void TChatStore::Close()
{
    FinishCommit();
    ClosePage();
    if (IsOpen() && FTransDepth == 0)
        WriteStockInfos();
    FStockInfos.clear();
    FStore.Close();
    FTransDepth = 0;
    FLastCid.reset();
}

void TChatStore::DeleteDB()
{
    const QString file = DBFile();
    // Cleared before Close, which would otherwise write these texts into a file about to be
    // removed.
    FStockInfos.clear();
    Close();
    // A -wal left beside a new file of the same name would be replayed into it.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

// Only the outermost call begins a transaction; inner ones raise the count. The count goes up even
// when the begin fails, so the caller's matching commit still pairs up and then returns false.
void TChatStore::BeginTrans()
{
    if (FTransDepth++ > 0)
        return;
    // Waiting stock texts ride along in a transaction that is about to be committed anyway, which
    // spares them one of their own.
    if (TryWrite("begin", [this] { FStore.Begin(); }))
        WriteStockInfos();
}

// True from an inner call means that its level is closed, not that the rows are in the file. After
// two BeginTrans the first commit takes the count from 2 to 1 and returns true; the second takes
// it to 0, ends the transaction and returns the real result.
bool TChatStore::CommitTrans()
{
    if (FTransDepth == 0)
        return false;
    if (--FTransDepth > 0)
        return true;
    bool committed = false;
    // InTransaction is false when the begin had failed; EndTransaction is then not called and the
    // commit counts as failed.
    TryWrite("commit", [this, &committed] { committed = FStore.InTransaction() && FStore.EndTransaction(); });
    if (!committed)
        CommitFailed();
    return committed;
}

void TChatStore::CommitFailed()
{
    // The cached highest CID may come from a row that was just rolled back, so the next
    // GetDBLastCID has to read the table.
    FLastCid.reset();
    if (FStore.IsOpen())
        Logger().e(
            QStringLiteral("chat store %1: a write failed, the transaction was rolled back").arg(FRoomID));
}

void TChatStore::CommitTransInBackground(std::function<void(bool committed)> ended)
{
    // The last commit's rows are shown before this transaction ends.
    FinishCommit();
    // A nested level, or a begin that failed, has nothing to hand to the writer thread. It is
    // ended here, and the callback runs before this method returns.
    if (FTransDepth != 1 || !FStore.InTransaction()) {
        ended(CommitTrans());
        return;
    }
    FTransDepth = 0;
    // A set FCommitEnded is also the mark of a running commit, so the callback must not be empty:
    // FinishCommit would take the commit for none and leave its result uncollected.
    FCommitEnded = std::move(ended);
    FQuiet.start();
    FStore.EndTransactionInBackground([this] {
        // This runs on the writer thread. The queued call brings FinishCommit over to the thread
        // of FCommitEvents, where the store's members may be touched.
        QMetaObject::invokeMethod(
            &FCommitEvents, [this] { FinishCommit(); }, Qt::QueuedConnection);
    });
}

// Collects the result of a background commit and reports it. It may be called at any point: by the
// queued event, or earlier by Checkpoint, Close or the next background commit, and a later call
// then finds no callback and returns.
void TChatStore::FinishCommit()
{
    if (!FCommitEnded)
        return;
    // Taken out before it is called, so a callback that starts another commit sets a fresh one and
    // is not run twice.
    const std::function<void(bool)> ended = std::exchange(FCommitEnded, {});
    bool committed = false;
    TryWrite("commit", [this, &committed] { committed = FStore.FinishEndTransaction(); });
    if (!committed)
        CommitFailed();
    ended(committed);
}

// An inner abort just lowers the count, and what was written at that level stays part of the outer
// transaction. The rollback comes when the count reaches 0, and the cached highest CID goes with
// the rows.
void TChatStore::AbortTrans()
{
    if (FTransDepth > 0 && --FTransDepth == 0) {
        FLastCid.reset();
        TryWrite("rollback", [this] {
            // SQLite may have ended the transaction itself after an error, and a rollback without
            // one would be an error too.
            if (FStore.InTransaction())
                FStore.Rollback();
        });
    }
}

// Runs one write and turns a store error into a log line and false. Other exceptions pass through.
// The text in what serves the log alone.
template <typename TWrite> bool TChatStore::TryWrite(const char* what, TWrite write)
{
    // The quiet period starts after the last write; a transaction restarts it once, at its end.
    if (FTransDepth == 0)
        FQuiet.start();
    try {
        write();
        return true;
    } catch (const ESqlStoreError& error) {
        Logger().e(QStringLiteral("chat store %1: %2: %3")
                       .arg(FRoomID, QString::fromLatin1(what), QString::fromUtf8(error.what())));
        return false;
    }
}

// ---- cursor ----

TSqlStatement& TChatStore::PageStatement(QByteArrayView sql)
{
    // One cursor serves messages, images and notices alike, so opening any page ends the one
    // before. Callers bind their values between this call and OpenPage.
    ClosePage();
    return FStore.Statement(sql);
}

void TChatStore::OpenPage(TSqlStatement& statement)
{
    FCursor = &statement;
    // Steps to the first row at once, so FCursorRow already tells an empty page from a filled one.
    FCursorRow = statement.Step();
}

void TChatStore::ClosePage()
{
    // A page left half read would keep its read snapshot open.
    if (FCursor)
        FCursor->Reset();
    FCursor = nullptr;
    FCursorRow = false;
}

// Gives empty text when there is no current row or no such column, so a field the query did not
// select looks like an empty one.
QString TChatStore::Value(QStringView fieldName) const
{
    const int column = FCursorRow ? FCursor->ColumnIndex(fieldName) : -1;
    if (column < 0)
        return QString();
    // A stock text not yet written is read as if it were.
    if (!FStockInfos.empty() && fieldName.compare(u"STOCK_INFO", Qt::CaseInsensitive) == 0) {
        // The waiting text is looked up by chat id, so a query that selects STOCK_INFO without
        // CHAT_ID gets what the file holds.
        const int chatId = FCursor->ColumnIndex(u"CHAT_ID");
        const auto waiting = chatId < 0 ? FStockInfos.end() : FStockInfos.find(FCursor->Text(chatId));
        if (waiting != FStockInfos.end())
            return waiting->second;
    }
    return FCursor->Text(column);
}

qint64 TChatStore::ValueAsInt(QStringView fieldName) const
{
    const int column = FCursorRow ? FCursor->ColumnIndex(fieldName) : -1;
    if (column < 0)
        return 0;
    // SQLite types each value, not the column, so a number may have been stored as text; that is
    // parsed, and text that is no number gives 0.
    return FCursor->IsInteger(column) ? FCursor->Int64(column) : StrToInt64Def(FCursor->Text(column), 0);
}

// Returns whether there was a row to leave, not whether another follows. On the last row it
// returns true and leaves the cursor without a row; the call after that returns false.
bool TChatStore::Next()
{
    if (!FCursorRow)
        return false;
    FCursorRow = FCursor->Step();
    return true;
}

// Reads the first column of the first row without touching the open page. No value means no row,
// which differs from a row whose text is empty; ExistChat relies on that.
std::optional<QString> TChatStore::ReadRow(QByteArrayView sql, const QString& parameter)
{
    TSqlStatement& statement = FStore.Statement(sql);
    statement.Bind(1, parameter);
    const std::optional<QString> text = statement.Step() ? std::optional(statement.Text(0)) : std::nullopt;
    // Reset ends the read, which would otherwise hold its snapshot open; the text was taken out
    // before.
    statement.Reset();
    return text;
}

qint64 TChatStore::ReadNumber(QByteArrayView sql)
{
    TSqlStatement& statement = FStore.Statement(sql);
    const qint64 number = statement.Step() ? statement.Int64(0) : 0;
    statement.Reset();
    return number;
}

// ---- messages ----

bool TChatStore::InsertMessage(const TChatData& message)
{
    const std::optional<qint64> lastCid = FLastCid;
    bool inserted = false;
    TryWrite("insert message", [this, &message, &inserted] {
        TSqlStatement& insert = FStore.Statement(InsertMessageSql);
        insert.Bind(1, message.cId)
            .Bind(2, message.ChatID)
            .Bind(3, message.SenderId)
            .Bind(4, static_cast<qint32>(message.ChatType))
            .Bind(5, message.MessageKind())
            .Bind(6, static_cast<qint32>(message.IsStaffMsg))
            .Bind(7, message.SenderName)
            .Bind(8, message.Title)
            .Bind(9, message.MessageText)
            .Bind(10, message.Attachment())
            .Bind(11, message.ChatDate)
            .Bind(12, message.MessageMore)
            .Bind(13, message.TxtType)
            .Run();
        // An ignored duplicate raises no error, so the change count is what tells it from a stored
        // message.
        inserted = FStore.Changes() == 1;
    });
    // The cache is raised only when it was already filled; an unset one stays unset and is read
    // from the table on demand. With 120 cached, inserting 118 keeps 120 and inserting 125 makes
    // it 125.
    if (inserted && lastCid)
        FLastCid = std::max(*lastCid, message.cId);
    return inserted;
}

TChatStore::TRowFilter TChatStore::PageFilter(bool chatOnly) const
{
    // The staff-only switch wins over chatOnly; its condition asks for CHAT_TYPE = 0 as well.
    if (FIsOnlyStaffMsg)
        return TRowFilter::StaffOnly;
    return chatOnly ? TRowFilter::ChatOnly : TRowFilter::All;
}

namespace {

QByteArray FilterCondition(int filter)
{
    // Indexed by the value of TRowFilter, so the order here must follow the enum and a new filter
    // needs its entry at the same place.
    static const QByteArray conditions[] = {QByteArray(), "CHAT_TYPE = 0", "STAFFMSG = 1 AND CHAT_TYPE = 0"};
    return conditions[filter];
}

} // namespace

void TChatStore::SelectLast(TRowFilter filter)
{
    const QByteArray where = WhereClause({FilterCondition(static_cast<int>(filter))});
    // The inner query takes the newest rows and the outer one turns them oldest first. With CIDs 1
    // to 100 the page holds 71 to 100, in that order.
    const QByteArray sql = "SELECT * FROM (SELECT * FROM CHATDATA" + where + " ORDER BY CID DESC LIMIT " +
                           QByteArray::number(PageRows) + ") ORDER BY CID";
    OpenPage(PageStatement(sql));
}

void TChatStore::SelectMessageLast()
{
    SelectLast(PageFilter(false));
}

void TChatStore::SelectMessageLast2()
{
    SelectLast(PageFilter(true));
}

// Reads older messages, newest first, unlike SelectLast. With a limit it returns the whole range:
// 500 and 450 give 499 down to 450. Without one, 500 and -1 give at most 30 rows below 500, and -1
// twice gives the newest 30. A range needs a real cID, since -1 as its upper end matches no row at
// or above the limit.
void TChatStore::SelectPrev(qint64 cID, qint64 LimitCid, TRowFilter filter)
{
    const bool range = LimitCid >= 0;
    const bool below = range || cID != -1;
    QByteArray keyset;
    if (range)
        keyset = "CID >= ?2 AND CID < ?1";
    else if (below)
        keyset = "CID < ?1";
    const QByteArray sql =
        "SELECT * FROM CHATDATA" + WhereClause({keyset, FilterCondition(static_cast<int>(filter))}) +
        " ORDER BY CID DESC" + (range ? QByteArray() : " LIMIT " + QByteArray::number(PageRows));
    TSqlStatement& statement = PageStatement(sql);
    // Bound under the same conditions that put ?1 and ?2 into the text, because SQLite refuses a
    // parameter the statement does not have.
    if (below)
        statement.Bind(1, cID);
    if (range)
        statement.Bind(2, LimitCid);
    OpenPage(statement);
}

void TChatStore::SelectMessagePrev(qint64 cID, qint64 LimitCid)
{
    SelectPrev(cID, LimitCid, PageFilter(false));
}

void TChatStore::SelectMessagePrev2(qint64 cID, qint64 LimitCid)
{
    SelectPrev(cID, LimitCid, PageFilter(true));
}

void TChatStore::SelectMessage(const QString& cid)
{
    TSqlStatement& statement = PageStatement("SELECT * FROM CHATDATA WHERE CID = ?1");
    // Bound as text; SQLite turns it into a number for the comparison because CID is an integer
    // column.
    statement.Bind(1, cid);
    OpenPage(statement);
}

// Looks through MESSAGE alone and lists chat ids with their CID, newest first, without disturbing
// the open page. An empty word becomes the pattern %% and matches any message that is not null.
// LIKE ignores case for ASCII letters only.
void TChatStore::SearchMessage(const QString& SearchWord, TVqStringList& SearchList)
{
    SearchList.Clear();
    const QByteArray filter =
        FIsOnlyStaffMsg ? FilterCondition(static_cast<int>(TRowFilter::StaffOnly)) : QByteArray();
    const QByteArray sql = "SELECT CHAT_ID, CID FROM CHATDATA" +
                           WhereClause({"MESSAGE LIKE ?1 ESCAPE '\\'", filter}) + " ORDER BY CID DESC";
    TSqlStatement& statement = FStore.Statement(sql);
    statement.Bind(1, LikeContaining(SearchWord));
    while (statement.Step())
        SearchList.Add(statement.Text(0)).SetValues(QStringLiteral("CID"), statement.Text(1));
}

// Mode 0 opens the row itself with its position and the total, a negative mode the nearest older
// image, a positive one the nearest newer. With images at CID 10, 20 and 30, cid 20 gives rownum 2
// of 3, then 10 or 30 as neighbours. Past either end the page is empty.
void TChatStore::SelectImageInfo(const QString& cid, qint32 mode)
{
    QByteArray sql;
    if (mode == 0)
        sql = QByteArray("SELECT CID, CHAT_ID, ATTACHMENT, (SELECT count(*) FROM CHATDATA WHERE ") +
              ImageRowsSql + " AND CID <= ?1) AS rownum, (SELECT count(*) FROM CHATDATA WHERE " +
              ImageRowsSql + ") AS total FROM CHATDATA WHERE CID = ?1";
    else if (mode < 0)
        sql = QByteArray("SELECT CID, CHAT_ID, ATTACHMENT FROM CHATDATA WHERE ") + ImageRowsSql +
              " AND CID < ?1 ORDER BY CID DESC LIMIT 1";
    else
        sql = QByteArray("SELECT CID, CHAT_ID, ATTACHMENT FROM CHATDATA WHERE ") + ImageRowsSql +
              " AND CID > ?1 ORDER BY CID LIMIT 1";
    TSqlStatement& statement = PageStatement(sql);
    statement.Bind(1, cid);
    OpenPage(statement);
}

QString TChatStore::MessageLongText(const QString& ChatID)
{
    return ReadRow("SELECT MESSAGE_LONG FROM CHATDATA WHERE CHAT_ID = ?1", ChatID).value_or(QString());
}

QString TChatStore::AttachmentLongText(const QString& ChatID)
{
    return ReadRow("SELECT ATTACHMENT_LONG FROM CHATDATA WHERE CHAT_ID = ?1", ChatID).value_or(QString());
}

QString TChatStore::MessageType(const QString& ChatID)
{
    // An unknown chat id reads as type "0", the same as a message stored with that type.
    return ReadRow("SELECT MESSAGE_TYPE FROM CHATDATA WHERE CHAT_ID = ?1", ChatID)
        .value_or(QStringLiteral("0"));
}

bool TChatStore::ExistChat(const QString& ChatID)
{
    return ReadRow("SELECT 1 FROM CHATDATA WHERE CHAT_ID = ?1", ChatID).has_value();
}

// Binds the values to ?1, ?2 and so on, in list order. They go in as text, and an INTEGER column
// stores "12" as a number but keeps an empty text as text. Errors reach the caller unless the call
// sits inside TryWrite.
void TChatStore::Run(QByteArrayView sql, const QStringList& values)
{
    TSqlStatement& statement = FStore.Statement(sql);
    for (int i = 0; i < values.size(); ++i)
        statement.Bind(i + 1, values[i]);
    statement.Run();
}

bool TChatStore::Write(QByteArrayView sql, const QStringList& values)
{
    // The statement itself is the log text and is read as a C string, so sql must end in a null
    // character, as literals do.
    return TryWrite(sql.data(), [&] { Run(sql, values); });
}

void TChatStore::DeleteMessage(const QString& ChatID)
{
    // The deleted message may be the one with the highest CID.
    FLastCid.reset();
    Write("DELETE FROM CHATDATA WHERE CHAT_ID = ?1", {ChatID});
}

// With the flag unset the row goes; with it set the row keeps its CID and chat id, so the message
// keeps its place in the list and the cached highest CID still holds.
void TChatStore::RecallMessage(const QString& ChatID, bool RecallMessageYn)
{
    if (!RecallMessageYn) {
        DeleteMessage(ChatID);
        return;
    }
    Write("UPDATE CHATDATA SET MESSAGE_TYPE = 0, MESSAGE = ?2, RECALL_YN = 1 WHERE CHAT_ID = ?1",
          {ChatID, QString::fromUtf8(RecalledText)});
}

void TChatStore::BlindMessage(const QString& ChatID)
{
    Write(
        "UPDATE CHATDATA SET MESSAGE_TYPE = 0, TITLE = ?2, MESSAGE = ?2, ATTACHMENT = '' WHERE CHAT_ID = ?1",
        {ChatID, QString::fromUtf8(BlindedText)});
}

// Fills the long column of a message stored earlier; for an unknown chat id the update matches no
// row. The type decides both which column is written and which JSON member supplies the text. A
// failure goes to the caller, as Run is used bare.
void TChatStore::SaveLongText(const TJsonValue& message)
{
    const bool attachment = JsonText(message, "messageType") == u"21";
    const char* sql = attachment ? "UPDATE CHATDATA SET ATTACHMENT_LONG = ?2 WHERE CHAT_ID = ?1"
                                 : "UPDATE CHATDATA SET MESSAGE_LONG = ?2 WHERE CHAT_ID = ?1";
    Run(sql, {JsonText(message, "chatId"), JsonText(message, attachment ? "attachment" : "message")});
}

void TChatStore::SetSaveFile(const QString& ChatID, const QString& FileName)
{
    Write("UPDATE CHATDATA SET SAVE_FILE = ?2 WHERE CHAT_ID = ?1", {ChatID, FileName});
}

void TChatStore::SetSaveSiteInfo(const QString& ChatID, const QString& SiteInfo)
{
    Write("UPDATE CHATDATA SET SITE_INFO = ?2 WHERE CHAT_ID = ?1", {ChatID, SiteInfo});
}

// Holds the text in memory, where a later one for the same chat replaces it and Value already
// shows it. Reaching the limit writes them out, though not inside a transaction; otherwise the
// restarted quiet period sees to it through Checkpoint.
void TChatStore::SetSaveStockInfo(const QString& ChatID, const QString& Info)
{
    FStockInfos.insert_or_assign(ChatID, Info);
    if (FTransDepth == 0 && FStockInfos.size() >= MaxWaitingStockInfos)
        WriteStockInfos();
    else
        FQuiet.start();
}

void TChatStore::WriteStockInfos()
{
    if (FStockInfos.empty() || !IsOpen())
        return;
    // Emptied before the transaction begins, because BeginTrans calls this method too and must
    // find nothing waiting then. Texts for a chat id without a row change nothing and are dropped.
    const std::unordered_map<QString, QString> infos = std::exchange(FStockInfos, {});
    InTransaction([&] {
        for (const auto& info : infos) {
            TryWrite("stock info", [&] {
                FStore.Statement("UPDATE CHATDATA SET STOCK_INFO = ?2 WHERE CHAT_ID = ?1")
                    .Bind(1, info.first)
                    .Bind(2, info.second)
                    .Run();
            });
        }
    });
}

qint64 TChatStore::GetDBLastCID()
{
    // On an empty table max(CID) gives one row holding null, which reads as 0.
    if (!FLastCid)
        FLastCid = ReadNumber("SELECT max(CID) FROM CHATDATA");
    return *FLastCid;
}

qint64 TChatStore::MessageCount()
{
    return ReadNumber("SELECT count(*) FROM CHATDATA");
}

// Overwrites the text columns of the rows up to and including cID with fixed runs of zeros and
// keeps the rows. A failure is logged and does not stop Wipe from deleting them.
void TChatStore::RoomDataWipe(qint64 cID)
{
    TryWrite("wipe", [this, cID] {
        FStore
            .Statement(
                "UPDATE CHATDATA SET OWNER_ID = ?2, SENDERNAME = ?3, TITLE = ?3, SAVE_FILE = ?3, "
                "MESSAGE = ?4, ATTACHMENT = ?4, MESSAGE_LONG = ?5, ATTACHMENT_LONG = ?5 WHERE CID <= ?1")
            .Bind(1, cID)
            .Bind(2, QString(50, u'0'))
            .Bind(3, QString(255, u'0'))
            .Bind(4, QString(4000, u'0'))
            .Bind(5, QString(8000, u'0'))
            .Run();
    });
}

// The two overwrites and the delete are separate writes; they succeed or fail together only if the
// caller has opened a transaction around them.
void TChatStore::Wipe(qint64 upToCid)
{
    RoomDataWipe(upToCid);
    RoomDataWipe(upToCid);
    FLastCid.reset();
    TryWrite("clear", [this, upToCid] {
        FStore.Statement("DELETE FROM CHATDATA WHERE CID <= ?1").Bind(1, upToCid).Run();
    });
}

void TChatStore::RoomClear(qint64 cID)
{
    // -1 stands for the whole room: the largest 64-bit number makes "CID <= ?1" hold for any row.
    Wipe(cID == -1 ? std::numeric_limits<qint64>::max() : cID);
}

void TChatStore::RoomClearWipe()
{
    // One overwrite more than RoomClear, which makes three passes before the rows are deleted.
    RoomDataWipe(std::numeric_limits<qint64>::max());
    RoomClear(-1);
}

// ---- readers and members ----

void TChatStore::Upsert(QByteArrayView updateSql, QByteArrayView insertSql, const QStringList& values)
{
    TryWrite(insertSql.data(), [&] {
        Run(updateSql, values);
        // SQLite counts a matched row as changed even if its values stay the same, so 0 means the
        // row does not exist. Both statements must number their parameters alike, as they get the
        // same list.
        if (FStore.Changes() == 0)
            Run(insertSql, values);
    });
}

void TChatStore::InsertReadData(const TJsonValue& reader)
{
    Upsert(
        "UPDATE CHATREAD SET START_CID = ?2, START_CHAT_ID = ?3, LAST_READ_CID = ?4, LAST_READ_CHAT_ID = ?5 "
        "WHERE USERID = ?1",
        "INSERT INTO CHATREAD (USERID, START_CID, START_CHAT_ID, LAST_READ_CID, LAST_READ_CHAT_ID) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {JsonText(reader, "userId"), JsonText(reader, "start_cid"), JsonText(reader, "start_chat_id"),
         JsonText(reader, "last_read_cid"), JsonText(reader, "last_read_chat_id")});
}

// Writes the table and then the mirror, which UnreadCount reads; a failed write is logged and the
// mirror still takes the new values.
void TChatStore::SaveReader(const TJsonValue& reader)
{
    InsertReadData(reader);
    TVqStringItem& item = FReadList.Add(JsonText(reader, "userId"));
    // The mirror names its values after the table's columns.
    for (const char* name : {"start_cid", "start_chat_id", "last_read_cid", "last_read_chat_id"})
        item.SetValues(QString::fromLatin1(name).toUpper(), JsonText(reader, name));
}

// Clears the table alone; FReadList keeps its entries until LoadUnreadData runs.
void TChatStore::ClearUnreadData()
{
    TryWrite("clear readers", [this] { FStore.Exec("DELETE FROM CHATREAD"); });
}

// Column 0 becomes the key. Starting the values at 1 leaves it out of them, as for readers;
// starting at 0 stores it as a value too, as for members.
void TChatStore::LoadMirror(TVqStringList& list, QByteArrayView sql, int firstValueColumn)
{
    list.Clear();
    TSqlStatement& statement = FStore.Statement(sql);
    while (statement.Step()) {
        TVqStringItem& item = list.Add(statement.Text(0));
        for (int column = firstValueColumn; column < statement.ColumnCount(); ++column)
            item.SetValues(statement.ColumnName(column), statement.Text(column));
    }
}

void TChatStore::LoadUnreadData()
{
    LoadMirror(FReadList,
               "SELECT USERID, START_CID, START_CHAT_ID, LAST_READ_CID, LAST_READ_CHAT_ID FROM CHATREAD", 1);
}

// Counts who has yet to read a message, leaving out the sender and readers whose START_CID lies
// after it. For cid 45 with B read up to 50, C up to 40 and D starting at 60, there are 2
// recipients and 1 reader, so 1 is left.
qint32 TChatStore::UnreadCount(qint64 cID, const QString& OwnerID) const
{
    bool senderListed = false;
    qint32 recipients = 0;
    qint32 readers = 0;
    for (int i = 0; i < FReadList.Count(); ++i) {
        const TVqStringItem& item = *FReadList.GetData(i);
        if (item.Key() == OwnerID) {
            senderListed = true;
            continue;
        }
        if (item.GetInt64(u"START_CID", 0) > cID)
            continue;
        ++recipients;
        if (item.GetInt64(u"LAST_READ_CID", 0) >= cID)
            ++readers;
    }
    // A sender missing from the list still takes one off the recipients. In an empty list that
    // gives -1, which the floor of 0 below catches.
    if (!senderListed)
        --recipients;
    return std::max(0, recipients - readers);
}

// FLAG = 1 marks the member as present in the current list. Without a "staff" field the stored
// STAFF stays as it was. FUserList is not touched, so LoadUserData has to follow before names are
// looked up.
void TChatStore::SaveMember(const TJsonValue& member)
{
    QStringList values = {JsonText(member, "userId"), JsonText(member, "userName"),
                          JsonText(member, "profile_subject")};
    if (!JsonHas(member, "staff")) {
        Upsert("UPDATE CHATUSER SET USERNAME = ?2, PROFILE_SUBJECT = ?3, FLAG = 1 WHERE USERID = ?1",
               "INSERT INTO CHATUSER (USERID, USERNAME, PROFILE_SUBJECT, FLAG) VALUES (?1, ?2, ?3, 1)",
               values);
        return;
    }
    values.append(JsonText(member, "staff"));
    Upsert("UPDATE CHATUSER SET USERNAME = ?2, PROFILE_SUBJECT = ?3, STAFF = ?4, FLAG = 1 WHERE USERID = ?1",
           "INSERT INTO CHATUSER (USERID, USERNAME, PROFILE_SUBJECT, STAFF, FLAG) VALUES (?1, ?2, ?3, ?4, 1)",
           values);
}

void TChatStore::SaveMemberStaff(const TJsonValue& staff)
{
    if (!JsonHas(staff, "staff"))
        return;
    const QString userId = JsonText(staff, "staffUserId");
    const QString value = JsonText(staff, "staff");
    Write("UPDATE CHATUSER SET STAFF = ?2 WHERE USERID = ?1", {userId, value});
    // The mirror is changed along with the table, so this needs no reload.
    FUserList.SetValues(userId, QStringLiteral("STAFF"), value);
}

// First step of replacing the member list: reset the flags, SaveMember for those who are in it,
// then DeleteStaleMembers. Those not saved in between keep 0 and are removed.
void TChatStore::ResetMemberFlags()
{
    TryWrite("reset member flags", [this] { FStore.Exec("UPDATE CHATUSER SET FLAG = 0"); });
}

// Must come after the whole list was saved; right after ResetMemberFlags it would delete the
// entire table.
void TChatStore::DeleteStaleMembers()
{
    TryWrite("delete stale members", [this] { FStore.Exec("DELETE FROM CHATUSER WHERE FLAG = 0"); });
}

void TChatStore::ClearUserData()
{
    TryWrite("clear members", [this] { FStore.Exec("DELETE FROM CHATUSER"); });
}

void TChatStore::LoadUserData()
{
    // Sorted as the member list shows them.
    LoadMirror(FUserList,
               "SELECT USERID, USERNAME, PROFILE_SUBJECT, STAFF FROM CHATUSER ORDER BY USERID COLLATE NOCASE",
               0);
}

// Removes the user from both mirrors too, so unread counts and name lookups stop including them
// without a reload.
void TChatStore::DeleteUser(const QString& UserID)
{
    Write("DELETE FROM CHATREAD WHERE USERID = ?1", {UserID});
    Write("DELETE FROM CHATUSER WHERE USERID = ?1", {UserID});
    FReadList.Delete(UserID);
    FUserList.Delete(UserID);
}

// Reads the mirror, so it gives empty text until LoadUserData has run; a member without a name is
// shown by PROFILE_SUBJECT.
QString TChatStore::GetUserName(const QString& UserID) const
{
    const QString name = FUserList.GetValues(UserID, u"USERNAME");
    return name.isEmpty() ? FUserList.GetValues(UserID, u"PROFILE_SUBJECT") : name;
}

void TChatStore::GetMsgUserList(TVqStringList& List) const
{
    List.Clear();
    for (int i = 0; i < FUserList.Count(); ++i) {
        const QString& userId = FUserList.GetData(i)->Key();
        // The signed-in user is left out. The rest keep the order of FUserList.
        if (userId != FUserID)
            List.Add(userId).SetValues(QStringLiteral("username"), GetUserName(userId));
    }
}

// ---- notices and room info ----

void TChatStore::InsertNotice(const TJsonValue& notice)
{
    // A notice already stored is ignored and not updated, so new content under the same chat id
    // needs DeleteNotice first.
    TryWrite("insert notice", [&] {
        FStore
            .Statement(
                "INSERT OR IGNORE INTO NOTICEDATA (CID, CHAT_ID, OWNER_ID, MESSAGE_TYPE, MESSAGE, TITLE, "
                "ATTACHMENT, REG_DATE, OWNER_NAME) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
            .Bind(1, ChatJsonInt64(JsonFindMember(notice, "cId")))
            .Bind(2, JsonText(notice, "chatId"))
            .Bind(3, JsonText(notice, "ownerId"))
            .Bind(4, JsonText(notice, "messageType"))
            .Bind(5, JsonText(notice, "message"))
            .Bind(6, JsonText(notice, "title"))
            .Bind(7, JsonText(notice, "attachment"))
            .Bind(8, JsonText(notice, "reg_date"))
            .Bind(9, JsonText(notice, "ownerName"))
            .Run();
    });
}

void TChatStore::DeleteNotice(const QString& ChatID)
{
    // Run is used bare here, so unlike InsertNotice a failure reaches the caller.
    Run("DELETE FROM NOTICEDATA WHERE CHAT_ID = ?1", {ChatID});
}

// An empty id opens the whole notice list, newest first and without a row limit. It uses the
// shared cursor, so an open message page ends.
void TChatStore::SelectChatNotice(const QString& ChatID)
{
    if (ChatID.isEmpty()) {
        OpenPage(PageStatement("SELECT * FROM NOTICEDATA ORDER BY CID DESC"));
        return;
    }
    TSqlStatement& statement = PageStatement("SELECT * FROM NOTICEDATA WHERE CHAT_ID = ?1");
    statement.Bind(1, ChatID);
    OpenPage(statement);
}

QString TChatStore::GetInfo(const QString& Key)
{
    // An unknown key and an empty stored value both come back as empty text.
    return ReadRow("SELECT INFO_VALUE FROM INFO WHERE INFO_KEY = ?1", Key).value_or(QString());
}

void TChatStore::SaveInfo(const QString& Key, const QString& Value)
{
    Upsert("UPDATE INFO SET INFO_VALUE = ?2 WHERE INFO_KEY = ?1",
           "INSERT INTO INFO (INFO_KEY, INFO_VALUE) VALUES (?1, ?2)", {Key, Value});
}

qint64 TChatStore::GetLastCID2()
{
    return StrToInt64Def(GetInfo(QStringLiteral("LAST_CID")), 0);
}

qint64 TChatStore::GetLastCID()
{
    const qint64 lastCid = GetLastCID2();
    // A saved LAST_CID counts only while messages are stored: with 900 saved and an empty table
    // this returns 0, where GetLastCID2 returns 900. EXISTS stops at the first row, so the test
    // stays cheap in a large room.
    return lastCid > 0 && ReadNumber("SELECT EXISTS (SELECT 1 FROM CHATDATA)") == 0 ? 0 : lastCid;
}
