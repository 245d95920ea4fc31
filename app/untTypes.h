#pragma once

#include "VqButton.h"
#include "VqList.h"

#include <QRect>
#include <QString>
#include <QTreeWidgetItem>

#include <limits>
#include <memory>

// Other parts know a note row by number (8 received, 9 sent), so the order is fixed.
enum TItemType
{
    itGroup,
    itGroupMyProfile,
    itGroupFavorite,
    itUser,
    itUserMyProfile,
    itChatRoom,
    itUserSystem,
    itExpertGroup,
    itRecvMsg,
    itSendMsg
};

// What one list row stands for; owned by its row.
class TBaseItem
{
public:
    virtual ~TBaseItem() = default;

    const QString& KeyID() const { return FKeyID; }
    void SetKeyID(const QString& value) { FKeyID = value; }
    // Group rows keep their group id in the key.
    const QString& Gid() const { return FKeyID; }
    void SetGid(const QString& value) { FKeyID = value; }
    TItemType ItemType() const { return FItemType; }
    void SetItemType(TItemType value) { FItemType = value; }
    // Where the row painter last drew the photo, for hit tests.
    const QRect& PhotoRect() const { return FPhotoRect; }
    void SetPhotoRect(const QRect& value) { FPhotoRect = value; }

protected:
    TBaseItem() = default;
    explicit TBaseItem(TItemType itemType) : FItemType(itemType) {}

private:
    QString FKeyID;
    TItemType FItemType = itGroup;
    QRect FPhotoRect;
};

class TItemGroup : public TBaseItem
{
public:
    TItemGroup() : TBaseItem(itGroup) {}

    // A group that never got a sort id goes after every group that has one.
    qint32 SortID() const { return FSortID; }
    void SetSortID(qint32 value) { FSortID = value; }
    qint32 GroupType() const { return FGroupType; }
    void SetGroupType(qint32 value) { FGroupType = value; }

private:
    qint32 FSortID = std::numeric_limits<qint32>::max();
    qint32 FGroupType = 0;
};

class TItemUser : public TBaseItem
{
public:
    TItemUser() : TBaseItem(itUser) {}

    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& value) { FUserID = value; }
    // System and Plus ID accounts.
    bool IsPlusID() const { return FUserID.startsWith(QLatin1String("##")); }
    const QString& Bid() const { return FBid; }
    void SetBid(const QString& value) { FBid = value; }
    // The alias the user gave the buddy wins over the buddy's own name.
    const QString& UserName() const { return FAlias.isEmpty() ? FUserName : FAlias; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& Subject() const { return FSubject; }
    void SetSubject(const QString& value) { FSubject = value; }
    bool IsStaff() const { return FIsStaff; }
    void SetIsStaff(bool value) { FIsStaff = value; }
    const QString& Tel() const { return FTel; }
    void SetTel(const QString& value) { FTel = value; }
    const QString& BranchName() const { return FBranchName; }
    void SetBranchName(const QString& value) { FBranchName = value; }
    bool IsCrtfc() const { return FIsCrtfc; }
    void SetIsCrtfc(bool value) { FIsCrtfc = value; }
    const QString& Alias() const { return FAlias; }
    void SetAlias(const QString& value) { FAlias = value; }

private:
    QString FUserID;
    QString FBid;
    QString FUserName;
    QString FSubject;
    bool FIsStaff = false;
    QString FTel;
    QString FBranchName;
    bool FIsCrtfc = false;
    QString FAlias;
};

// Room types 2 and 3 are channels.
constexpr bool IsChannelRoomType(qint32 roomType)
{
    return roomType == 2 || roomType == 3;
}

class TItemChatRoom : public TBaseItem
{
public:
    TItemChatRoom() : TBaseItem(itChatRoom) {}

    qint32 RoomIndex() const { return FRoomIndex; }
    void SetRoomIndex(qint32 value) { FRoomIndex = value; }
    const QString& RoomID() const { return FRoomID; }
    void SetRoomID(const QString& value) { FRoomID = value; }
    const QString& RoomTitle() const { return FRoomTitle; }
    void SetRoomTitle(const QString& value) { FRoomTitle = value; }
    const QString& RoomRegTime() const { return FRoomRegTime; }
    void SetRoomRegTime(const QString& value) { FRoomRegTime = value; }
    qint32 RoomType() const { return FRoomType; }
    void SetRoomType(qint32 value) { FRoomType = value; }
    const QString& RoomProfileImage() const { return FRoomProfileImage; }
    void SetRoomProfileImage(const QString& value) { FRoomProfileImage = value; }
    const QString& RoomShortID() const { return FRoomShortID; }
    void SetRoomShortID(const QString& value) { FRoomShortID = value; }
    const QString& LastMessage() const { return FLastMessage; }
    void SetLastMessage(const QString& value) { FLastMessage = value; }
    const QString& LastChatID() const { return FLastChatID; }
    void SetLastChatID(const QString& value) { FLastChatID = value; }
    // A room nobody has written in yet sorts and shows by when it was made.
    const QString& LastTime() const { return FLastTime.isEmpty() ? FRoomRegTime : FLastTime; }
    void SetLastTime(const QString& value) { FLastTime = value; }
    qint32 UnreadCount() const { return FUnreadCount; }
    void SetUnreadCount(qint32 value) { FUnreadCount = value; }
    const QString& OwnerUserID() const { return FOwnerUserID; }
    void SetOwnerUserID(const QString& value) { FOwnerUserID = value; }
    qint32 UseNoti() const { return FUseNoti; }
    void SetUseNoti(qint32 value) { FUseNoti = value; }
    qint32 UseAction() const { return FUseAction; }
    void SetUseAction(qint32 value) { FUseAction = value; }
    const QString& DestUserID() const { return FDestUserID; }
    void SetDestUserID(const QString& value) { FDestUserID = value; }
    qint32 UserCount() const { return FUserCount; }
    void SetUserCount(qint32 value) { FUserCount = value; }
    bool Entered() const { return FEntered; }
    void SetEntered(bool value) { FEntered = value; }
    const QString& RoomMember() const { return FRoomMember; }
    void SetRoomMember(const QString& value) { FRoomMember = value; }
    bool Blink() const { return FBlink; }
    void SetBlink(bool value) { FBlink = value; }
    qint32 BlinkValue() const { return FBlinkValue; }
    void SetBlinkValue(qint32 value) { FBlinkValue = value; }
    bool Anchor() const { return FAnchor; }
    void SetAnchor(bool value) { FAnchor = value; }
    const QString& AnchorID() const { return FAnchorID; }
    void SetAnchorID(const QString& value) { FAnchorID = value; }
    bool UserCountOpenType() const { return FUerCountOpenType; }
    void SetUserCountOpenType(bool value) { FUerCountOpenType = value; }

private:
    qint32 FRoomIndex = 0;
    QString FRoomID;
    QString FRoomTitle;
    QString FRoomRegTime;
    qint32 FRoomType = 0;
    QString FRoomProfileImage;
    QString FRoomShortID;
    QString FLastMessage;
    QString FLastChatID;
    QString FLastTime;
    qint32 FUnreadCount = 0;
    QString FOwnerUserID;
    qint32 FUseNoti = 0;
    qint32 FUseAction = 0;
    QString FDestUserID;
    qint32 FUserCount = 0;
    bool FEntered = false;
    QString FRoomMember;
    bool FBlink = false;
    qint32 FBlinkValue = 0;
    bool FAnchor = false;
    QString FAnchorID;
    bool FUerCountOpenType = false;
};

class TItemNotice : public TBaseItem
{
public:
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& Date() const { return FDate; }
    void SetDate(const QString& value) { FDate = value; }
    const QString& OwnerId() const { return FOwnerId; }
    void SetOwnerId(const QString& value) { FOwnerId = value; }
    const QString& OwnerName() const { return FOwnerName; }
    void SetOwnerName(const QString& value) { FOwnerName = value; }
    // Stored with LF CR between lines, whether they came with CR LF or a bare LF.
    const QString& MessageText() const { return FMessageText; }
    void SetMessageText(const QString& value);
    const QString& Attachment() const { return FAttachment; }
    void SetAttachment(const QString& value) { FAttachment = value; }

private:
    QString FTitle;
    QString FDate;
    QString FOwnerId;
    QString FOwnerName;
    QString FMessageText;
    QString FAttachment;
};

class TItemStock : public TBaseItem
{
public:
    const QString& StockCode() const { return KeyID(); }
    void SetStockCode(const QString& value) { SetKeyID(value); }
    const QString& StockName() const { return FStockName; }
    void SetStockName(const QString& value) { FStockName = value; }

private:
    QString FStockName;
};

// A row of the main window's "more" menu.
class TItemMore : public TBaseItem
{
};

// A note; the note box sets itRecvMsg or itSendMsg.
class TItemJJogJi : public TBaseItem
{
public:
    qint64 cId() const { return FcId; }
    void SetCId(qint64 value) { FcId = value; }
    const QString& ChatID() const { return FChatID; }
    void SetChatID(const QString& value) { FChatID = value; }
    const QString& ChatDate() const { return FChatDate; }
    void SetChatDate(const QString& value) { FChatDate = value; }
    const QString& ChatType() const { return FChatType; }
    void SetChatType(const QString& value) { FChatType = value; }
    const QString& MessageType() const { return FMessageType; }
    void SetMessageType(const QString& value) { FMessageType = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& MessageText() const { return FMessageText; }
    void SetMessageText(const QString& value) { FMessageText = value; }
    qint32 MessageMore() const { return FMessageMore; }
    void SetMessageMore(qint32 value) { FMessageMore = value; }
    const QString& Attachment() const { return FAttachment; }
    void SetAttachment(const QString& value) { FAttachment = value; }
    const QString& SenderId() const { return FSenderId; }
    void SetSenderId(const QString& value) { FSenderId = value; }
    const QString& SenderName() const { return FSenderName; }
    void SetSenderName(const QString& value) { FSenderName = value; }
    const QString& RegDate() const { return FRegDate; }
    void SetRegDate(const QString& value) { FRegDate = value; }
    bool IsRead() const { return FIsRead; }
    void SetIsRead(bool value) { FIsRead = value; }
    bool Lock() const { return FLock; }
    void SetLock(bool value) { FLock = value; }
    const QString& ReceiverId() const { return FReceiverId; }
    void SetReceiverId(const QString& value) { FReceiverId = value; }
    const QString& ReceiverNm() const { return FReceiverNm; }
    void SetReceiverNm(const QString& value) { FReceiverNm = value; }

private:
    qint64 FcId = 0;
    QString FChatID;
    QString FChatDate;
    QString FChatType;
    QString FMessageType;
    QString FTitle;
    QString FMessageText;
    qint32 FMessageMore = 0;
    QString FAttachment;
    QString FSenderId;
    QString FSenderName;
    QString FRegDate;
    bool FIsRead = false;
    bool FLock = false;
    QString FReceiverId;
    QString FReceiverNm;
};

// A list row with its data object and in-row buttons. Each button is an entry
// of the button list keyed by its name, with "caption", optionally "color"
// (decimal) and "rect" (where the painter last drew it).
class TVqListItemEx : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    TBaseItem* ItemData() const { return FItem.get(); }
    // The row owns the new object; the one it held before goes back to the caller.
    std::unique_ptr<TBaseItem> SetItemData(std::unique_ptr<TBaseItem> item);
    qint32 Tag2() const { return FTag2; }
    void SetTag2(qint32 value) { FTag2 = value; }

    TVqStringList& ButtonList() { return FButtonList; }
    const TVqStringList& ButtonList() const { return FButtonList; }
    TVqStringItem& AddButton(const QString& buttonName, const QString& caption);
    TVqStringItem& AddButtonColor(const QString& buttonName, const QString& caption, qint32 color);
    // Stores where a painter drew a button, in the layout Hit reads.
    void SetButtonRect(const QString& buttonName, const QRect& drawn);
    // The first button, in the order added, whose stored rectangle holds the
    // point (right and bottom edges excluded); empty when none does.
    QString Hit(int x, int y) const;

private:
    std::unique_ptr<TBaseItem> FItem;
    qint32 FTag2 = 0;
    TVqStringList FButtonList;
};

// A list row that carries one keyed attribute entry instead of a data object.
class TVqListItemEx2 : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    qint32 Tag2() const { return FTag2; }
    void SetTag2(qint32 value) { FTag2 = value; }
    TVqStringItem& DataList() { return FDataList; }
    const TVqStringItem& DataList() const { return FDataList; }

private:
    qint32 FTag2 = 0;
    TVqStringList FDataOwner; // an entry lives in a list; this one holds only the row's
    TVqStringItem& FDataList = FDataOwner.Add(QString());
};

// A plug-in's button in the main window.
class TPluginButton : public TVqButton
{
    Q_OBJECT

public:
    using TVqButton::TVqButton;

    const QString& PluginID() const { return FPluginID; }
    void SetPluginID(const QString& value) { FPluginID = value; }

private:
    QString FPluginID;
};

enum TWindowAction
{
    wacShake
};

// How a chat room shows its pinned notice.
enum TNoticeMode
{
    nmClose,
    nmFull,
    nmMinimize
};

// The user picked in a list.
struct TSelectUser
{
    QString UserId;
    QString UserName;
};
