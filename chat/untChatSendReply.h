#pragma once

#include "untVqJSON.h"

#include <QString>

// The message a reply quotes, as its row holds it.
struct TQuotedMessage
{
    qint64 cId = 0;
    QString ChatID;
    QString SenderId;
    QString SenderName;
    QString MessageType;
    QString MessageText;
    // The attachment as the sender sent it: JSON text, or anything else.
    QString Attachment;
    bool IsHtml = false;
};

// The top-level members of a message body ("cId", "chatId", "senderId",
// "senderName", "messageType", "message", "attachment", "txtType").
TQuotedMessage QuotedMessageOf(const TJsonValue& body);

// The message being replied to, as the reply panel shows it and "fw_content" carries it.
struct TReplyChatData
{
    qint64 cId = 0;
    QString ChatID;
    QString MessageType;
    QString OwnerId;
    QString OwnerName;
    // Both hold the preview text of the quoted message.
    QString Title;
    QString MessageText;
    // The thumbnail of a quoted picture ("thumb_file").
    QString SaveFile;
    // The attachment's "code", "goodsid" and "type" of a quoted emoticon.
    QString EmoCode;
    QString EmoGoodsId;
    QString EmoType;
    QString Attachment;
};

// The quoted message with its preview text for its type: "사진", "이모티콘",
// the sent file's name, "동영상", the signal's stock, a channel message's first
// 100 characters, else the text (HTML reduced to plain text).
TReplyChatData ReplyChatDataOf(const TQuotedMessage& quoted);
// lblReplyTitle. Plain text: the panel's labels show the sender's name as it is.
QString ReplyTitle(const QString& ownerName);
// A quoted picture or emoticon shows its picture in the panel.
bool ReplyHasPicture(const TReplyChatData& reply);
