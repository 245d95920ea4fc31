#pragma once

#include "untVqJSON.h"

#include <QString>

class QWidget;
class TChatHandler;
class TChatStore;

// One message as a chat view holds it: what the packet or the room's store gave,
// and what the row's layout writes back (the display texts, the time text, the flags
// of the row). A plain value: copying it copies the message.
class TChatData
{
public:
    // The room's chat store, for member names and the stored preview and stock
    // results; null for rows outside a room view.
    TChatHandler* ChatHandler = nullptr;
    // The chat view that shows the row; null outside one.
    QWidget* ChatForm = nullptr;
    QString RoomId;
    qint64 cId = 0;
    QString ChatID;
    // "regDate" / "reg_date"; its first 10 characters are the calendar day.
    QString ChatDate;
    QString ChatType;
    // Decimal text (MessageKind reads it).
    QString MessageType;
    QString Title;
    QString MessageText;
    // Built by some layouts: system lines, button and card rows.
    QString MessageTextEx;
    // 1 when the server holds a longer text.
    qint32 MessageMore = 0;
    QString SenderId;
    QString SenderName;
    // Set by the chat view.
    qint32 UnreadCount = 0;
    // Set by the layout: the row shows the view-all area.
    bool UseDetail = false;
    // Set by the layout: the time text beside the bubble.
    QString DateStr;
    bool IsBlind = false;
    QString SaveFile;
    // The stored link preview JSON (TChatSiteInfo::GetSiteInfoJson), empty when none.
    QString SiteInfo;
    // Stored stock-name matches joined by "|", or "NULL" when the text holds none.
    QString StockInfo;
    bool IsHtml = false;
    bool IsRecall = false;
    // "1" for a message of the room's staff.
    QString IsStaffMsg;
    // Set by the layout for a multi-picture image message.
    bool IsMultiImage = false;

    const QString& Attachment() const { return FAttachment; }
    void SetAttachment(const QString& value) { FAttachment = value; }

    // The message kind: MessageType as a decimal integer, -1 when it is none.
    qint32 MessageKind() const;
    // The date key: the first 10 characters of ChatDate.
    QString DateKey() const { return ChatDate.left(10); }

    // Turns the message into a recalled text message.
    void RecallMessage();
    // Recalled or blinded: what the message said, its link preview included, is gone.
    bool IsWithdrawn() const { return IsRecall || IsBlind; }

    // A message of a new-message packet body (PTC 0x50006, its members at the top
    // level) or an element of a list answer. Missing members give empty texts and 0;
    // numbers are read by the protocol's integer rule and texts that are no number
    // give 0; an attachment sent as an object or array is kept as its JSON text.
    // ChatHandler, ChatForm, SaveFile and UnreadCount are the view's to fill.
    static TChatData FromMessageJson(const TJsonValue& message);
    // The same from the message's JSON text; a text that is no JSON object gives an
    // empty message.
    static TChatData FromMessageText(const QString& json);
    // The current row of a page of the room's store; the room id is the view's.
    static TChatData FromStoreRow(const TChatStore& store, const QString& roomId);

private:
    QString FAttachment;
};
