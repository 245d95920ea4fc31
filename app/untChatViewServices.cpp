/*
 * Stands in for the chat notice windows while they are not built: each method drops its arguments
 * and passes ReportNotBuilt the name of the part that would have shown them. The methods keep no
 * state and do not call one another, so they can come in any order.
 */
#include "untChatViewServices.h"

#include "untProgramServices.h"

void TUnbuiltChatNoticeWindows::ShowChatPopup(const TChatPopup&)
{
    ReportNotBuilt(QStringLiteral("the chat popup"));
}

void TUnbuiltChatNoticeWindows::ShowGroupChatPopup(const TGroupChatPopup&)
{
    ReportNotBuilt(QStringLiteral("the group chat popup"));
}

void TUnbuiltChatNoticeWindows::ViewMessage(const TChatData&)
{
    ReportNotBuilt(QStringLiteral("the note viewer"));
}

void TUnbuiltChatNoticeWindows::ShowRoomProfile(const QString&)
{
    ReportNotBuilt(QStringLiteral("the room profile card"));
}

void TUnbuiltChatNoticeWindows::ShowPushPopup(const TPushPopup&)
{
    ReportNotBuilt(QStringLiteral("the push popup"));
}

void TUnbuiltChatNoticeWindows::ShowBlockButton(const QString&, bool)
{
    ReportNotBuilt(QStringLiteral("the friend bar's block button"));
}

// This text is shared with ShowVoiceCast, ShowVoiceCount and ShowRoomStatus, so a report names the
// bar but not which of the four calls came.
void TUnbuiltChatNoticeWindows::ShowVoiceStatus(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TUnbuiltChatNoticeWindows::ShowVoiceCast(const QString&, bool, const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TUnbuiltChatNoticeWindows::ShowVoiceCount(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TUnbuiltChatNoticeWindows::ShowRoomStatus(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TUnbuiltChatNoticeWindows::ShowGiftToast(const QString&, const QString&, const QString&, int)
{
    ReportNotBuilt(QStringLiteral("the gift toast"));
}

// The pointer is never read here, so null and a real value give the same report.
void TUnbuiltChatNoticeWindows::ShowNotice(const QString&, const TJsonValue*)
{
    ReportNotBuilt(QStringLiteral("the notice bar"));
}

void TUnbuiltChatNoticeWindows::ShowMemoCount(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the memo bar"));
}

// Starts no load and does not lead to ShowMemoCount; both only report the same bar.
void TUnbuiltChatNoticeWindows::LoadMemoCount(const QString&)
{
    ReportNotBuilt(QStringLiteral("the memo bar"));
}

void TUnbuiltChatNoticeWindows::ShowAlarmState(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the alarm button's states"));
}

// Sends no request, so a caller gets no points as a result of this call.
void TUnbuiltChatNoticeWindows::RequestRoomPoint(const QString&)
{
    ReportNotBuilt(QStringLiteral("the point bar"));
}

void TUnbuiltChatNoticeWindows::RefreshGiftUsers(const QString&)
{
    ReportNotBuilt(QStringLiteral("the point bar"));
}

// The message is not kept, so a bar built later could not get it from here.
void TUnbuiltChatNoticeWindows::ShowCurrentMessage(const QString&, const TChatCurrentMessage&)
{
    ReportNotBuilt(QStringLiteral("the current message bar"));
}
