/*
 * Feeds the main window's channel and timeline views with JSON built from the room registry, and
 * reopens chat rooms saved in the settings. The window is reached only through optional callbacks
 * held by the main handler, so each push looks them up anew. While a needed handler or callback is
 * missing, a call quietly does nothing.
 */
#include "untSharedWindowRoutines.h"

#include "untChatRoomHandler.h"
#include "untMainHandler.h"
#include "untMasterManager.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untVqLogger.h"
#include "untWindowOpeners.h"
#include "untZOLPacket.h"

#include <QDateTime>

#include <exception>

namespace {

void pushChannelList(int tabIndex, bool own)
{
    TMainHandler* handler = MainHandler();
    const TChatRoomHandler* rooms = ChatRoomHandler();
    if (!handler || !rooms || !handler->MainWindowHooks().PushChannelList)
        return;
    const TMainWindowHooks& hooks = handler->MainWindowHooks();
    // A missing address callback does not stop the push; the list then goes out with an empty
    // address.
    const QString address = hooks.FileDownloadAddress ? hooks.FileDownloadAddress() : QString();
    hooks.PushChannelList(
        ChannelRoomListJson(rooms->List(), rooms->UserID(), own, GetChannelTypeCode(tabIndex), address));
}

} // namespace

void OpenAutoOpenRooms()
{
    const TChatRoomHandler* rooms = ChatRoomHandler();
    if (!rooms)
        return;
    const QStringList lines =
        Properties().UserConfig().ReadSectionValues(QString::fromLatin1(Settings::AutoOpenRoomSection));
    for (const QString& line : lines) {
        // Takes everything after the first "=": "1=a=b" gives "a=b", and a line without "=" gives
        // an empty id.
        const QString roomId = line.section(u'=', 1, -1);
        if (rooms->CheckChatRoom(roomId))
            OpenChatRoom(roomId, true);
    }
}

void PushSubscribedChannelList(int tabIndex)
{
    pushChannelList(tabIndex, false);
}

void PushMyChannelList(int tabIndex)
{
    pushChannelList(tabIndex, true);
}

void PushTimelineMessage(const TZOLPacket& packet)
{
    TMainHandler* handler = MainHandler();
    const TChatRoomHandler* rooms = ChatRoomHandler();
    if (!handler || !rooms)
        return;
    const TMainWindowHooks& hooks = handler->MainWindowHooks();
    // No value, from a missing callback or from the callback itself, ends the call before any JSON
    // is built; an empty string still counts as a filter.
    const std::optional<QString> filter = hooks.TimelineFilter ? hooks.TimelineFilter() : std::nullopt;
    if (!filter || !hooks.PushTimelineMessage)
        return;
    // A standard exception from building or pushing the JSON is logged and goes no further, so the
    // caller carries on.
    try {
        const QString address = hooks.FileDownloadAddress ? hooks.FileDownloadAddress() : QString();
        const std::optional<QByteArray> json =
            TimelineMessageJson(packet, rooms->List(), *filter, address, QDateTime::currentDateTime(),
                                TStockMasterManager::GetInstance());
        if (json)
            hooks.PushTimelineMessage(*json);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("PushTimelineMessage"), error);
    }
}
