/*
 * Reports to the server how far the user has read, directly for ordinary rooms and through a
 * one-shot timer for channel rooms. SendReadMark filters the request, then either calls Send or
 * parks the mark in the FTemp fields until TimerChatReadTimer picks it up. Send records the room
 * and cid it handles, and later requests are compared with that pair to skip repeats.
 * SendRoomReadMark stands apart: it neither checks nor updates the pair.
 */
#include "untChatReadMarks.h"

#include "ZOLPacketCodes.h"
#include "untChatData.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untTypes.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

TChatReadTimer::TChatReadTimer()
{
    FTimer.setSingleShot(true);
    // FOnTimeout is looked up when the timer fires, so the callback of the latest Start is the one
    // that runs.
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        if (FOnTimeout)
            FOnTimeout();
    });
}

void TChatReadTimer::Start(int interval, std::function<void()> onTimeout)
{
    FOnTimeout = std::move(onTimeout);
    FTimer.start(interval);
}

void TChatReadTimer::Stop()
{
    FTimer.stop();
}

TChatReadMarks::TChatReadMarks(TChatRoomState& state, const TChatRoomHandler& rooms,
                               std::unique_ptr<IChatReadTimer> timer)
    : FState(state), FRooms(rooms), FTimer(std::move(timer))
{
}

bool TChatReadMarks::IsInFront() const
{
    return FState.Host() == TChatHost::Frame || !FIsActive || FIsActive();
}

void TChatReadMarks::SendReadMark(const TChatData* lastMessage)
{
    if (!IsInFront() || !lastMessage)
        return;
    const QString roomId = FState.RoomID();
    // Both room and cid must match to count as a repeat: cid 7 in one room does not suppress cid 7
    // in the next.
    if (roomId.isEmpty() || (roomId == FLastReadRoomID && lastMessage->cId == FLastReadCid))
        return;
    if (!IsChannelRoomType(FState.RoomType())) {
        Send(roomId, lastMessage->cId, lastMessage->ChatID);
        return;
    }
    FTempLastReadRoomID = roomId;
    FTempLastReadCid = lastMessage->cId;
    FTempLastReadChatId = lastMessage->ChatID;
    // A running timer is not restarted, so a steady stream cannot put the mark off. Messages 11,
    // 12 and 13 within one second overwrite the fields in turn, and only 13 goes out, 1000 ms
    // after 11 came.
    if (!FTimer->IsActive())
        FTimer->Start(ChannelDelay, [this] { TimerChatReadTimer(); });
}

void TChatReadMarks::TimerChatReadTimer()
{
    FTimer->Stop();
    // Emptying the room id marks the parked entry as used, so a second call returns below without
    // sending it again.
    const QString roomId = std::exchange(FTempLastReadRoomID, QString());
    if (roomId.isEmpty())
        return;
    // The embedded view may have taken another room meanwhile; the mark is not
    // sent under the new room's id, and the old room is marked when next shown.
    if (roomId != FState.RoomID()) {
        Logger().d(QStringLiteral("read mark of room %1 dropped: the view left the room").arg(roomId));
        return;
    }
    Send(roomId, FTempLastReadCid, FTempLastReadChatId);
}

void TChatReadMarks::SendRoomReadMark()
{
    const QString roomId = FState.RoomID();
    if (roomId.isEmpty() || !FState.Hooks().SendCommand)
        return;
    FState.Hooks().SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_READ,
                               TVqJson().Put("userId", FRooms.UserID()).Put("roomId", roomId).ToUtf8());
}

void TChatReadMarks::Send(const QString& roomId, qint64 cid, const QString& chatId)
{
    FLastReadRoomID = roomId;
    FLastReadCid = cid;
    if (!FState.Hooks().SendCommand)
        return;
    FState.Hooks().SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_READ,
                               TVqJson()
                                   .Put("userId", FRooms.UserID())
                                   .Put("roomId", roomId)
                                   .Put("cid", QString::number(cid))
                                   .Put("chatId", chatId)
                                   .ToUtf8());
}
