#pragma once

#include "untChatSendBody.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

class TZOLPacket;

// A request to the messaging server.
using TChatSendCommand = std::function<void(qint32 ptg, qint32 ptc, const QByteArray& params)>;

// What the send buffer needs of its view; an empty hook does nothing.
struct TChatSendBufferHooks
{
    // The send button and the input box: off while the room is being created,
    // on again when that failed. On success the room registry turns them on
    // through the view's EnableChatControl.
    std::function<void(bool enabled)> SetChatControlEnabled;
    // Creating the room was refused or not answered: what to tell the user.
    std::function<void(const QString& message)> ShowCreateFailure;
};

// Messages written while the view's conversation has no room yet. The first of
// them sends the room-create request; the room registry binds the room from its
// answer and has them sent, in the order they were written. A refused or
// unanswered request loses nothing: the messages stay, and the next send asks
// for the room again.
class TChatSendBuffer
{
public:
    // How long the create answer may take (milliseconds).
    static constexpr int CreateTimeout = 15000;

    explicit TChatSendBuffer(TChatSendCommand sendCommand);
    TChatSendBuffer(const TChatSendBuffer&) = delete;
    TChatSendBuffer& operator=(const TChatSendBuffer&) = delete;

    TChatSendBufferHooks& Hooks() { return FHooks; }
    const QList<TChatMessage>& Messages() const { return FMessages; }
    // A create request is out and unanswered.
    bool IsCreatePending() const { return FCreatePending; }
    // Runs while a create request is out; CreateTimedOut is its handler.
    const QTimer& CreateTimer() const { return FCreateTimer; }

    // Keeps the message; the create request goes out unless one is out already.
    void Add(const TChatMessage& message, const TRoomCreateRequest& create);
    // Asks for the room again for the kept messages, unless none wait or a request is out.
    void RetryCreate(const TRoomCreateRequest& create);
    // The kept messages go to the new room, in order, and the buffer empties; the number sent.
    int SendChatBufferData(const QString& roomId, const QString& userName);
    // A create answer (0x40002) or send answer (0x50002) with "error" for the
    // temporary room ends the wait; true when the packet was one.
    bool OnCreateAnswer(const TZOLPacket& packet, const QString& tempRoomId);
    void CreateTimedOut();

private:
    void SendCreate(const TRoomCreateRequest& create);
    void Fail(const QString& reason);
    void SetChatControlEnabled(bool enabled) const;
    void Send(qint32 ptc, const QByteArray& params) const;

    TChatSendCommand FSendCommand;
    TChatSendBufferHooks FHooks;
    QList<TChatMessage> FMessages;
    bool FCreatePending = false;
    QTimer FCreateTimer;
};
