/*
 * Builds one chat message from its three sources and turns it into a recalled one. A packet or
 * list element arrives as parsed JSON, a message text is parsed first and then takes the same
 * path, and a store row is read column by column from the page's current row. A missing member or
 * column value ends as an empty text or 0, so a partly filled message is still usable.
 */
#include "untChatData.h"

#include "VqUtils.h"
#include "untChatStore.h"

namespace {

// A member as text: null and a missing member give an empty text.
QString textOf(const TJsonValue& message, std::string_view name)
{
    const TJsonValue* value = JsonFindMember(message, name);
    return value && !value->IsNull() ? JsonValueText(*value) : QString();
}

// The first of two spellings that the message has.
QString textOf(const TJsonValue& message, std::string_view name, std::string_view otherName)
{
    // A first spelling that is present but null still counts as there and gives an empty text; the
    // other one is not read then.
    return JsonFindMember(message, name) ? textOf(message, name) : textOf(message, otherName);
}

const TJsonValue* memberOf(const TJsonValue& message, std::string_view name, std::string_view otherName)
{
    const TJsonValue* value = JsonFindMember(message, name);
    return value ? value : JsonFindMember(message, otherName);
}

// The attachment is a JSON text on the wire; one sent as an object stays usable.
QString attachmentOf(const TJsonValue& message)
{
    const TJsonValue* value = JsonFindMember(message, "attachment");
    if (!value || value->IsNull())
        return QString();
    if (value->IsObject() || value->IsArray())
        return QString::fromUtf8(JsonToText(*value));
    return JsonValueText(*value);
}

// A number outside 32 bits gives 0 instead of wrapping: 4294967297 would otherwise turn into 1.
qint32 int32Of(qint64 value)
{
    return value == qint32(value) ? qint32(value) : 0;
}

} // namespace

qint32 TChatData::MessageKind() const
{
    return TryStrToInt(MessageType).value_or(-1);
}

void TChatData::RecallMessage()
{
    MessageType = QStringLiteral("0");
    MessageText = QStringLiteral("삭제된 메시지 입니다.");
    // The row layout cuts a text whose MessageMore is 1, so the short notice would get dots and a
    // view-all area without this.
    MessageMore = 0;
    UseDetail = false;
    SiteInfo.clear();
    IsRecall = true;
}

TChatData TChatData::FromMessageJson(const TJsonValue& message)
{
    TChatData data;
    data.RoomId = textOf(message, "roomId");
    data.cId = ChatJsonInt64(JsonFindMember(message, "cId"));
    data.ChatID = textOf(message, "chatId");
    data.SenderId = textOf(message, "senderId", "ownerId");
    data.SenderName = textOf(message, "senderName");
    data.ChatType = textOf(message, "chatType");
    data.MessageType = textOf(message, "messageType");
    data.MessageText = textOf(message, "message");
    data.Title = textOf(message, "title");
    data.FAttachment = attachmentOf(message);
    data.ChatDate = textOf(message, "regDate", "reg_date");
    data.MessageMore = ChatJsonInt(JsonFindMember(message, "message_more"));
    data.IsHtml = ChatJsonInt(memberOf(message, "txtType", "txt_type")) == 1;
    data.IsStaffMsg = textOf(message, "staffMsg");
    return data;
}

TChatData TChatData::FromMessageText(const QString& json)
{
    // The parser owns the JSON value, so it has to live until the message has been copied out of
    // it.
    const std::unique_ptr<TVqJSONParser> reader = ParseJsonText(json);
    const TJsonValue* message = reader->JSON();
    return message && message->IsObject() ? FromMessageJson(*message) : TChatData();
}

TChatData TChatData::FromStoreRow(const TChatStore& store, const QString& roomId)
{
    // ChatType has no column here and stays empty, while the stored file, preview, stock matches
    // and recall flag come from this source alone.
    TChatData data;
    data.RoomId = roomId;
    data.cId = store.ValueAsInt(u"cid");
    data.ChatID = store.Value(u"chat_id");
    data.SenderId = store.Value(u"owner_id");
    data.SenderName = store.Value(u"sendername");
    data.MessageType = store.Value(u"message_type");
    data.MessageText = store.Value(u"message");
    data.Title = store.Value(u"title");
    data.FAttachment = store.Value(u"attachment");
    data.ChatDate = store.Value(u"reg_date");
    data.MessageMore = int32Of(store.ValueAsInt(u"message_more"));
    data.IsHtml = store.Value(u"txt_type") == u"1";
    data.IsStaffMsg = store.Value(u"staffmsg");
    data.SaveFile = store.Value(u"save_file");
    data.SiteInfo = store.Value(u"site_info");
    data.StockInfo = store.Value(u"stock_info");
    data.IsRecall = store.ValueAsInt(u"recall_yn") == 1;
    return data;
}
