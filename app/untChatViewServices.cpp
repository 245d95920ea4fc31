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
