#pragma once

#include "untVqJSON.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TChatData;
class TChatHistory;
class TChatReadMarks;
class TChatRoomHandler;
class TChatRoomState;
class TZOLPacket;

// What receiving asks of the host's widgets; an empty hook does nothing. The
// room state's own hooks (loading, room status, alarm state, points, memo
// count) serve where they fit.
struct TChatReceiverHooks
{
    // A toast of the view; the embedded view shows it over the main window.
    std::function<void(const QString& text, int ms)> Toast;
    // The server refused the room or its first message: the toast, and the view closes with it.
    std::function<void(const QString& text, int ms)> CloseWithToast;
    // The message list is laid out again (the relayout timer).
    std::function<void()> RelayoutList;
    // The history came and the list is empty: the empty-room notice, unless closed for this room.
    std::function<void()> ShowChatEmpty;
    // The header picture from the photo of this key; an empty key: the room's default.
    std::function<void(const QString& photoId)> RefreshRoomPicture;
    // lblLeader of a channel.
    std::function<void(const QString& caption)> ShowLeader;
    // lblFriendBlock: tag 1 and "차단 해제" when blocked, else tag 0 and "차단".
    std::function<void(bool blocked)> ShowBlockButton;
    // pnlFriendAddMain.
    std::function<void(bool visible)> ShowFriendBar;
    // A voice action line's attachment (UpdateVoiceStatus).
    std::function<void(const QString& attachment)> ShowVoiceStatus;
    // The voice state answer: the bar and the caster, or no cast.
    std::function<void(bool casting, const QString& userId, const QString& device)> ShowVoiceCast;
    // lblVoiceCount.
    std::function<void(const QString& text)> ShowVoiceCount;
    // WindowAction with wacShake.
    std::function<void()> Shake;
    // The shake toast: the counter ("3/10") is empty in 1:1 rooms.
    std::function<void(const QString& counter, const QString& text, int ms)> ShowShakeToast;
    // The gift toast (HTML, its texts escaped) with the sender's photo.
    std::function<void(const QString& senderId, const QString& html, int ms)> ShowGiftToast;
    // The notice bar from the first notice, null when the room has none.
    std::function<void(const TJsonValue* notice)> ShowNotice;
    // lblMemoCount.
    std::function<void(const QString& count)> ShowMemoCount;
    // The chat window's taskbar button flashes (50 times, 500 ms).
    std::function<void()> FlashTaskbar;
    // The local file of a file message this view uploaded, by its chat id; empty for any other.
    std::function<QString(const QString& chatId)> UploadedFile;
    // The send button and the input box.
    std::function<bool()> IsInputEnabled;
    std::function<void()> DisableInput;
    std::function<void()> EnableChatControl;
    // The senders of the room's gifts whose pictures the point bar shows.
    std::function<QStringList()> GiftUsers;
    std::function<void()> RefreshGiftUsers;
};

// The chat view's entry points for incoming traffic: the packets and new
// messages of its room's store (OnChatPacket, OnChatMessage), the broadcasts (OnPacket) and the program
// events (OnMessage). It keeps the message list and the read marks in step and tells the host what to show.
// Main thread.
class TChatHistoryReceiver
{
public:
    static constexpr int ToastMs = 1000;
    static constexpr int GiftToastMs = 3000;
    static constexpr int ShakeCountZeroToastMs = 2000;

    // The photo cache's program events: a stock room's picture ("#" taken
    // off), a member's photo in a room (user id, TAB, room id), a room picture ("@" id).
    static constexpr int EventRoomPhoto = 5;
    static constexpr int EventCompositePhoto = 10;
    static constexpr int EventUserPhoto = 14;

    TChatHistoryReceiver(TChatRoomState& state, TChatRoomHandler& rooms, TChatHistory& history,
                         TChatReadMarks& readMarks);
    TChatHistoryReceiver(const TChatHistoryReceiver&) = delete;
    TChatHistoryReceiver& operator=(const TChatHistoryReceiver&) = delete;

    TChatReceiverHooks& Hooks() { return FHooks; }

    // A packet of the room, once its store has followed it.
    void OnChatPacket(const TZOLPacket& packet);
    // A new message of the room, once its store holds it.
    void OnChatMessage(std::shared_ptr<const TChatData> message);
    // A packet of the broadcasts.
    void OnPacket(const TZOLPacket& packet);
    // Program events (BroadcastEvent): the sign-in result and the lost
    // connection switch the input, the photo cache's refresh pictures.
    void OnMessage(int event, const QString& dataStr);
    // The read mark for the view's last message: after the history and each
    // message, and when the chat window comes to the front.
    void SendReadMark();
    // Asks the server for the room's notices (the notice bar).
    void RequestNoticeList();

    // 0: normal; 1: the input was on when the connection dropped and was turned
    // off; 2: it was off already.
    int CurrentInputStatus() const { return FCurrentInputStatus; }

private:
    std::shared_ptr<const TChatData> WithOwnFile(std::shared_ptr<const TChatData> message);
    void RoomInfo(const TZOLPacket& packet);
    void HistoryAnswer(const TZOLPacket& packet);
    void ActionLine(const QString& senderId, const QString& senderName, const QString& attachment);
    void NoticeList(const TZOLPacket& packet);
    void BlockAnswer(const TZOLPacket& packet);
    void BuddyAdded(const TZOLPacket& packet);
    void PartnerState();
    void RoomRefused(const TZOLPacket& packet);
    void RoomAction(const TZOLPacket& packet);
    void NoticeAdded(const TZOLPacket& packet);
    void ShowBlocked(bool blocked);
    bool IsRoomParam(const TZOLPacket& packet) const;
    void Toast(const QString& text, int ms = ToastMs) const;
    void Relayout() const;

    TChatRoomState& FState;
    TChatRoomHandler& FRooms;
    TChatHistory& FHistory;
    TChatReadMarks& FReadMarks;
    TChatReceiverHooks FHooks;
    int FCurrentInputStatus = 0;
};
