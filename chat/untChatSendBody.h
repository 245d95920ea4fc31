#pragma once

#include "untChatSendReply.h"
#include "untVqJSON.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The emoticon chosen in the picker.
struct TChatEmoticon
{
    QString Key;
    QString Name;
    QString GoodsId;
    // Its local image file; empty when the catalogue does not know the code.
    QString FileName;
};

// The stock a message shares.
struct TChatShareStock
{
    QString Code;
    QString Name;
};

// What the user composed for one message; a null part is not open in the view.
struct TChatComposition
{
    // The input box's text, trimmed.
    QString Text;
    const TChatEmoticon* Emoticon = nullptr;
    const TChatShareStock* Stock = nullptr;
    const TReplyChatData* Reply = nullptr;
    // The input box's mentions, "user id=display name" each.
    QStringList UserTags;
};

// One chat message as it goes out, and as it waits for its room in the send buffer.
struct TChatMessage
{
    QString UserID;
    QString ChatID;
    QString UserName;
    QString Title;
    QString MessageType;
    QString Message;
    // The attachment object as JSON text.
    QString Attachment;
};

// A reply is "22" (with an emoticon too), an emoticon "1", anything else "0".
// The title is the text's first line up to 50 characters, "(이모티콘)" for an
// emoticon without text.
TChatMessage ComposeChatMessage(const TChatComposition& composition, const QString& userId,
                                const QString& chatId, const QString& userName);
// The mentions whose "@" and name are still in the text, in the order they were
// chosen: {"tagNm": "@" + name, "userId": id} each.
TVqJsonArray BuildUserTagArray(const QStringList& userTags, const QString& text);
// The attachment's "type" of an emoticon: "gif" for a ".gif" image file, else "stk".
QString EmoticonType(const QString& fileName);

// The chat message request (PTC 0x50002) to an existing room.
QByteArray ChatMessageParams(const TChatMessage& message, const QString& roomId);
// The same for a message that waited for its room: no "roomCreate", and the
// user's name in the room as it is now.
QByteArray BufferedMessageParams(const TChatMessage& message, const QString& roomId, const QString& userName);

// What the room-create request (PTC 0x40002) carries.
struct TRoomCreateRequest
{
    QString UserID;
    QString TempRoomID;
    qint32 RoomType = 0;
    // Group-note rooms (6) only.
    QString GroupID;
    // Group-note rooms: the group's name; stock rooms (8): the stock's name.
    QString RoomName;
    QStringList InviteUserIDs;
};

QByteArray RoomCreateParams(const TRoomCreateRequest& request);
