#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TChatData;
class TChatRoomHandler;
class TChatRoomState;

// The one-shot timer that holds back a channel room's read mark.
class IChatReadTimer
{
public:
    virtual ~IChatReadTimer() = default;
    // onTimeout runs once, interval milliseconds from now, unless Stop comes first.
    virtual void Start(int interval, std::function<void()> onTimeout) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// The program's timer: a single-shot QTimer of the main thread.
class TChatReadTimer : public IChatReadTimer
{
public:
    TChatReadTimer();
    void Start(int interval, std::function<void()> onTimeout) override;
    void Stop() override;
    bool IsActive() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
    std::function<void()> FOnTimeout;
};

// The read marks of one chat view (PTC 0x50005): the room is marked read up to
// the view's last message, once per message. Channel rooms, where bursts are
// common, send at most one mark a second, for the newest message. A chat
// window marks nothing while it is not in front; the embedded view always does.
class TChatReadMarks
{
public:
    static constexpr int ChannelDelay = 1000;

    TChatReadMarks(TChatRoomState& state, const TChatRoomHandler& rooms,
                   std::unique_ptr<IChatReadTimer> timer = std::make_unique<TChatReadTimer>());
    TChatReadMarks(const TChatReadMarks&) = delete;
    TChatReadMarks& operator=(const TChatReadMarks&) = delete;

    // The chat window is the active window and not minimized; without it the
    // window counts as in front.
    void SetIsActive(std::function<bool()> isActive) { FIsActive = std::move(isActive); }
    // The host is in front: always for the embedded view.
    bool IsInFront() const;

    // Marks the room read up to the view's last message (null when the list
    // holds none), at once or, in channel rooms, when the timer fires.
    void SendReadMark(const TChatData* lastMessage);
    // The room counts unread messages the view does not hold: marks the room
    // read without naming a message.
    void SendRoomReadMark();
    // Sends the held-back mark, unless the view has taken another room since.
    void TimerChatReadTimer();

    // The message of the last mark sent; 0 before the first.
    qint64 LastReadCid() const { return FLastReadCid; }

private:
    void Send(const QString& roomId, qint64 cid, const QString& chatId);

    TChatRoomState& FState;
    const TChatRoomHandler& FRooms;
    std::unique_ptr<IChatReadTimer> FTimer;
    std::function<bool()> FIsActive;
    // Cids count per room: the last mark is the room's and another room starts afresh.
    QString FLastReadRoomID;
    qint64 FLastReadCid = 0;
    QString FTempLastReadRoomID;
    qint64 FTempLastReadCid = 0;
    QString FTempLastReadChatId;
};
