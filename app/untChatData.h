#pragma once

#include "untVqJSON.h"

#include <QString>
#include <QStringView>

// The protocol's numbers for a message. Any other number the server sends is
// kept as it came: each enum runs over qint32, so an unknown value round-trips
// to the store and back.

// chatType: 1 to 3 are the enter and leave lines of a room.
enum class TChatType : qint32
{
    Message = 0
};

// messageType (the row layouts switch on MessageKind()).
enum class TMessageType : qint32
{
    Text = 0,
    Emoticon = 1,
    Image = 2,
    File = 3,
    // The date line above the oldest message of a day.
    DateLine = 54,
    // An action line (shake, voice, gift); the list also shows the last-read marker as one.
    ActionLine = 55
};

// staffMsg: a message of the room's staff.
enum class TStaffMsg : qint32
{
    No = 0,
    Yes = 1
};

// A row of a room's store read by column name: the store's cursor (TChatStore).
class IChatStoreRow
{
public:
    virtual QString Value(QStringView fieldName) const = 0;
    // 0 when the column is missing or not a number.
    virtual qint64 ValueAsInt(QStringView fieldName) const = 0;

protected:
    ~IChatStoreRow() = default;
};

// One chat message as it came: from a push, a history answer or a row of the
// room's store. Each source is decoded once into it; the store is written from
// it and the rows show it (they share it and keep what they derive for showing
// it to themselves).
class TChatData
{
public:
    QString RoomId;
    qint64 cId = 0;
    QString ChatID;
    // "regDate" / "reg_date"; its first 10 characters are the calendar day.
    QString ChatDate;
    TChatType ChatType = TChatType::Message;
    TMessageType MessageType = TMessageType::Text;
    QString Title;
    QString MessageText;
    // 1 when the server holds a longer text.
    qint32 MessageMore = 0;
    QString SenderId;
    QString SenderName;
    bool IsBlind = false;
    QString SaveFile;
    // The stored link preview JSON (TChatSiteInfo::GetSiteInfoJson), empty when none.
    QString SiteInfo;
    // Stored stock-name matches joined by "|", or "NULL" when the text holds none.
    QString StockInfo;
    // "txtType": 1 for an HTML text.
    qint32 TxtType = 0;
    bool IsRecall = false;
    TStaffMsg IsStaffMsg = TStaffMsg::No;

    const QString& Attachment() const { return FAttachment; }
    void SetAttachment(const QString& value) { FAttachment = value; }

    // The message kind: MessageType's number.
    qint32 MessageKind() const { return static_cast<qint32>(MessageType); }
    bool IsHtml() const { return TxtType == 1; }
    bool IsStaff() const { return IsStaffMsg == TStaffMsg::Yes; }
    // The date key: the first 10 characters of ChatDate.
    QString DateKey() const { return ChatDate.left(10); }

    // The message as a recalled text message.
    TChatData Recalled() const;
    // The message as a blinded text message.
    TChatData Blinded() const;
    // Recalled or blinded: what the message said, its link preview included, is gone.
    bool IsWithdrawn() const { return IsRecall || IsBlind; }

    // A new-message push (PTC 0x50006, its members at the top level). Missing
    // members give empty texts and 0, and so do nulls; numbers are read by the
    // protocol's integer rule and texts that are no number give 0; the list
    // answer's spellings (ownerId, reg_date, txt_type) stand in for missing
    // ones; an attachment sent as an object or array is kept as its JSON text.
    static TChatData FromPush(const TJsonValue& message);
    // An element of a history answer (PTC_IMS_CHAT_LIST), by the list's own
    // spellings: any value that is no text is kept as the JSON text of a
    // scalar (a null as "null"), numbers by the protocol's integer rule.
    static TChatData FromHistory(const TJsonValue& message);
    // The current row of a page of the room's store; the room id is the view's.
    static TChatData FromStoreRow(const IChatStoreRow& row, const QString& roomId);

private:
    QString FAttachment;
};
