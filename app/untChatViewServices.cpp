#include "untChatViewServices.h"

#include "untProgramServices.h"

void TChatNoticeWindowsNotBuilt::ShowChatPopup(const TChatPopup&)
{
    ReportNotBuilt(QStringLiteral("the chat popup"));
}

void TChatNoticeWindowsNotBuilt::ShowGroupChatPopup(const TGroupChatPopup&)
{
    ReportNotBuilt(QStringLiteral("the group chat popup"));
}

void TChatNoticeWindowsNotBuilt::ViewMessage(const TChatData&)
{
    ReportNotBuilt(QStringLiteral("the note viewer"));
}

void TChatNoticeWindowsNotBuilt::ShowRoomProfile(const QString&)
{
    ReportNotBuilt(QStringLiteral("the room profile card"));
}

void TChatNoticeWindowsNotBuilt::ShowPushPopup(const TPushPopup&)
{
    ReportNotBuilt(QStringLiteral("the push popup"));
}

void TChatNoticeWindowsNotBuilt::ShowBlockButton(const QString&, bool)
{
    ReportNotBuilt(QStringLiteral("the friend bar's block button"));
}

void TChatNoticeWindowsNotBuilt::ShowVoiceStatus(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TChatNoticeWindowsNotBuilt::ShowVoiceCast(const QString&, bool, const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TChatNoticeWindowsNotBuilt::ShowVoiceCount(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TChatNoticeWindowsNotBuilt::ShowRoomStatus(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the voice bar"));
}

void TChatNoticeWindowsNotBuilt::ShowGiftToast(const QString&, const QString&, const QString&, int)
{
    ReportNotBuilt(QStringLiteral("the gift toast"));
}

void TChatNoticeWindowsNotBuilt::ShowNotice(const QString&, const TJsonValue*)
{
    ReportNotBuilt(QStringLiteral("the notice bar"));
}

void TChatNoticeWindowsNotBuilt::ShowMemoCount(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the memo bar"));
}

void TChatNoticeWindowsNotBuilt::LoadMemoCount(const QString&)
{
    ReportNotBuilt(QStringLiteral("the memo bar"));
}

void TChatNoticeWindowsNotBuilt::ShowAlarmState(const QString&, const QString&)
{
    ReportNotBuilt(QStringLiteral("the alarm button's states"));
}

void TChatNoticeWindowsNotBuilt::RequestRoomPoint(const QString&)
{
    ReportNotBuilt(QStringLiteral("the point bar"));
}

void TChatNoticeWindowsNotBuilt::RefreshGiftUsers(const QString&)
{
    ReportNotBuilt(QStringLiteral("the point bar"));
}

void TChatNoticeWindowsNotBuilt::ShowCurrentMessage(const QString&, const TChatCurrentMessage&)
{
    ReportNotBuilt(QStringLiteral("the current message bar"));
}
