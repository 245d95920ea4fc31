/*
 * Prepares the message a reply quotes. QuotedMessageOf() reads the fields from a message body, and
 * ReplyChatDataOf() turns them into reply data whose preview depends on the message type.
 * ReplyTitle() and ReplyHasPicture() derive the panel's heading and picture choice from the
 * result.
 */
#include "untChatSendReply.h"

#include "VqUtils.h"
#include "untChatFileNames.h"
#include "untSharedRoutines.h"

namespace {

// A channel message's preview.
constexpr int ChannelPreviewLength = 100;

} // namespace

TQuotedMessage QuotedMessageOf(const TJsonValue& body)
{
    TQuotedMessage quoted;
    // A missing or non-numeric id becomes 0.
    quoted.cId = StrToInt64Def(JsonObjectValue(&body, "cId"), 0);
    quoted.ChatID = JsonObjectValue(&body, "chatId");
    quoted.SenderId = JsonObjectValue(&body, "senderId");
    quoted.SenderName = JsonObjectValue(&body, "senderName");
    quoted.MessageType = JsonObjectValue(&body, "messageType");
    quoted.MessageText = JsonObjectValue(&body, "message");
    quoted.Attachment = JsonObjectValue(&body, "attachment");
    quoted.IsHtml = StrToIntDef(JsonObjectValue(&body, "txtType"), 0) == 1;
    return quoted;
}

TReplyChatData ReplyChatDataOf(const TQuotedMessage& quoted)
{
    TReplyChatData reply;
    reply.cId = quoted.cId;
    reply.ChatID = quoted.ChatID;
    reply.MessageType = quoted.MessageType;
    reply.Attachment = quoted.Attachment;
    reply.OwnerId = quoted.SenderId;
    reply.OwnerName = quoted.SenderName;
    // The reduction to plain text comes before the type is looked at, so the channel preview below
    // counts visible characters and never cuts through a tag.
    const QString text = quoted.IsHtml ? HtmlToPlainText(quoted.MessageText) : quoted.MessageText;
    // Anything but a JSON object reads as an attachment without members.
    const auto attachment = ParseJsonText(quoted.Attachment);
    const auto member = [&attachment](std::string_view name) {
        return JsonObjectValue(attachment->JSON(), name);
    };
    const QString& type = quoted.MessageType;
    // Types without a case below keep the whole text as their preview.
    QString preview = text;
    if (type == u"2") {
        preview = QStringLiteral("사진");
        reply.SaveFile = member("thumb_file");
    } else if (type == u"1") {
        preview = QStringLiteral("이모티콘");
        reply.EmoCode = member("code");
        reply.EmoGoodsId = member("goodsid");
        reply.EmoType = member("type");
    } else if (type == u"3") {
        preview = DisplayFileName(member("org_file"));
    } else if (type == u"4") {
        preview = QStringLiteral("동영상");
    } else if (type == u"12") {
        preview = QStringLiteral("시그널톡 [%1]").arg(member("stnm"));
    } else if (type == u"21") {
        // A text of 140 characters is cut to its first 100; a shorter one stays whole.
        preview = text.left(ChannelPreviewLength);
    }
    reply.Title = preview;
    reply.MessageText = preview;
    return reply;
}

QString ReplyTitle(const QString& ownerName)
{
    return QStringLiteral("%1에게 답장").arg(ownerName);
}

bool ReplyHasPicture(const TReplyChatData& reply)
{
    // These are the two types for which ReplyChatDataOf() fills the emoticon members or the
    // thumbnail.
    return reply.MessageType == u"1" || reply.MessageType == u"2";
}
