/*
 * Keeps the single pointer to the embedded chat view and holds back from the broadcasts the
 * packets that reach a view through its room's store. The code list in IsChatStorePacket alone
 * decides that split.
 */
#include "untChatView.h"

#include "ZOLPacketCodes.h"
#include "untZOLPacket.h"

#include <QWidget>

#include <utility>

namespace {

IChatView* chatFrame = nullptr;

} // namespace

bool IsChatStorePacket(qint32 ptc)
{
    switch (ptc) {
    case PTC_IMS_CHATROOM_INFO:
    case PTC_IMS_CHATROOM_RECV_ROOMCLEAR:
    case PTC_IMS_CHAT_LIST:
    case PTC_IMS_CHAT_RECV_MSG:
    case PTC_IMS_CHAT_RECALLMSG:
    case PTC_IMS_CHAT_RECV_RECALLMSG:
    case PTC_IMS_CHAT_RECV_BLINDMSG:
    case PTC_IMS_CHAT_NOTICE_ADD_RECV:
    case PTC_IMS_CHAT_NOTICE_DELETE_RECV:
    case PTC_IMS_CHAT_ROOM_NOTICE_LIST:
        return true;
    default:
        return false;
    }
}

void BroadcastToChatView(IChatView& view, const TZOLPacket& packet)
{
    if (!IsChatStorePacket(packet.PTC()))
        view.OnBroadcastPacket(packet);
}

IChatView* ChatFrame()
{
    return chatFrame;
}

void SetChatFrame(IChatView* frame)
{
    chatFrame = frame;
}

void FreeChatFrame()
{
    // Cleared before the widget is touched, so code that runs during hide() already gets null from
    // ChatFrame, and a second call returns at the check below.
    IChatView* frame = std::exchange(chatFrame, nullptr);
    if (!frame)
        return;
    QWidget* widget = frame->Widget();
    widget->hide();
    widget->deleteLater();
}

void FreeChatWindow(IChatView& window)
{
    delete window.Widget();
}
