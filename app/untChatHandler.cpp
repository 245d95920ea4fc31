#include "untChatHandler.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untChatView.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSchemaUtil.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqLogger.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr int PageRows = 30;
// Longer escaped ids are cut and end in their digest, so every name with the
// suffixes SQLite adds stays well below the 255 bytes a file name may have.
constexpr int MaxEscapedId = 150;
constexpr int KeptEscapedId = 80;

constexpr char RecalledText[] = "삭제된 메시지입니다.";
constexpr char BlindedText[] = "이 메시지는 블라인드 처리되었습니다.";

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

constexpr char CreateNoticeSql[] =
    "CREATE TABLE NOTICEDATA (CID INTEGER, CHAT_ID TEXT UNIQUE, OWNER_ID TEXT, MESSAGE_TYPE INTEGER, "
    "OWNER_NAME TEXT, TITLE TEXT, MESSAGE TEXT, MESSAGE_LONG TEXT, ATTACHMENT TEXT, REG_DATE TEXT, "
    "SAVE_FILE TEXT, PRIMARY KEY (CID DESC))";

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

struct TColumnUpgrade
{
    const char* Table;
    const char* Column;
    const char* Sql;
};

const TColumnUpgrade ColumnUpgrades[] = {
    {"CHATDATA", "SAVE_FILE", "ALTER TABLE CHATDATA ADD SAVE_FILE TEXT"},
    {"CHATDATA", "SITE_INFO", "ALTER TABLE CHATDATA ADD SITE_INFO TEXT"},
    {"CHATDATA", "MESSAGE_MORE", "ALTER TABLE CHATDATA ADD MESSAGE_MORE INTEGER"},
    {"CHATDATA", "ATTACHMENT_LONG", "ALTER TABLE CHATDATA ADD ATTACHMENT_LONG TEXT"},
    {"CHATDATA", "STOCK_INFO", "ALTER TABLE CHATDATA ADD STOCK_INFO TEXT"},
    {"CHATUSER", "DELETED", "ALTER TABLE CHATUSER ADD DELETED INTEGER DEFAULT 0"},
    {"CHATUSER", "FLAG", "ALTER TABLE CHATUSER ADD FLAG INTEGER DEFAULT 0"},
};

constexpr char InsertMessageSql[] =
    "INSERT OR IGNORE INTO CHATDATA (CID, CHAT_ID, OWNER_ID, CHAT_TYPE, MESSAGE_TYPE, STAFFMSG, SENDERNAME, "
    "TITLE, MESSAGE, ATTACHMENT, REG_DATE, MESSAGE_MORE, TXT_TYPE) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

constexpr char ImageRowsSql[] = "CHAT_TYPE = 0 AND MESSAGE_TYPE = 2";

void CreateIndexes(sqlite3* db, const TIndexDef* begin, const TIndexDef* end)
{
    for (const TIndexDef* index = begin; index != end; ++index) {
        CreateIndex(db, QString::fromLatin1(index->Name), QString::fromLatin1(index->Table),
                    QString::fromLatin1(index->Columns));
    }
}

QString JsonText(const TJsonValue& object, std::string_view name)
{
    return JsonObjectValue(&object, name);
}

bool JsonHas(const TJsonValue& object, std::string_view name)
{
    return JsonFindMember(object, name) != nullptr;
}

// Integers as they are; texts by the protocol's integer rule (digits read in
// place when they are ASCII, the common case of a list answer).
std::optional<qint64> JsonNumber(const TJsonValue& value)
{
    if (value.IsInt64())
        return value.GetInt64();
    if (!value.IsString())
        return TryStrToInt64(JsonValueText(value));
    const QByteArrayView bytes(value.GetString(), value.GetStringLength());
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uchar>(c) >= 0x80; }))
        return TryStrToInt64(JsonValueText(value));
    const QVarLengthArray<char16_t, 32> text(bytes.begin(), bytes.end());
    return TryStrToInt64(QStringView(text.data(), text.size()));
}

// 0 when absent or not a number.
qint64 JsonInt64(const TJsonValue* value)
{
    return value ? JsonNumber(*value).value_or(0) : 0;
}

// 0 when absent or not a 32-bit number.
qint32 JsonInt(const TJsonValue* value)
{
    const qint64 number = JsonInt64(value);
    return number == static_cast<qint32>(number) ? static_cast<qint32>(number) : 0;
}

enum class TJsonKind
{
    Text,
    Int32,
    Int64
};

// The keys of a list answer's message in the order of InsertMessageSql's parameters.
const std::pair<const char*, TJsonKind> MessageJsonColumns[] = {
    {"cId", TJsonKind::Int64},       {"chatId", TJsonKind::Text},       {"ownerId", TJsonKind::Text},
    {"chatType", TJsonKind::Int32},  {"messageType", TJsonKind::Int32}, {"staffMsg", TJsonKind::Int32},
    {"senderName", TJsonKind::Text}, {"title", TJsonKind::Text},        {"message", TJsonKind::Text},
    {"attachment", TJsonKind::Text}, {"reg_date", TJsonKind::Text},     {"message_more", TJsonKind::Int32},
    {"txtType", TJsonKind::Int32},
};

// Texts are bound straight from the parsed bytes, which outlive the statement's run.
void BindJson(TSqlStatement& statement, int index, const TJsonValue& object, const char* key, TJsonKind kind)
{
    const TJsonValue* value = JsonFindMember(object, key);
    if (kind == TJsonKind::Int64)
        statement.Bind(index, JsonInt64(value));
    else if (kind == TJsonKind::Int32)
        statement.Bind(index, JsonInt(value));
    else if (!value)
        statement.BindUtf8(index, QByteArrayView());
    else if (value->IsString())
        statement.BindUtf8(index, QByteArrayView(value->GetString(), value->GetStringLength()));
    else
        statement.Bind(index, JsonValueText(*value));
}

// The conditions joined by AND behind WHERE, or nothing.
QByteArray WhereClause(QByteArrayList conditions)
{
    conditions.removeAll(QByteArray());
    return conditions.isEmpty() ? QByteArray() : " WHERE " + conditions.join(" AND ");
}

// "\" escapes the pattern characters, so a search word matches as typed.
QString LikeContaining(const QString& word)
{
    QString escaped = word;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace

const QByteArray& StorePageKey(const QString& userId)
{
    static QString keyUserId;
    static QByteArray key;
    if (key.isEmpty() || keyUserId != userId) {
        key = DeriveStoreKey(StorePassphrase().toUtf8(), UserFolderName(userId).toLatin1());
        keyUserId = userId;
    }
    return key;
}

QString ChatStoreFileName(const QString& roomId)
{
    const QByteArray id = roomId.toUtf8();
    // Leaves only A-Z, a-z, 0-9, "-" and "_": no "/", no dots, nothing that reads as a path.
    QByteArray escaped = id.toPercentEncoding(QByteArray(), "~.");
    if (escaped.size() > MaxEscapedId)
        escaped = escaped.left(KeptEscapedId) + '~' +
                  QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("chat_") + QString::fromLatin1(escaped) + QStringLiteral(".adb");
}

QString ChatDataFolder(const QString& userId)
{
    return GetDataRoot() + QStringLiteral("/udata/") + UserFolderName(userId) + QStringLiteral("/chatdata/");
}

qint32 TChatHandler::RoomFlag(QStringView name, qint32 ownValue) const
{
    if (!FRoomCache)
        return ownValue;
    if (const TVqStringItem* entry = FRoomCache->RoomEntry(FRoomID))
        return entry->GetInt(name, 1);
    return FRoomCache->IsInit() ? ownValue : 0;
}

qint32 TChatHandler::UseNoti() const
{
    return RoomFlag(u"useNoti", FUseNoti);
}

qint32 TChatHandler::UseAction() const
{
    return RoomFlag(u"useAction", FUseAction);
}

// ---- life cycle ----

void TChatHandler::OpenDB()
{
    if (FStore.IsOpen())
        return;
    const QString file = DBFile();
    QDir().mkpath(ChatDataFolder(FUserID));
    const QByteArray& key = StorePageKey(FUserID);
    try {
        if (IsPlainStoreFile(file))
            EncipherStoreFile(file, key);
        FStore.Open(file, key);
        ApplyPragmas();
        CreateTables();
    } catch (...) {
        Close();
        throw;
    }
}

void TChatHandler::ApplyPragmas()
{
    // WAL keeps every commit whole through a crash; NORMAL skips the sync per
    // commit, and set first it also spares syncs while a new file turns to WAL.
    TryWrite("pragmas", [this] {
        FStore.Exec("PRAGMA synchronous = NORMAL");
        FStore.Exec("PRAGMA journal_mode = WAL");
    });
}

void TChatHandler::CreateTables()
{
    sqlite3* db = FStore.Handle();
    if (!TableExists(db, QStringLiteral("CHATDATA"))) {
        // One transaction, so a new file never holds half a schema.
        FStore.Begin();
        for (const char* sql : CreateSchemaSql)
            FStore.Exec(sql);
        FStore.Exec(CreateNoticeSql);
        CreateIndexes(db, std::begin(SchemaIndexes), std::end(SchemaIndexes));
        FStore.Commit();
        return;
    }
    QStringList chatColumns;
    QStringList userColumns;
    GetTableColumns(db, QStringLiteral("CHATDATA"), chatColumns);
    GetTableColumns(db, QStringLiteral("CHATUSER"), userColumns);
    for (const TColumnUpgrade& upgrade : ColumnUpgrades) {
        const QStringList& columns = qstrcmp(upgrade.Table, "CHATDATA") == 0 ? chatColumns : userColumns;
        if (!columns.contains(QString::fromLatin1(upgrade.Column), Qt::CaseInsensitive))
            FStore.Exec(upgrade.Sql);
    }
    if (!TableExists(db, QStringLiteral("NOTICEDATA"))) {
        FStore.Exec(CreateNoticeSql);
        CreateIndexes(db, std::begin(UpgradeNoticeIndexes), std::end(UpgradeNoticeIndexes));
    }
}

void TChatHandler::Close()
{
    ClosePage();
    FStore.Close();
    FTransDepth = 0;
}

void TChatHandler::DeleteDB()
{
    const QString file = DBFile();
    Close();
    // A -wal left beside a new file of the same name would be replayed into it.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

void TChatHandler::BeginTrans()
{
    if (FTransDepth++ == 0)
        TryWrite("begin", [this] { FStore.Begin(); });
}

void TChatHandler::CommitTrans()
{
    if (FTransDepth == 0 || --FTransDepth > 0)
        return;
    TryWrite("commit", [this] {
        if (FStore.InTransaction() && !FStore.EndTransaction())
            Logger().e(QStringLiteral("chat store %1: a write failed, the transaction was rolled back")
                           .arg(FRoomID));
    });
}

template <typename TWrite> bool TChatHandler::TryWrite(const char* what, TWrite write)
{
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

TSqlStatement& TChatHandler::PageStatement(QByteArrayView sql)
{
    ClosePage();
    return FStore.Statement(sql);
}

void TChatHandler::OpenPage(TSqlStatement& statement)
{
    FCursor = &statement;
    FCursorRow = statement.Step();
}

void TChatHandler::ClosePage()
{
    // A page left half read would keep its read snapshot open.
    if (FCursor)
        FCursor->Reset();
    FCursor = nullptr;
    FCursorRow = false;
}

QString TChatHandler::Value(QStringView fieldName) const
{
    const int column = FCursorRow ? FCursor->ColumnIndex(fieldName) : -1;
    return column < 0 ? QString() : FCursor->Text(column);
}

qint64 TChatHandler::ValueAsInt(QStringView fieldName) const
{
    const int column = FCursorRow ? FCursor->ColumnIndex(fieldName) : -1;
    if (column < 0)
        return 0;
    return FCursor->IsInteger(column) ? FCursor->Int64(column) : StrToInt64Def(FCursor->Text(column), 0);
}

bool TChatHandler::Next()
{
    if (!FCursorRow)
        return false;
    FCursorRow = FCursor->Step();
    return true;
}

std::optional<QString> TChatHandler::ReadRow(QByteArrayView sql, const QString& parameter)
{
    TSqlStatement& statement = FStore.Statement(sql);
    statement.Bind(1, parameter);
    const std::optional<QString> text = statement.Step() ? std::optional(statement.Text(0)) : std::nullopt;
    statement.Reset();
    return text;
}

qint64 TChatHandler::ReadNumber(QByteArrayView sql)
{
    TSqlStatement& statement = FStore.Statement(sql);
    const qint64 number = statement.Step() ? statement.Int64(0) : 0;
    statement.Reset();
    return number;
}

// ---- messages ----

bool TChatHandler::InsertMessage(const TChatRecord& record)
{
    bool inserted = false;
    TryWrite("insert message", [this, &record, &inserted] {
        TSqlStatement& insert = FStore.Statement(InsertMessageSql);
        insert.Bind(1, record.cID)
            .Bind(2, record.Chat_ID)
            .Bind(3, record.Owner_ID)
            .Bind(4, record.Chat_Type)
            .Bind(5, record.Message_Type)
            .Bind(6, record.StaffMsg)
            .Bind(7, record.SenderName)
            .Bind(8, record.Title)
            .Bind(9, record.Message_Text)
            .Bind(10, record.Attachment)
            .Bind(11, record.Reg_Date)
            .Bind(12, record.Message_More)
            .Bind(13, record.Txt_Type)
            .Run();
        inserted = FStore.Changes() == 1;
    });
    return inserted;
}

void TChatHandler::InsertMessage(const TJsonValue& message)
{
    TryWrite("insert message", [this, &message] {
        TSqlStatement& insert = FStore.Statement(InsertMessageSql);
        int index = 0;
        for (const auto& [key, kind] : MessageJsonColumns)
            BindJson(insert, ++index, message, key, kind);
        insert.Run();
    });
}

TChatHandler::TRowFilter TChatHandler::PageFilter(bool chatOnly) const
{
    if (FIsOnlyStaffMsg)
        return TRowFilter::StaffOnly;
    return chatOnly ? TRowFilter::ChatOnly : TRowFilter::All;
}

namespace {

QByteArray FilterCondition(int filter)
{
    static const QByteArray conditions[] = {QByteArray(), "CHAT_TYPE = 0", "STAFFMSG = 1 AND CHAT_TYPE = 0"};
    return conditions[filter];
}

} // namespace

void TChatHandler::SelectLast(TRowFilter filter)
{
    const QByteArray where = WhereClause({FilterCondition(static_cast<int>(filter))});
    const QByteArray sql = "SELECT * FROM (SELECT * FROM CHATDATA" + where + " ORDER BY CID DESC LIMIT " +
                           QByteArray::number(PageRows) + ") ORDER BY CID";
    OpenPage(PageStatement(sql));
}

void TChatHandler::SelectMessageLast()
{
    SelectLast(PageFilter(false));
}

void TChatHandler::SelectMessageLast2()
{
    SelectLast(PageFilter(true));
}

void TChatHandler::SelectPrev(qint64 cID, qint64 LimitCid, TRowFilter filter)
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
    if (below)
        statement.Bind(1, cID);
    if (range)
        statement.Bind(2, LimitCid);
    OpenPage(statement);
}

void TChatHandler::SelectMessagePrev(qint64 cID, qint64 LimitCid)
{
    SelectPrev(cID, LimitCid, PageFilter(false));
}

void TChatHandler::SelectMessagePrev2(qint64 cID, qint64 LimitCid)
{
    SelectPrev(cID, LimitCid, PageFilter(true));
}

void TChatHandler::SelectMessage(const QString& cid)
{
    TSqlStatement& statement = PageStatement("SELECT * FROM CHATDATA WHERE CID = ?1");
    statement.Bind(1, cid);
    OpenPage(statement);
}

void TChatHandler::SearchMessage(const QString& SearchWord, TVqStringList& SearchList)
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

void TChatHandler::SelectImageInfo(const QString& cid, qint32 mode, qint32 offset)
{
    if (mode == 0) {
        TSqlStatement& statement = PageStatement(
            QByteArray("SELECT CID, CHAT_ID, ATTACHMENT, (SELECT count(*) FROM CHATDATA WHERE ") +
            ImageRowsSql + " AND CID <= ?1) AS rownum, (SELECT count(*) FROM CHATDATA WHERE " + ImageRowsSql +
            ") AS total FROM CHATDATA WHERE CID = ?1");
        statement.Bind(1, cid);
        OpenPage(statement);
        return;
    }
    TSqlStatement& statement =
        PageStatement(QByteArray("SELECT CID, CHAT_ID, ATTACHMENT FROM CHATDATA WHERE ") + ImageRowsSql +
                      " ORDER BY CID LIMIT 1 OFFSET ?1");
    statement.Bind(1, offset);
    OpenPage(statement);
}

QString TChatHandler::MessageLongText(const QString& ChatID)
{
    return ReadRow("SELECT MESSAGE_LONG FROM CHATDATA WHERE CHAT_ID = ?1", ChatID).value_or(QString());
}

QString TChatHandler::AttachmentLongText(const QString& ChatID)
{
    return ReadRow("SELECT ATTACHMENT_LONG FROM CHATDATA WHERE CHAT_ID = ?1", ChatID).value_or(QString());
}

QString TChatHandler::MessageType(const QString& ChatID)
{
    return ReadRow("SELECT MESSAGE_TYPE FROM CHATDATA WHERE CHAT_ID = ?1", ChatID)
        .value_or(QStringLiteral("0"));
}

bool TChatHandler::ExistChat(const QString& ChatID)
{
    return ReadRow("SELECT 1 FROM CHATDATA WHERE CHAT_ID = ?1", ChatID).has_value();
}

void TChatHandler::Run(QByteArrayView sql, const QStringList& values)
{
    TSqlStatement& statement = FStore.Statement(sql);
    for (int i = 0; i < values.size(); ++i)
        statement.Bind(i + 1, values[i]);
    statement.Run();
}

bool TChatHandler::Write(QByteArrayView sql, const QStringList& values)
{
    return TryWrite(sql.data(), [&] { Run(sql, values); });
}

void TChatHandler::DeleteMessage(const QString& ChatID)
{
    Write("DELETE FROM CHATDATA WHERE CHAT_ID = ?1", {ChatID});
}

void TChatHandler::RecallMessage(const QString& ChatID, bool RecallMessageYn)
{
    if (!RecallMessageYn) {
        DeleteMessage(ChatID);
        return;
    }
    Write("UPDATE CHATDATA SET MESSAGE_TYPE = 0, MESSAGE = ?2, RECALL_YN = 1 WHERE CHAT_ID = ?1",
          {ChatID, QString::fromUtf8(RecalledText)});
}

void TChatHandler::BlindMessage(const QString& ChatID)
{
    Write(
        "UPDATE CHATDATA SET MESSAGE_TYPE = 0, TITLE = ?2, MESSAGE = ?2, ATTACHMENT = '' WHERE CHAT_ID = ?1",
        {ChatID, QString::fromUtf8(BlindedText)});
}

void TChatHandler::SaveLongText(const TJsonValue& message)
{
    const bool attachment = JsonText(message, "messageType") == u"21";
    const char* sql = attachment ? "UPDATE CHATDATA SET ATTACHMENT_LONG = ?2 WHERE CHAT_ID = ?1"
                                 : "UPDATE CHATDATA SET MESSAGE_LONG = ?2 WHERE CHAT_ID = ?1";
    Run(sql, {JsonText(message, "chatId"), JsonText(message, attachment ? "attachment" : "message")});
}

void TChatHandler::SetSaveFile(const QString& ChatID, const QString& FileName)
{
    Write("UPDATE CHATDATA SET SAVE_FILE = ?2 WHERE CHAT_ID = ?1", {ChatID, FileName});
}

void TChatHandler::SetSaveSiteInfo(const QString& ChatID, const QString& SiteInfo)
{
    Write("UPDATE CHATDATA SET SITE_INFO = ?2 WHERE CHAT_ID = ?1", {ChatID, SiteInfo});
}

void TChatHandler::SetSaveStockInfo(const QString& ChatID, const QString& Info)
{
    Write("UPDATE CHATDATA SET STOCK_INFO = ?2 WHERE CHAT_ID = ?1", {ChatID, Info});
}

qint64 TChatHandler::GetDBLastCID()
{
    return ReadNumber("SELECT max(CID) FROM CHATDATA");
}

qint64 TChatHandler::MessageCount()
{
    return ReadNumber("SELECT count(*) FROM CHATDATA");
}

void TChatHandler::RoomDataWipe(qint64 cID)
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

void TChatHandler::Wipe(qint64 upToCid)
{
    RoomDataWipe(upToCid);
    RoomDataWipe(upToCid);
    TryWrite("clear", [this, upToCid] {
        FStore.Statement("DELETE FROM CHATDATA WHERE CID <= ?1").Bind(1, upToCid).Run();
    });
}

void TChatHandler::RoomClear(qint64 cID)
{
    Wipe(cID == -1 ? std::numeric_limits<qint64>::max() : cID);
}

void TChatHandler::RoomClearWipe()
{
    RoomDataWipe(std::numeric_limits<qint64>::max());
    RoomClear(-1);
}

// ---- readers and members ----

void TChatHandler::Upsert(QByteArrayView updateSql, QByteArrayView insertSql, const QStringList& values)
{
    TryWrite(insertSql.data(), [&] {
        Run(updateSql, values);
        if (FStore.Changes() == 0)
            Run(insertSql, values);
    });
}

void TChatHandler::InsertReadData(const TJsonValue& reader)
{
    Upsert(
        "UPDATE CHATREAD SET START_CID = ?2, START_CHAT_ID = ?3, LAST_READ_CID = ?4, LAST_READ_CHAT_ID = ?5 "
        "WHERE USERID = ?1",
        "INSERT INTO CHATREAD (USERID, START_CID, START_CHAT_ID, LAST_READ_CID, LAST_READ_CHAT_ID) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {JsonText(reader, "userId"), JsonText(reader, "start_cid"), JsonText(reader, "start_chat_id"),
         JsonText(reader, "last_read_cid"), JsonText(reader, "last_read_chat_id")});
}

void TChatHandler::ClearUnreadData()
{
    TryWrite("clear readers", [this] { FStore.Exec("DELETE FROM CHATREAD"); });
}

void TChatHandler::LoadMirror(TVqStringList& list, QByteArrayView sql, int firstValueColumn)
{
    list.Clear();
    TSqlStatement& statement = FStore.Statement(sql);
    while (statement.Step()) {
        TVqStringItem& item = list.Add(statement.Text(0));
        for (int column = firstValueColumn; column < statement.ColumnCount(); ++column)
            item.SetValues(statement.ColumnName(column), statement.Text(column));
    }
}

void TChatHandler::LoadUnreadData()
{
    LoadMirror(FReadList,
               "SELECT USERID, START_CID, START_CHAT_ID, LAST_READ_CID, LAST_READ_CHAT_ID FROM CHATREAD", 1);
}

qint32 TChatHandler::UnreadCount(qint64 cID, const QString& OwnerID) const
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
    if (!senderListed)
        --recipients;
    return std::max(0, recipients - readers);
}

void TChatHandler::SaveMember(const TJsonValue& member)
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

void TChatHandler::SaveMemberStaff(const TJsonValue& staff)
{
    if (!JsonHas(staff, "staff"))
        return;
    const QString userId = JsonText(staff, "staffUserId");
    const QString value = JsonText(staff, "staff");
    Write("UPDATE CHATUSER SET STAFF = ?2 WHERE USERID = ?1", {userId, value});
    FUserList.SetValues(userId, QStringLiteral("STAFF"), value);
}

void TChatHandler::ResetMemberFlags()
{
    TryWrite("reset member flags", [this] { FStore.Exec("UPDATE CHATUSER SET FLAG = 0"); });
}

void TChatHandler::DeleteStaleMembers()
{
    TryWrite("delete stale members", [this] { FStore.Exec("DELETE FROM CHATUSER WHERE FLAG = 0"); });
}

void TChatHandler::ClearUserData()
{
    TryWrite("clear members", [this] { FStore.Exec("DELETE FROM CHATUSER"); });
}

void TChatHandler::LoadUserData()
{
    // Sorted as the member list shows them.
    LoadMirror(FUserList,
               "SELECT USERID, USERNAME, PROFILE_SUBJECT, STAFF FROM CHATUSER ORDER BY USERID COLLATE NOCASE",
               0);
}

void TChatHandler::DeleteUser(const QString& UserID)
{
    Write("DELETE FROM CHATREAD WHERE USERID = ?1", {UserID});
    Write("DELETE FROM CHATUSER WHERE USERID = ?1", {UserID});
    FReadList.Delete(UserID);
    FUserList.Delete(UserID);
}

QString TChatHandler::GetUserName(const QString& UserID) const
{
    const QString name = FUserList.GetValues(UserID, u"USERNAME");
    return name.isEmpty() ? FUserList.GetValues(UserID, u"PROFILE_SUBJECT") : name;
}

void TChatHandler::GetMsgUserList(TVqStringList& List) const
{
    List.Clear();
    for (int i = 0; i < FUserList.Count(); ++i) {
        const QString& userId = FUserList.GetData(i)->Key();
        if (userId != FUserID)
            List.Add(userId).SetValues(QStringLiteral("username"), GetUserName(userId));
    }
}

// ---- notices and room info ----

void TChatHandler::InsertNotice(const TJsonValue& notice)
{
    TryWrite("insert notice", [&] {
        FStore
            .Statement(
                "INSERT OR IGNORE INTO NOTICEDATA (CID, CHAT_ID, OWNER_ID, MESSAGE_TYPE, MESSAGE, TITLE, "
                "ATTACHMENT, REG_DATE, OWNER_NAME) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
            .Bind(1, JsonInt64(JsonFindMember(notice, "cId")))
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

void TChatHandler::DeleteNotice(const QString& ChatID)
{
    Run("DELETE FROM NOTICEDATA WHERE CHAT_ID = ?1", {ChatID});
}

void TChatHandler::SelectChatNotice(const QString& ChatID)
{
    if (ChatID.isEmpty()) {
        OpenPage(PageStatement("SELECT * FROM NOTICEDATA ORDER BY CID DESC"));
        return;
    }
    TSqlStatement& statement = PageStatement("SELECT * FROM NOTICEDATA WHERE CHAT_ID = ?1");
    statement.Bind(1, ChatID);
    OpenPage(statement);
}

QString TChatHandler::GetInfo(const QString& Key)
{
    return ReadRow("SELECT INFO_VALUE FROM INFO WHERE INFO_KEY = ?1", Key).value_or(QString());
}

void TChatHandler::SaveInfo(const QString& Key, const QString& Value)
{
    Upsert("UPDATE INFO SET INFO_VALUE = ?2 WHERE INFO_KEY = ?1",
           "INSERT INTO INFO (INFO_KEY, INFO_VALUE) VALUES (?1, ?2)", {Key, Value});
}

qint64 TChatHandler::GetLastCID2()
{
    return StrToInt64Def(GetInfo(QStringLiteral("LAST_CID")), 0);
}

qint64 TChatHandler::GetLastCID()
{
    const qint64 lastCid = GetLastCID2();
    return lastCid > 0 && ReadNumber("SELECT EXISTS (SELECT 1 FROM CHATDATA)") == 0 ? 0 : lastCid;
}

// ---- chat view ----

IChatView* TChatHandler::ChatWindow() const
{
    return FChatWindowAlive ? FChatWindow : nullptr;
}

void TChatHandler::SetChatWindow(IChatView* view)
{
    if (view && view == ChatFrame() && FRoomCache)
        FRoomCache->UnbindChatView(*view);
    FChatWindow = view;
    FChatWindowAlive = view ? view->Widget() : nullptr;
}

void TChatHandler::SetIsRoomOwner(bool value)
{
    FIsRoomOwner = value;
    if (IChatView* view = ChatWindow())
        view->SetIsRoomOwner(value);
}

void TChatHandler::SetIsRoomStaff(bool value)
{
    FIsRoomStaff = value;
    if (IChatView* view = ChatWindow())
        view->SetIsRoomStaff(value);
}

void TChatHandler::ForwardToChatWindow(const TZOLPacket& packet)
{
    if (IChatView* view = ChatWindow())
        view->OnChatPacket(packet);
}

void TChatHandler::StartChatWindow()
{
    if (IChatView* view = ChatWindow())
        view->StartChatRoom();
}

void TChatHandler::UpdateChatWindowReadCount()
{
    if (IChatView* view = ChatWindow())
        view->UpdateReadCount();
}

// ---- packets ----

namespace {

constexpr int LeaderToastMs = 1000;

const TJsonValue* topMember(const TZOLPacket& packet, std::string_view name)
{
    const TJsonValue* body = packet.Json().JSON();
    return body ? JsonFindMember(*body, name) : nullptr;
}

QString topText(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(packet.Json().JSON(), name);
}

QString paramText(const TZOLPacket& packet, std::string_view name)
{
    return packet.GetJsonParamValues(name);
}

QString serverConfig(const QString& name)
{
    TMainHandler* handler = MainHandler();
    return handler ? handler->Messenger().ServerConfig(name) : QString();
}

// Each element of an array; nothing when the value is no array.
template <typename TStep> void eachElement(const TJsonValue* array, TStep step)
{
    if (!array || !array->IsArray())
        return;
    for (const TJsonValue& element : array->GetArray())
        step(element);
}

} // namespace

template <typename TSteps> void TChatHandler::InTransaction(TSteps steps)
{
    BeginTrans();
    try {
        steps();
    } catch (...) {
        if (--FTransDepth == 0)
            TryWrite("rollback", [this] {
                if (FStore.InTransaction())
                    FStore.Rollback();
            });
        throw;
    }
    CommitTrans();
}

void TChatHandler::OnPacket(const TZOLPacket& packet)
{
    switch (packet.PTC()) {
    case PTC_IMS_CHATROOM_INFO:
        return RoomInfo(packet, true);
    case PTC_IMS_CHATROOM_RECV_UPDATEINFO:
        return RoomInfo(packet, false);
    case PTC_IMS_CHATROOM_RECV_STAFF_CONFIG:
        return StaffConfig(packet);
    case PTC_IMS_CHATROOM_RECV_ROOMCLEAR: {
        const TJsonValue* params = packet.JsonParam();
        const TJsonValue* cid = params ? JsonFindMember(*params, "cId") : nullptr;
        RoomClear(cid ? JsonNumber(*cid).value_or(-1) : -1);
        return ForwardToChatWindow(packet);
    }
    case PTC_IMS_CHATROOM_RECV_CHANGE_LEADER:
        return LeaderChanged(packet);
    case PTC_IMS_CHAT_LIST:
        return MessageList(packet);
    case PTC_IMS_CHAT_GET_MSG:
        if (const TJsonValue* params = packet.JsonParam(); params && topText(packet, "result") == u"success")
            SaveLongText(*params);
        return;
    case PTC_IMS_CHAT_READ_DATA:
        return ReadData(packet);
    case PTC_IMS_CHAT_RECV_MSG:
        return NewMessage(packet);
    case PTC_IMS_CHAT_RECV_READ:
        return ReaderMoved(packet);
    case PTC_IMS_CHAT_RECALLMSG:
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_RECV_RECALLMSG:
        RecallMessage(paramText(packet, "chatId"), serverConfig(QStringLiteral("colct_noti")) == u"1");
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_RECV_BLINDMSG:
        BlindMessage(paramText(packet, "chatId"));
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_NOTICE_ADD_RECV:
        if (const TJsonValue* body = packet.Json().JSON())
            InsertNotice(*body);
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_NOTICE_DELETE_RECV:
        DeleteNotice(topText(packet, "chatId"));
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_ROOM_NOTICE_LIST:
        return NoticeList(packet);
    default:
        return;
    }
}

// The full member list (room info) also drops the members it no longer names;
// a change of the room info only adds or updates members.
void TChatHandler::RoomInfo(const TZOLPacket& packet, bool fullMemberList)
{
    try {
        if (JsonInt64(topMember(packet, "usercount")) > 0) {
            InTransaction([&] {
                if (fullMemberList)
                    ResetMemberFlags();
                eachElement(topMember(packet, "users"), [this](const TJsonValue& user) { SaveMember(user); });
                if (fullMemberList)
                    DeleteStaleMembers();
            });
            LoadUserData();
        }
        ReplaceReaders(topMember(packet, "readdata"));
        if (fullMemberList) {
            ForwardToChatWindow(packet);
        } else if (const QString userOutId = topText(packet, "userOutId"); !userOutId.isEmpty()) {
            DeleteUser(userOutId);
        }
    } catch (...) {
        StartChatWindow();
        throw;
    }
    StartChatWindow();
}

void TChatHandler::ReplaceReaders(const TJsonValue* readers)
{
    InTransaction([&] {
        ClearUnreadData();
        eachElement(readers, [this](const TJsonValue& reader) { InsertReadData(reader); });
    });
    LoadUnreadData();
}

void TChatHandler::StaffConfig(const TZOLPacket& packet)
{
    const TJsonValue* params = packet.JsonParam();
    if (!params)
        return;
    SaveMemberStaff(*params);
    if (paramText(packet, "staffUserId") == FUserID && ChatWindow())
        SetIsRoomStaff(paramText(packet, "staff") == u"1");
}

void TChatHandler::LeaderChanged(const TZOLPacket& packet)
{
    IChatView* view = ChatWindow();
    if (!view)
        return;
    if (paramText(packet, "nextLeaderId") == FUserID) {
        SetIsRoomOwner(true);
        SetIsRoomStaff(true);
        Toast::MakeText(QStringLiteral("방장으로 지정되었습니다"), view->Widget(), LeaderToastMs);
    } else if (paramText(packet, "userId") == FUserID) {
        SetIsRoomOwner(false);
        SetIsRoomStaff(false);
    }
}

void TChatHandler::MessageList(const TZOLPacket& packet)
{
    if (JsonInt64(topMember(packet, "count")) > 0) {
        InTransaction([&] {
            eachElement(packet.JsonParamArray(),
                        [this](const TJsonValue& message) { InsertMessage(message); });
        });
        SaveInfo(QStringLiteral("LAST_CID"), QString::number(GetDBLastCID()));
    }
    ForwardToChatWindow(packet);
}

void TChatHandler::ReadData(const TZOLPacket& packet)
{
    if (JsonInt64(topMember(packet, "count")) >= 1)
        ReplaceReaders(packet.JsonParamArray());
}

void TChatHandler::ReaderMoved(const TZOLPacket& packet)
{
    const TJsonValue* params = packet.JsonParam();
    if (!params)
        return;
    InsertReadData(*params);
    TVqStringItem& reader = FReadList.Add(paramText(packet, "userId"));
    reader.SetValues(QStringLiteral("START_CID"), paramText(packet, "start_cid"));
    reader.SetValues(QStringLiteral("START_CHAT_ID"), paramText(packet, "start_chat_id"));
    reader.SetValues(QStringLiteral("LAST_READ_CID"), paramText(packet, "last_read_cid"));
    reader.SetValues(QStringLiteral("LAST_READ_CHAT_ID"), paramText(packet, "last_read_chat_id"));
    UpdateChatWindowReadCount();
}

void TChatHandler::NoticeList(const TZOLPacket& packet)
{
    if (JsonInt64(topMember(packet, "count")) > 0) {
        InTransaction([&] {
            eachElement(packet.JsonParamArray(), [this](const TJsonValue& notice) { InsertNotice(notice); });
        });
    }
    ForwardToChatWindow(packet);
}

// A message already stored (a repeated push) is neither shown nor notified again.
void TChatHandler::NewMessage(const TZOLPacket& packet)
{
    FLastCID = JsonInt64(topMember(packet, "cId"));
    TChatRecord record;
    record.cID = FLastCID;
    record.Chat_ID = topText(packet, "chatId");
    record.Owner_ID = topText(packet, "senderId");
    record.Chat_Type = JsonInt(topMember(packet, "chatType"));
    record.Message_Type = JsonInt(topMember(packet, "messageType"));
    record.Message_Text = topText(packet, "message");
    record.Title = topText(packet, "title");
    record.StaffMsg = JsonInt(topMember(packet, "staffMsg"));
    record.SenderName = topText(packet, "senderName");
    record.Attachment = topText(packet, "attachment");
    record.Reg_Date = topText(packet, "regDate");
    record.Message_More = JsonInt(topMember(packet, "message_more"));
    record.Txt_Type = JsonInt(topMember(packet, "txtType"));
    if (!InsertMessage(record))
        return;
    ForwardToChatWindow(packet);
    Notify(DecideChatNotice(NotifyInput(packet, record)), record);
}

// ---- notification ----

namespace {

constexpr qint32 LockedScreenMode = 1005;
constexpr qint32 NoteMessageType = 24;
constexpr int TaskbarFlashCount = 50;
constexpr int PopupTextLength = 40;

// Step 10: the room's own flags; a keyword hit skips them.
bool roomLetsThrough(const TChatNotifyInput& input, bool action)
{
    if (input.RoomUseNoti == 0)
        return input.RoomUseAction == 1 && action;
    if (input.RoomUseNoti == 2 && !input.StaffMsg)
        return false;
    return !input.OnlyStaffMsg || input.StaffMsg;
}

// Hidden, the main window comes up minimised, so it has a taskbar button to flash.
void alertMainWindow()
{
    QWidget* mainWindow = MainForm();
    if (!mainWindow)
        return;
    if (!mainWindow->isVisible()) {
        mainWindow->setWindowState(Qt::WindowMinimized);
        mainWindow->show();
    }
    FlashTaskbarButton(mainWindow, true, TaskbarFlashCount);
}

// Every message of a burst restarts the timer; only the first one is heard.
void playMessageSound()
{
    QTimer* timer = ChatNotifyHooks().TimerMsgSound;
    const bool inBurst = timer && timer->isActive();
    if (timer) {
        timer->stop();
        timer->start();
    }
    if (inBurst)
        return;
    if (TMainHandler* handler = MainHandler(); handler && handler->MainWindowHooks().PlayNotifySound)
        handler->MainWindowHooks().PlayNotifySound(0);
}

} // namespace

QString ChatPopupText(const QString& text)
{
    return FirstLineEllipsis(text, PopupTextLength, true);
}

TChatNotifyHooks& ChatNotifyHooks()
{
    static TChatNotifyHooks hooks;
    return hooks;
}

TChatNotice DecideChatNotice(const TChatNotifyInput& input)
{
    const bool action = input.ChatType == 4 && input.MessageType == 55;
    if (input.ChatType != 0 && !action)
        return {};
    if (input.SenderID == input.MyUserID || input.ViewIsActive || input.Locked)
        return {};
    if (!input.UseAlarm && !(input.UseAction && action))
        return {};
    const bool keyword = input.KeywordHit;
    if (!keyword && !roomLetsThrough(input, action))
        return {};
    TChatNotice notice;
    if (input.AlarmPopupMode & 2) {
        const QString name = input.AlarmPopupMsg & 1 ? input.SenderDisplayName : QString();
        const bool group = input.GrpMsg && input.GrpMsgUseYn;
        notice.Alert = true;
        notice.Title = name.isEmpty() ? QStringLiteral("대화도착알림") : name;
        notice.Text =
            input.AlarmPopupMsg & 2 ? ChatPopupText(input.Title) : QStringLiteral("메시지가 도착했습니다.");
        notice.IsKeyword = keyword;
        notice.DesktopPopup = !group && input.MessageType != NoteMessageType;
        notice.GroupPopup = group;
        if (group) {
            notice.GroupSenderName = name;
            notice.GroupMessage = input.HtmlText ? HtmlToPlainTextLines(input.Message) : input.Message;
        }
        notice.NoteWindow = input.MessageType == NoteMessageType;
        notice.Blink = action;
    }
    notice.Sound = input.AlarmPopupMode & 1;
    return notice;
}

TChatNotifyInput TChatHandler::NotifyInput(const TZOLPacket& packet, const TChatRecord& record) const
{
    TChatNotifyInput input;
    input.ChatType = record.Chat_Type;
    input.MessageType = record.Message_Type;
    input.SenderID = record.Owner_ID;
    input.StaffMsg = topText(packet, "staffMsg") == u"1";
    input.GrpMsg = topText(packet, "grpMsg") == u"1";
    input.HtmlText = topText(packet, "txtType") == u"1";
    input.Title = record.Title;
    input.Message = record.Message_Text;
    input.MyUserID = FUserID;
    IChatView* view = ChatWindow();
    input.ViewIsActive = view && view->Widget() == GetRoomActiveWindow(FRoomID);
    const TPropertyMain& settings = Properties().Data.Main;
    input.Locked = settings.ScreenMode == LockedScreenMode;
    input.UseAlarm = settings.UseAlarm;
    input.UseAction = settings.UseAction;
    input.AlarmPopupMode = settings.AlarmPopupMode;
    input.AlarmPopupMsg = settings.AlarmPopupMsg;
    input.GrpMsgUseYn = settings.GrpMsgUseYn;
    input.KeywordHit = TextHasKeyword(record.Message_Text);
    input.RoomUseNoti = UseNoti();
    input.RoomUseAction = UseAction();
    input.OnlyStaffMsg = FIsOnlyStaffMsg;
    const TVqStringItem* entry = FRoomCache ? FRoomCache->RoomEntry(FRoomID) : nullptr;
    const qint32 roomType = entry ? entry->GetInt(u"room_type", -1) : -1;
    input.SenderDisplayName = GetRoomUserDisplayName(roomType, record.Owner_ID, record.SenderName);
    if (input.SenderDisplayName.isEmpty())
        input.SenderDisplayName = GetUserNameOrDefault(record.Owner_ID, QString());
    return input;
}

void TChatHandler::Notify(const TChatNotice& notice, const TChatRecord& record)
{
    const TChatNotifyHooks& hooks = ChatNotifyHooks();
    if (notice.DesktopPopup && hooks.ShowChatPopup)
        hooks.ShowChatPopup(
            TChatPopup{notice.Title, notice.Text, record.Owner_ID, FRoomID, notice.IsKeyword});
    if (notice.Alert)
        alertMainWindow();
    if (notice.GroupPopup && hooks.ShowGroupChatPopup)
        hooks.ShowGroupChatPopup(
            TGroupChatPopup{record.Owner_ID, notice.GroupSenderName, notice.GroupMessage, FRoomID});
    if (notice.NoteWindow && hooks.ViewMessage) {
        TChatRecord note = record;
        note.Room_ID = FRoomID;
        hooks.ViewMessage(note);
    }
    if (notice.Blink && hooks.BlinkChatRoom)
        hooks.BlinkChatRoom(FRoomID);
    if (notice.Sound)
        playMessageSound();
}
