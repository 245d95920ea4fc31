/*
 * Turns what the user composed into the JSON text the messaging server receives.
 * ComposeChatMessage settles type, title and attachment and returns a plain value that can be sent
 * at once or kept until its room exists. The two message params functions wrap that same value and
 * differ only in the room-create field and in where the user name comes from. Room creation has
 * its own request builder, and nothing here keeps state between calls.
 */
#include "untChatSendBody.h"

#include "VqUtils.h"

#include <QFileInfo>

namespace {

// The title of a message is its first line, cut here.
constexpr int TitleLength = 50;

TVqJson FwContent(const TReplyChatData& reply)
{
    TVqJson content;
    content.Put("cId", TJsonValue(static_cast<int64_t>(reply.cId)))
        .Put("chatId", reply.ChatID)
        .Put("messageType", reply.MessageType)
        .Put("ownerId", reply.OwnerId)
        .Put("ownerNm", reply.OwnerName)
        .Put("message", reply.MessageText);
    // Only the quoted message's own kind adds fields: emoticon codes for "1", the saved file for
    // "2". Other types carry just the common fields above.
    if (reply.MessageType == u"1")
        content.Put("emo_code", reply.EmoCode)
            .Put("emo_goodsid", reply.EmoGoodsId)
            .Put("type", reply.EmoType);
    else if (reply.MessageType == u"2")
        content.Put("save_file", reply.SaveFile);
    return content;
}

QString Attachment(const TChatComposition& composition)
{
    TVqJson attachment;
    // The parts are independent of each other, so a reply with an emoticon carries both here
    // although the message has a single type.
    if (const TChatEmoticon* emoticon = composition.Emoticon) {
        attachment.Put("code", emoticon->Key)
            .Put("goodsid", emoticon->GoodsId)
            .Put("type", EmoticonType(emoticon->FileName));
    }
    if (const TChatShareStock* stock = composition.Stock)
        attachment.Put("stnm", stock->Name).Put("stcd", stock->Code);
    if (composition.Reply)
        attachment.Put("fw_content", FwContent(*composition.Reply));
    attachment.Put("cuser_type", QString()).Put("crisk_type", QString());
    const TVqJsonArray userTags = BuildUserTagArray(composition.UserTags, composition.Text);
    // Mentions no longer found in the text are already dropped; the key is left out when none
    // remain.
    if (userTags.Count() > 0)
        attachment.Put("userTag", userTags);
    return attachment.ToString();
}

QByteArray MessageParams(const TChatMessage& message, const QString& roomId, const QString& userName,
                         bool roomCreate)
{
    TVqJson params;
    params.Put("userId", message.UserID);
    if (roomCreate)
        params.Put("roomCreate", QStringLiteral("0"));
    params.Put("roomId", roomId)
        .Put("chatId", message.ChatID)
        .Put("userName", userName)
        .Put("title", message.Title)
        .Put("chatType", QStringLiteral("0"))
        .Put("messageType", message.MessageType)
        .Put("message", message.Message)
        .Put("attachment", message.Attachment);
    return params.ToUtf8();
}

// "@Kim" is not mentioned by "@Kimberly": a name ends where no letter, digit or "_" follows.
bool containsWholeName(const QString& text, const QString& tag)
{
    // A rejected match moves the search on by one character: in "@Kimberly and @Kim" the match at
    // 0 is followed by "b", while the one at 14 ends at 18, the end of the text, and counts.
    for (qsizetype at = text.indexOf(tag); at >= 0; at = text.indexOf(tag, at + 1)) {
        const qsizetype end = at + tag.size();
        if (end >= text.size() || !(text[end].isLetterOrNumber() || text[end] == u'_'))
            return true;
    }
    return false;
}

} // namespace

TChatMessage ComposeChatMessage(const TChatComposition& composition, const QString& userId,
                                const QString& chatId, const QString& userName)
{
    TChatMessage message;
    message.UserID = userId;
    message.ChatID = chatId;
    message.UserName = userName;
    message.Message = composition.Text;
    message.Title = FirstLineEllipsis(composition.Text, TitleLength, true);
    message.MessageType = QStringLiteral("0");
    if (composition.Emoticon) {
        message.MessageType = QStringLiteral("1");
        if (composition.Text.isEmpty())
            message.Title = QStringLiteral("(이모티콘)");
    }
    // Checked last so that a reply overrides the emoticon's "1"; the title set for an emoticon
    // without text stays.
    if (composition.Reply)
        message.MessageType = QStringLiteral("22");
    message.Attachment = Attachment(composition);
    return message;
}

TVqJsonArray BuildUserTagArray(const QStringList& userTags, const QString& text)
{
    TVqJsonArray array;
    for (const QString& userTag : userTags) {
        // Split at the first "=", so "u1=Lee=A" gives the id "u1" and the name "Lee=A". An entry
        // without "=" gets an empty name and is skipped.
        const qsizetype equals = userTag.indexOf(u'=');
        const QString name = equals < 0 ? QString() : userTag.mid(equals + 1);
        const QString tag = u'@' + name;
        if (!name.isEmpty() && containsWholeName(text, tag))
            array.Add(TVqJson().Put("tagNm", tag).Put("userId", userTag.left(equals)));
    }
    return array;
}

QString EmoticonType(const QString& fileName)
{
    // The suffix is what follows the last dot, so "a.b.GIF" gives "gif"; an empty file name has no
    // suffix and gives "stk".
    return QFileInfo(fileName).suffix().compare(u"gif", Qt::CaseInsensitive) == 0 ? QStringLiteral("gif")
                                                                                  : QStringLiteral("stk");
}

QByteArray ChatMessageParams(const TChatMessage& message, const QString& roomId)
{
    return MessageParams(message, roomId, message.UserName, true);
}

QByteArray BufferedMessageParams(const TChatMessage& message, const QString& roomId, const QString& userName)
{
    return MessageParams(message, roomId, userName, false);
}

QByteArray RoomCreateParams(const TRoomCreateRequest& request)
{
    TVqJson params;
    params.Put("userId", request.UserID).Put("roomId", request.TempRoomID).Put("roomType", request.RoomType);
    // Room types other than 6 and 8 send neither a group nor a name.
    if (request.RoomType == 6)
        params.Put("gId", request.GroupID).Put("roomName", request.RoomName);
    else if (request.RoomType == 8)
        params.Put("roomName", request.RoomName);
    // The ids "a" and "b" go out as "a,b"; an empty list still sends the key, with empty text.
    params.Put("inviteUser", request.InviteUserIDs.join(u','));
    return params.ToUtf8();
}
