/*
 * Turns a chat message from a live push, a history answer or a row of the room's store into one
 * TChatData, so that later code need not know the source. The helpers at the top serve the JSON
 * sources: they settle nulls, double spellings, and numbers sent as texts. FromHistory and
 * FromStoreRow use one fixed set of names, while FromPush falls back to a second spelling for some
 * members. Recalled() and Blinded() go the other way and derive a withdrawn copy from a decoded
 * message.
 */
#include "untChatData.h"

#include "untChatJson.h"

namespace {

// A member of a push as text: null and a missing member give an empty text.
QString pushText(const TJsonValue& message, std::string_view name)
{
    const TJsonValue* value = JsonFindMember(message, name);
    return value && !value->IsNull() ? JsonValueText(*value) : QString();
}

// The second name is tried only when the first is absent. A first member that is present but null
// is returned as it is, and the result is null when neither exists.
const TJsonValue* memberOf(const TJsonValue& message, std::string_view name, std::string_view otherName)
{
    const TJsonValue* value = JsonFindMember(message, name);
    return value ? value : JsonFindMember(message, otherName);
}

// The first of two spellings that the message has.
QString pushText(const TJsonValue& message, std::string_view name, std::string_view otherName)
{
    // Presence decides, not content: with "senderId" null and "ownerId" "kim" the result is empty,
    // not "kim".
    return JsonFindMember(message, name) ? pushText(message, name) : pushText(message, otherName);
}

// The attachment is a JSON text on the wire; one sent as an object stays usable.
QString pushAttachment(const TJsonValue& message)
{
    const TJsonValue* value = JsonFindMember(message, "attachment");
    if (!value || value->IsNull())
        return QString();
    // Written back to JSON text, so readers of Attachment() get one form whichever way it was
    // sent.
    if (value->IsObject() || value->IsArray())
        return QString::fromUtf8(JsonToText(*value));
    return JsonValueText(*value);
}

// Both 5 and "5" give 5; a missing member, a text that is no number and a value beyond 32 bits
// give 0.
qint32 numberOf(const TJsonValue& message, std::string_view name)
{
    return ChatJsonInt(JsonFindMember(message, name));
}

} // namespace

// Changes a copy and leaves this message alone. The ids, sender and date are kept, so the copy
// still stands for the same message.
TChatData TChatData::Recalled() const
{
    TChatData recalled = *this;
    recalled.MessageType = TMessageType::Text;
    recalled.MessageText = QStringLiteral("삭제된 메시지 입니다.");
    // The replacement text is complete, so the mark for a longer text on the server must not
    // survive.
    recalled.MessageMore = 0;
    recalled.SiteInfo.clear();
    recalled.IsRecall = true;
    return recalled;
}

TChatData TChatData::Blinded() const
{
    TChatData blinded = *this;
    blinded.SiteInfo.clear();
    // IsBlind or IsRecall alone is enough to make IsWithdrawn() true.
    blinded.IsBlind = true;
    blinded.MessageType = TMessageType::Text;
    blinded.MessageText = QStringLiteral("이 메시지는 블라인드 처리 되었습니다.");
    return blinded;
}

TChatData TChatData::FromPush(const TJsonValue& message)
{
    TChatData data;
    data.RoomId = pushText(message, "roomId");
    data.cId = ChatJsonInt64(JsonFindMember(message, "cId"));
    data.ChatID = pushText(message, "chatId");
    data.SenderId = pushText(message, "senderId", "ownerId");
    data.SenderName = pushText(message, "senderName");
    // The casts do no range check: a number without an enumerator is kept and comes back unchanged
    // from MessageKind().
    data.ChatType = TChatType(numberOf(message, "chatType"));
    data.MessageType = TMessageType(numberOf(message, "messageType"));
    data.MessageText = pushText(message, "message");
    data.Title = pushText(message, "title");
    data.FAttachment = pushAttachment(message);
    data.ChatDate = pushText(message, "regDate", "reg_date");
    data.MessageMore = numberOf(message, "message_more");
    data.TxtType = ChatJsonInt(memberOf(message, "txtType", "txt_type"));
    data.IsStaffMsg = TStaffMsg(numberOf(message, "staffMsg"));
    return data;
}

// RoomId is not filled here, nor are the fields that only a store row supplies, such as SaveFile
// and StockInfo.
TChatData TChatData::FromHistory(const TJsonValue& message)
{
    TChatData data;
    data.cId = ChatJsonInt64(JsonFindMember(message, "cId"));
    data.ChatID = JsonObjectValue(&message, "chatId");
    data.SenderId = JsonObjectValue(&message, "ownerId");
    data.ChatType = TChatType(numberOf(message, "chatType"));
    data.MessageType = TMessageType(numberOf(message, "messageType"));
    data.IsStaffMsg = TStaffMsg(numberOf(message, "staffMsg"));
    data.SenderName = JsonObjectValue(&message, "senderName");
    data.Title = JsonObjectValue(&message, "title");
    data.MessageText = JsonObjectValue(&message, "message");
    data.FAttachment = JsonObjectValue(&message, "attachment");
    data.ChatDate = JsonObjectValue(&message, "reg_date");
    data.MessageMore = numberOf(message, "message_more");
    data.TxtType = numberOf(message, "txtType");
    return data;
}

TChatData TChatData::FromStoreRow(const IChatStoreRow& row, const QString& roomId)
{
    TChatData data;
    data.RoomId = roomId;
    data.cId = row.ValueAsInt(u"cid");
    data.ChatID = row.Value(u"chat_id");
    data.SenderId = row.Value(u"owner_id");
    data.SenderName = row.Value(u"sendername");
    // The store hands out 64-bit integers. ChatInt32 turns one that does not fit into 0 instead of
    // cutting it: 4294967297 gives 0, where a plain cast would give 1.
    data.ChatType = TChatType(ChatInt32(row.ValueAsInt(u"chat_type")));
    data.MessageType = TMessageType(ChatInt32(row.ValueAsInt(u"message_type")));
    data.MessageText = row.Value(u"message");
    data.Title = row.Value(u"title");
    data.FAttachment = row.Value(u"attachment");
    data.ChatDate = row.Value(u"reg_date");
    data.MessageMore = ChatInt32(row.ValueAsInt(u"message_more"));
    data.TxtType = ChatInt32(row.ValueAsInt(u"txt_type"));
    data.IsStaffMsg = TStaffMsg(ChatInt32(row.ValueAsInt(u"staffmsg")));
    data.SaveFile = row.Value(u"save_file");
    data.SiteInfo = row.Value(u"site_info");
    data.StockInfo = row.Value(u"stock_info");
    // A missing column reads as 0, so the message then counts as not recalled.
    data.IsRecall = row.ValueAsInt(u"recall_yn") == 1;
    return data;
}
