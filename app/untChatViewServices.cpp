#include "untChatViewServices.h"

#include "untVqLogger.h"

namespace {

void notBuilt(const QString& window, const QString& key)
{
    Logger().e(
        QStringLiteral("%1 is not built yet, the caller should have asked first (%2)").arg(window, key));
}

} // namespace

void TChatNoticeWindowsNotBuilt::ShowChatPopup(const TChatPopup& popup)
{
    notBuilt(QStringLiteral("the chat popup"), popup.Key);
}

void TChatNoticeWindowsNotBuilt::ShowGroupChatPopup(const TGroupChatPopup& popup)
{
    notBuilt(QStringLiteral("the group chat popup"), popup.RoomID);
}

void TChatNoticeWindowsNotBuilt::ViewMessage(const TChatData&)
{
    notBuilt(QStringLiteral("the note viewer"), QString());
}

void TChatNoticeWindowsNotBuilt::ShowRoomProfile(const QString& roomId)
{
    notBuilt(QStringLiteral("the room profile card"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowPushPopup(const TPushPopup& popup)
{
    notBuilt(QStringLiteral("the push popup"), popup.Tag);
}

void TChatNoticeWindowsNotBuilt::ShowBlockButton(const QString& roomId, bool)
{
    notBuilt(QStringLiteral("the friend bar's block button"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowVoiceStatus(const QString& roomId, const QString&)
{
    notBuilt(QStringLiteral("the voice bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowVoiceCast(const QString& roomId, bool, const QString&, const QString&)
{
    notBuilt(QStringLiteral("the voice bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowVoiceCount(const QString& roomId, const QString&)
{
    notBuilt(QStringLiteral("the voice bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowRoomStatus(const QString& roomId, const QString&)
{
    notBuilt(QStringLiteral("the voice bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowGiftToast(const QString& roomId, const QString&, const QString&, int)
{
    notBuilt(QStringLiteral("the gift toast"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowNotice(const QString& roomId, const TJsonValue*)
{
    notBuilt(QStringLiteral("the notice bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowMemoCount(const QString& roomId, const QString&)
{
    notBuilt(QStringLiteral("the memo bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::LoadMemoCount(const QString& roomId)
{
    notBuilt(QStringLiteral("the memo bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowAlarmState(const QString& roomId, const QString&)
{
    notBuilt(QStringLiteral("the alarm button's states"), roomId);
}

void TChatNoticeWindowsNotBuilt::RequestRoomPoint(const QString& roomId)
{
    notBuilt(QStringLiteral("the point bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::RefreshGiftUsers(const QString& roomId)
{
    notBuilt(QStringLiteral("the point bar"), roomId);
}

void TChatNoticeWindowsNotBuilt::ShowCurrentMessage(const QString& roomId, const TChatCurrentMessage&)
{
    notBuilt(QStringLiteral("the current message bar"), roomId);
}
