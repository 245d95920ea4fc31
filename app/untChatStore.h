#pragma once

#include "VqList.h"
#include "untChatData.h"
#include "untSqlStore.h"
#include "untVqJSON.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>

#include <functional>
#include <optional>
#include <unordered_map>

// The raw page key of a user's stores (chat rooms and notes). It is derived
// from the store password on the first call for a user id, at sign-in, and kept
// until another id asks, so opening a store costs no derivation. Main thread.
const QByteArray& StorePageKey(const QString& userId);

// The store file of a room: "chat_" + the room id's UTF-8 bytes, each byte
// outside A-Z, a-z, 0-9, "_" and "-" written as "%" and two upper-case hex
// digits, + ".adb". Case is kept, so ids that differ only in case get files of
// their own; an id too long for a file name ends in "~" and its SHA-256.
QString ChatStoreFileName(const QString& roomId);
// <data root>/udata/<user folder>/chatdata/
QString ChatDataFolder(const QString& userId);

// One room's encrypted message store, with readers and members mirrored in
// memory. Every call comes on the main thread. Writes swallow database errors
// (they are logged); reads and page selections raise ESqlStoreError.
class TChatStore : public IChatStoreRow
{
public:
    TChatStore();
    TChatStore(const TChatStore&) = delete;
    TChatStore& operator=(const TChatStore&) = delete;
    // Waits for a commit still being written.
    ~TChatStore();

    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& value) { FUserID = value; }
    const QString& RoomID() const { return FRoomID; }
    void SetRoomID(const QString& value) { FRoomID = value; }
    QString DBName() const { return ChatStoreFileName(FRoomID); }
    QString DBFile() const { return ChatDataFolder(FUserID) + DBName(); }

    // Pages and searches then hold staff messages of chat type 0 only.
    bool IsOnlyStaffMsg() const { return FIsOnlyStaffMsg; }
    void SetIsOnlyStaffMsg(bool value) { FIsOnlyStaffMsg = value; }

    // Mirrors of the reader and member tables, filled by LoadUnreadData and LoadUserData.
    const TVqStringList& ReadList() const { return FReadList; }
    const TVqStringList& UserList() const { return FUserList; }

    // Opens the room's file when it is not open: a plain file is enciphered in
    // place first; the schema is created or brought up to date. Raises on any
    // failure (a wrong key among them) and leaves the store closed.
    void OpenDB();
    bool IsOpen() const { return FStore.IsOpen(); }
    void ApplyPragmas();
    void CreateTables();
    void Close();
    // Closes, then deletes the file with its WAL files.
    void DeleteDB();
    // May nest; the outermost CommitTrans commits, or rolls back when any
    // statement inside failed. False when nothing was committed: a rollback, or
    // no transaction open (the store was closed inside it).
    void BeginTrans();
    bool CommitTrans();
    // The outermost CommitTrans written while this thread goes on: `ended`
    // runs on this thread with its result, from the event loop or from
    // FinishCommit, whichever comes first. Any other call waits for the
    // writing, not for `ended`. Inside an outer transaction it is CommitTrans.
    void CommitTransInBackground(std::function<void(bool committed)> ended);
    // Waits for a background commit and runs its `ended` now; nothing without one.
    void FinishCommit();
    // The steps inside one transaction; their own write errors are swallowed
    // and roll the whole transaction back, an exception rolls it back too.
    template <typename TSteps> void InTransaction(TSteps steps);

    // The current row of the last page, search-free selection or notice list.
    QString Value(QStringView fieldName) const override;
    // 0 when the column is missing or not a number.
    qint64 ValueAsInt(QStringView fieldName) const override;
    // False at the end; else moves to the next row and returns true.
    bool Next();
    bool Eof() const { return !FCursorRow; }

    // True only when a row was inserted: false for a stored CID or chat id, or an error.
    bool InsertMessage(const TChatData& message);
    // The newest 30 rows, oldest first.
    void SelectMessageLast();
    // The same, chat type 0 only unless the staff filter applies.
    void SelectMessageLast2();
    // Newest first: with LimitCid >= 0 every row with LimitCid <= CID < cID; else
    // the 30 rows below cID, or the newest 30 when cID is -1.
    void SelectMessagePrev(qint64 cID, qint64 LimitCid);
    void SelectMessagePrev2(qint64 cID, qint64 LimitCid);
    void SelectMessage(const QString& cid);
    // Every row whose MESSAGE contains the word (its "%" and "_" taken
    // literally), newest first, into the list: key CHAT_ID, value "CID".
    void SearchMessage(const QString& SearchWord, TVqStringList& SearchList);
    // Image rows for the viewer, in ascending CID order: mode 0 gives the row
    // of cid with "rownum" (its place from 1) and "total"; mode -1 the image row
    // right before cid, mode 1 the one right after it.
    void SelectImageInfo(const QString& cid, qint32 mode);
    QString MessageLongText(const QString& ChatID);
    QString AttachmentLongText(const QString& ChatID);
    // "0" when there is no row.
    QString MessageType(const QString& ChatID);
    bool ExistChat(const QString& ChatID);
    void DeleteMessage(const QString& ChatID);
    // Recalled with RecallMessageYn: the row stays as a placeholder; else it is deleted.
    void RecallMessage(const QString& ChatID, bool RecallMessageYn);
    void BlindMessage(const QString& ChatID);
    // The full text of a fetched message: ATTACHMENT_LONG for type 21, else MESSAGE_LONG.
    void SaveLongText(const TJsonValue& message);
    void SetSaveFile(const QString& ChatID, const QString& FileName);
    void SetSaveSiteInfo(const QString& ChatID, const QString& SiteInfo);
    // The stock texts found in a shown message, a cache: kept until the next
    // transaction or a quiet moment, so laying out a pushed row costs no commit
    // of its own; the next push's transaction writes it beside its row.
    void SetSaveStockInfo(const QString& ChatID, const QString& Info);
    // 0 when empty.
    qint64 GetDBLastCID();
    qint64 MessageCount();
    // Overwrites the rows with CID up to cID (-1: all) twice, then deletes them.
    void RoomClear(qint64 cID);
    void RoomClearWipe();
    void RoomDataWipe(qint64 cID);

    void InsertReadData(const TJsonValue& reader);
    // InsertReadData, and the reader's entry in ReadList follows.
    void SaveReader(const TJsonValue& reader);
    void ClearUnreadData();
    void LoadUnreadData();
    // Members who have not read the message cID, from ReadList.
    qint32 UnreadCount(qint64 cID, const QString& OwnerID) const;
    void SaveMember(const TJsonValue& member);
    void SaveMemberStaff(const TJsonValue& staff);
    void ResetMemberFlags();
    void DeleteStaleMembers();
    void ClearUserData();
    void LoadUserData();
    void DeleteUser(const QString& UserID);
    // USERNAME, else PROFILE_SUBJECT, from UserList; empty for a non-member.
    QString GetUserName(const QString& UserID) const;
    // Every member but the signed-in user: key user id, value "username".
    void GetMsgUserList(TVqStringList& List) const;

    void InsertNotice(const TJsonValue& notice);
    void DeleteNotice(const QString& ChatID);
    // Every notice, newest first, for an empty id; else the notice of the id.
    void SelectChatNotice(const QString& ChatID);

    // Empty when missing.
    QString GetInfo(const QString& Key);
    void SaveInfo(const QString& Key, const QString& Value);
    // "LAST_CID"; 0 when missing or not a number.
    qint64 GetLastCID2();
    // The same, but 0 while CHATDATA holds no row.
    qint64 GetLastCID();

private:
    enum class TRowFilter
    {
        All,
        ChatOnly,
        StaffOnly
    };

    static constexpr int QuietCheckpointMs = 1000;
    // A room never quiet still writes its stock texts now and then.
    static constexpr size_t MaxWaitingStockInfos = 256;

    // Writes the waiting stock texts, then has the writer thread copy the
    // write-ahead log into the file, outside any transaction.
    void Checkpoint();
    // In the open transaction, or one of their own.
    void WriteStockInfos();
    // Ends the outermost transaction with a rollback.
    void AbortTrans();
    // A commit that failed was rolled back: what was kept of it is dropped.
    void CommitFailed();
    TRowFilter PageFilter(bool chatOnly) const;
    void SelectLast(TRowFilter filter);
    void SelectPrev(qint64 cID, qint64 LimitCid, TRowFilter filter);
    TSqlStatement& PageStatement(QByteArrayView sql);
    void OpenPage(TSqlStatement& statement);
    void ClosePage();
    // The first column of the first row; none without a row.
    std::optional<QString> ReadRow(QByteArrayView sql, const QString& parameter);
    qint64 ReadNumber(QByteArrayView sql);
    // Fills a mirror: the key from the first column, values named after the
    // columns from firstValueColumn on.
    void LoadMirror(TVqStringList& list, QByteArrayView sql, int firstValueColumn);
    // Runs a write whose database errors the store swallows; false on one.
    template <typename TWrite> bool TryWrite(const char* what, TWrite write);
    // Binds the values to ?1, ?2, ... in order; Run raises, Write swallows.
    void Run(QByteArrayView sql, const QStringList& values);
    bool Write(QByteArrayView sql, const QStringList& values);
    void Upsert(QByteArrayView updateSql, QByteArrayView insertSql, const QStringList& values);
    void Wipe(qint64 upToCid);

    QString FUserID;
    QString FRoomID;
    bool FIsOnlyStaffMsg = false;
    // Receives the writer thread's word that a background commit ended.
    QObject FCommitEvents;
    std::function<void(bool committed)> FCommitEnded;
    TSqlStore FStore;
    int FTransDepth = 0;
    TSqlStatement* FCursor = nullptr;
    bool FCursorRow = false;
    TVqStringList FReadList;
    TVqStringList FUserList;
    // max(CID), asked of every pushed message: kept across inserts and updates,
    // dropped by any write that may remove rows.
    std::optional<qint64> FLastCid;
    // CHAT_ID to STOCK_INFO, not yet written.
    std::unordered_map<QString, QString> FStockInfos;
    // Restarted by every write: runs Checkpoint once no write came for a while.
    QTimer FQuiet;
};

template <typename TSteps> void TChatStore::InTransaction(TSteps steps)
{
    BeginTrans();
    try {
        steps();
    } catch (...) {
        AbortTrans();
        throw;
    }
    CommitTrans();
}
