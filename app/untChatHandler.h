#pragma once

#include "VqList.h"
#include "untSqlStore.h"
#include "untVqJSON.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>

#include <functional>
#include <optional>

class IChatView;
class TZOLPacket;

// One chat message as it goes into a room's store; with Room_ID set it also
// carries a note posted into a room to the received-note window.
struct TChatRecord
{
    QString Room_ID;
    qint64 cID = 0;
    QString Chat_ID;
    QString Owner_ID;
    qint32 Chat_Type = 0;
    qint32 Message_Type = 0;
    QString Message_Text;
    qint32 StaffMsg = 0;
    QString SenderName;
    QString Title;
    QString Attachment;
    QString Reg_Date;
    qint32 Message_More = 0;
    qint32 Txt_Type = 0;
};

// What a store asks the room registry about its room.
class TChatRoomCache
{
public:
    virtual ~TChatRoomCache() = default;
    // The room's cached attributes; null when the room is not cached.
    virtual const TVqStringItem* RoomEntry(const QString& roomId) const = 0;
    // True once the room list of this sign-in has arrived.
    virtual bool IsInit() const = 0;
    // Every store of the registry bound to the view lets it go; a cache that
    // holds no stores has none to tell.
    virtual void UnbindChatView(const IChatView&) {}
};

// What decides how the user hears of a new chat message: the message, where
// the user is, the settings, the alert keywords and the room's own flags.
struct TChatNotifyInput
{
    qint32 ChatType = 0;
    qint32 MessageType = 0;
    QString SenderID;
    // "staffMsg", "grpMsg" and "txtType" are "1".
    bool StaffMsg = false;
    bool GrpMsg = false;
    bool HtmlText = false;
    QString Title;
    QString Message;

    QString MyUserID;
    // The bound view is the room's active window.
    bool ViewIsActive = false;
    bool Locked = false;

    bool UseAlarm = true;
    bool UseAction = false;
    qint32 AlarmPopupMode = 0;
    qint32 AlarmPopupMsg = 0;
    bool GrpMsgUseYn = false;
    // The message text holds one of the user's alert keywords.
    bool KeywordHit = false;

    qint32 RoomUseNoti = 1;
    qint32 RoomUseAction = 1;
    bool OnlyStaffMsg = false;

    // The sender as the popup names them (the alias, the room's sender name or
    // the directory's name); empty when none is known.
    QString SenderDisplayName;
};

// How the user hears of it; all false: not at all.
struct TChatNotice
{
    // The popup part runs: the main window comes up minimised when hidden and flashes.
    bool Alert = false;
    bool DesktopPopup = false;
    QString Title;
    QString Text;
    bool IsKeyword = false;
    bool GroupPopup = false;
    QString GroupSenderName;
    QString GroupMessage;
    // The received-note window (a note posted into the room).
    bool NoteWindow = false;
    // The room's row joins the blinking set.
    bool Blink = false;
    // One message sound per burst.
    bool Sound = false;

    bool operator==(const TChatNotice&) const = default;
};

TChatNotice DecideChatNotice(const TChatNotifyInput& input);

// The popup text of a message: its first line, at most 40 characters, "..."
// when the trimmed text is longer.
QString ChatPopupText(const QString& text);

struct TChatPopup
{
    QString Title;
    QString Text;
    // The user whose photo the popup shows.
    QString ProfileID;
    // The room id.
    QString Key;
    bool IsKeyword = false;
};

struct TGroupChatPopup
{
    QString SenderID;
    QString SenderName;
    QString Msg;
    QString RoomID;
};

// Where notices go; the main window fills these. An empty hook does nothing.
struct TChatNotifyHooks
{
    // One more desktop popup of the chat popup component.
    std::function<void(const TChatPopup& popup)> ShowChatPopup;
    // A new group message popup, placed by its position setting and brought to front.
    std::function<void(const TGroupChatPopup& popup)> ShowGroupChatPopup;
    // The received-note window with the note posted into a room (Room_ID set).
    std::function<void(const TChatRecord& note)> ViewMessage;
    // The room's row joins the room list's blinking set.
    std::function<void(const QString& roomId)> BlinkChatRoom;
    // The main window's message sound timer: a sound plays only when it is not
    // running, and every message of a burst restarts it.
    QPointer<QTimer> TimerMsgSound;
};

TChatNotifyHooks& ChatNotifyHooks();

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
class TChatHandler
{
public:
    TChatHandler() = default;
    TChatHandler(const TChatHandler&) = delete;
    TChatHandler& operator=(const TChatHandler&) = delete;

    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& value) { FUserID = value; }
    const QString& RoomID() const { return FRoomID; }
    void SetRoomID(const QString& value) { FRoomID = value; }

    // The chat view bound to the room, or null. Binding the embedded view first
    // takes it from every other store, so it is bound to one room at most; a
    // chat window binds without touching other stores.
    IChatView* ChatWindow() const;
    void SetChatWindow(IChatView* view);
    // The user's role in the room; a change goes on to the bound view.
    bool IsRoomOwner() const { return FIsRoomOwner; }
    void SetIsRoomOwner(bool value);
    bool IsRoomStaff() const { return FIsRoomStaff; }
    void SetIsRoomStaff(bool value);
    // The cId of the last new-message push handled; 0 before.
    qint64 LastCID() const { return FLastCID; }

    // A chat or room packet of this room: the store follows it, the bound view
    // gets it, and a new message may notify the user.
    void OnPacket(const TZOLPacket& packet);
    QString DBName() const { return ChatStoreFileName(FRoomID); }
    QString DBFile() const { return ChatDataFolder(FUserID) + DBName(); }

    // The room's "useNoti" / "useAction" from the registry's cache (1 when the
    // key is missing); for a room not cached, the store's own value once the
    // registry has its room list, 0 before. Without a registry, the own value.
    qint32 UseNoti() const;
    void SetUseNoti(qint32 value) { FUseNoti = value; }
    qint32 UseAction() const;
    void SetUseAction(qint32 value) { FUseAction = value; }
    void SetRoomCache(TChatRoomCache* cache) { FRoomCache = cache; }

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
    // statement inside failed.
    void BeginTrans();
    void CommitTrans();

    // The current row of the last page, search-free selection or notice list.
    QString Value(QStringView fieldName) const;
    // 0 when the column is missing or not a number.
    qint64 ValueAsInt(QStringView fieldName) const;
    // False at the end; else moves to the next row and returns true.
    bool Next();
    bool Eof() const { return !FCursorRow; }

    // True only when a row was inserted: false for a stored CID or chat id, or an error.
    bool InsertMessage(const TChatRecord& record);
    // A message object of a list answer.
    void InsertMessage(const TJsonValue& message);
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
    // Image rows for the viewer: mode 0 gives the row of cid with "rownum" (its
    // place from 1) and "total"; any other mode the row at offset (from 0), in
    // ascending CID order.
    void SelectImageInfo(const QString& cid, qint32 mode, qint32 offset);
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
    void SetSaveStockInfo(const QString& ChatID, const QString& Info);
    // 0 when empty.
    qint64 GetDBLastCID();
    qint64 MessageCount();
    // Overwrites the rows with CID up to cID (-1: all) twice, then deletes them.
    void RoomClear(qint64 cID);
    void RoomClearWipe();
    void RoomDataWipe(qint64 cID);

    void InsertReadData(const TJsonValue& reader);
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
    void RoomInfo(const TZOLPacket& packet, bool fullMemberList);
    void StaffConfig(const TZOLPacket& packet);
    void LeaderChanged(const TZOLPacket& packet);
    void MessageList(const TZOLPacket& packet);
    void ReadData(const TZOLPacket& packet);
    void ReaderMoved(const TZOLPacket& packet);
    void NoticeList(const TZOLPacket& packet);
    void NewMessage(const TZOLPacket& packet);
    void ReplaceReaders(const TJsonValue* readers);
    void ForwardToChatWindow(const TZOLPacket& packet);
    void StartChatWindow();
    void UpdateChatWindowReadCount();
    // The steps' own write errors are swallowed and roll the whole transaction back.
    template <typename TSteps> void InTransaction(TSteps steps);
    TChatNotifyInput NotifyInput(const TZOLPacket& packet, const TChatRecord& record) const;
    void Notify(const TChatNotice& notice, const TChatRecord& record);

    enum class TRowFilter
    {
        All,
        ChatOnly,
        StaffOnly
    };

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
    qint32 RoomFlag(QStringView name, qint32 ownValue) const;

    QString FUserID;
    QString FRoomID;
    IChatView* FChatWindow = nullptr;
    // The view's widget: a view freed without unbinding is never called.
    QPointer<QObject> FChatWindowAlive;
    bool FIsRoomOwner = false;
    bool FIsRoomStaff = false;
    qint64 FLastCID = 0;
    qint32 FUseNoti = 1;
    qint32 FUseAction = 1;
    TChatRoomCache* FRoomCache = nullptr;
    bool FIsOnlyStaffMsg = false;
    TSqlStore FStore;
    int FTransDepth = 0;
    TSqlStatement* FCursor = nullptr;
    bool FCursorRow = false;
    TVqStringList FReadList;
    TVqStringList FUserList;
};
