/*
 * Decides from a filled TChatNotifyInput how a new message is announced, without touching windows
 * or settings itself. DecideChatNotice first rules messages out, then lets the room's flags or a
 * keyword hit decide, and last fills in popup and sound.
 */
#include "untChatNotice.h"

#include "VqUtils.h"
#include "untSharedRoutines.h"

namespace {

constexpr qint32 NoteMessageType = 24;
constexpr int PopupTextLength = 40;

// The room's own flags; a keyword hit skips them.
bool roomLetsThrough(const TChatNotifyInput& input, bool action)
{
    if (input.RoomUseNoti == 0)
        return input.RoomUseAction == 1 && action;
    // With 2 only staff messages pass; other non-zero values leave the choice to OnlyStaffMsg.
    if (input.RoomUseNoti == 2 && !input.StaffMsg)
        return false;
    return !input.OnlyStaffMsg || input.StaffMsg;
}

} // namespace

QString ChatPopupText(const QString& text)
{
    return FirstLineEllipsis(text, PopupTextLength, true);
}

TChatNotice DecideChatNotice(const TChatNotifyInput& input)
{
    const bool action = input.ChatType == 4 && input.MessageType == 55;
    if (input.ChatType != 0 && !action)
        return {};
    if (input.SenderID == input.MyUserID || input.ViewIsActive || input.Locked)
        return {};
    // With the alarm off, an action line still passes if UseAction is on.
    if (!input.UseAlarm && !(input.UseAction && action))
        return {};
    // A keyword hit overrides the room's flags only; the checks above have already been applied to
    // it.
    const bool keyword = input.KeywordHit;
    if (!keyword && !roomLetsThrough(input, action))
        return {};
    TChatNotice notice;
    // The mode is a bit set: 1 gives sound only, 2 popup only, 3 both.
    if (input.AlarmPopupMode & 2) {
        const QString name = input.AlarmPopupMsg & 1 ? input.SenderDisplayName : QString();
        const bool group = input.GrpMsg && input.GrpMsgUseYn;
        notice.Alert = true;
        notice.Title = name.isEmpty() ? QStringLiteral("대화도착알림") : name;
        notice.Text =
            input.AlarmPopupMsg & 2 ? ChatPopupText(input.Title) : QStringLiteral("메시지가 도착했습니다.");
        notice.IsKeyword = keyword;
        // Group popup and note window do not exclude each other, but either one suppresses the
        // desktop popup.
        notice.DesktopPopup = !group && input.MessageType != NoteMessageType;
        notice.GroupPopup = group;
        if (group) {
            notice.GroupSenderName = name;
            notice.GroupMessage = input.HtmlText ? HtmlToPlainTextLines(input.Message) : input.Message;
        }
        notice.NoteWindow = input.MessageType == NoteMessageType;
        notice.Blink = action;
    }
    notice.Sound = input.AlarmPopupMode & 1;
    return notice;
}
