#pragma once

#include "ChatRoomFakes.h"
#include "ChatStateHost.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatHistory.h"
#include "untChatHistoryReceiver.h"
#include "untChatReadMarks.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untChatView.h"
#include "untZOLForm.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace chat_history_test {

// Message days the tests' rooms use.
inline const QString DayA = QStringLiteral("2024-05-01");
// The default date of TMsg and the default day of Messages both fall on this day, so a message on
// DayA has to be asked for.
inline const QString DayB = QStringLiteral("2024-05-02");

// A timer that fires when the test's clock reaches its time.
class TManualTimer : public IChatReadTimer
{
public:
    // Keeps a reference to the clock, not its value, so the timer sees each later change; the
    // clock must outlive the timer.
    explicit TManualTimer(const qint64& clock) : FClock(clock) {}

    // Arms the timer without running anything. A second Start before the first has fired replaces
    // both the due time and the callback.
    void Start(int interval, std::function<void()> onTimeout) override
    {
        // With the clock at 1000 and an interval of 300 the due time is 1300: a Poll at 1299 does
        // nothing, one at 1300 fires.
        FDue = FClock + interval;
        FOnTimeout = std::move(onTimeout);
        FActive = true;
    }
    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }
    // Stands in for the event loop: moving the clock alone fires nothing until this is called.
    // However far the clock has jumped, one call runs the callback at most once.
    void Poll()
    {
        if (FActive && FClock >= FDue) {
            // Cleared before the callback runs, because the callback may call Start again;
            // clearing it afterwards would cancel that new start.
            FActive = false;
            FOnTimeout();
        }
    }

private:
    const qint64& FClock;
    qint64 FDue = 0;
    bool FActive = false;
    std::function<void()> FOnTimeout;
};

// A chat view without widgets: the room state, the message list, the read
// marks and the receiver, wired as the chat window and the embedded view wire them.
template <typename TBase> class THistoryHost : public TStateHost<TBase>
{
public:
    // The members are built in declaration order, and Receiver needs History and ReadMarks to
    // exist. Timer is declared before ReadMarks, so its nullptr default is already applied when
    // MakeTimer assigns it and cannot overwrite the pointer.
    THistoryHost(TChatHost host, TChatRoomHandler& rooms, const qint64& clock)
        : TStateHost<TBase>(host, rooms), History(this->State, rooms),
          ReadMarks(this->State, rooms, MakeTimer(clock)), Receiver(this->State, rooms, History, ReadMarks)
    {
        // Reads Active at each call, so a test can switch the view between active and inactive
        // after construction. The lambda holds this, so the host must stay at one address.
        ReadMarks.SetIsActive([this] { return Active; });
    }

    void UpdateReadCount() override { History.UpdateReadCount(); }
    void OnChatPacket(const TZOLPacket& packet) override { Receiver.OnChatPacket(packet); }
    void OnChatMessage(const std::shared_ptr<const TChatData>& message) override
    {
        Receiver.OnChatMessage(message);
    }
    // Broadcast packets enter the receiver through OnPacket, a different entry point from the
    // OnChatPacket used for the chat packets above.
    void OnBroadcastPacket(const TZOLPacket& packet) override { Receiver.OnPacket(packet); }

    bool Active = true;
    // Points at the timer handed over to ReadMarks and does not own it; tests pass it to Advance.
    TManualTimer* Timer = nullptr;
    TChatHistory History;
    TChatReadMarks ReadMarks;
    TChatHistoryReceiver Receiver;

private:
    std::unique_ptr<IChatReadTimer> MakeTimer(const qint64& clock)
    {
        auto timer = std::make_unique<TManualTimer>(clock);
        // The address is taken before ownership leaves this function; moving the unique_ptr out
        // does not move the timer itself.
        Timer = timer.get();
        return timer;
    }
};
using TWindowHost = THistoryHost<TZOLForm>;
using TFrameHost = THistoryHost<QWidget>;

// One message as the server pushes it and as the store keeps it.
struct TMsg
{
    // Both forms of the message derive their chat id, text and title from this number, so a pushed
    // message and a stored one with the same Cid agree.
    qint64 Cid = 0;
    QString Date = QStringLiteral("2024-05-02 10:00:00");
    QString Sender = QStringLiteral("u1");
    // The three type fields are texts because the push carries them as texts; Record turns them
    // into enum values.
    QString MessageType = QStringLiteral("0");
    QString ChatType = QStringLiteral("0");
    QString Staff = QStringLiteral("0");
    QString Attachment;

    QString ChatID() const { return QStringLiteral("chat%1").arg(Cid); }
    QString Text() const { return QStringLiteral("message %1").arg(Cid); }

    // Builds the stored form of the message. It has to stay in step with Push, field by field, or
    // tests that mix stored and pushed messages compare different things.
    TChatData Record(const QString& roomId) const
    {
        TChatData record;
        record.RoomId = roomId;
        record.cId = Cid;
        record.ChatID = ChatID();
        record.SenderId = Sender;
        // A text that is not a number becomes 0 through toInt, the same value as the default "0".
        record.ChatType = TChatType(ChatType.toInt());
        record.MessageType = TMessageType(MessageType.toInt());
        record.MessageText = Text();
        record.IsStaffMsg = TStaffMsg(Staff.toInt());
        record.SenderName = Sender + QStringLiteral(" name");
        record.Title = QStringLiteral("title %1").arg(Cid);
        record.SetAttachment(Attachment);
        record.ChatDate = Date;
        return record;
    }

    // The new-message push: the message's fields at the top level.
    QString Push(const QString& roomId) const
    {
        // The cid travels as text here, while Record stores it as a number. The nested params
        // object holds just the room id.
        TVqJson body;
        body.Put("roomId", roomId)
            .Put("cId", QString::number(Cid))
            .Put("chatId", ChatID())
            .Put("senderId", Sender)
            .Put("senderName", Sender + QStringLiteral(" name"))
            .Put("chatType", ChatType)
            .Put("messageType", MessageType)
            .Put("message", Text())
            .Put("title", QStringLiteral("title %1").arg(Cid))
            .Put("attachment", Attachment)
            .Put("regDate", Date)
            .Put("staffMsg", Staff)
            .Put("params", TVqJson().Put("roomId", roomId));
        return body.ToString();
    }
};

// Messages first to last, every one of them on the given day.
inline std::vector<TMsg> Messages(qint64 first, qint64 last,
                                  const QString& day = QStringLiteral("2024-05-02"))
{
    std::vector<TMsg> messages;
    // Both ends are included: Messages(3, 5) gives cids 3, 4 and 5, and a first above last gives
    // an empty list.
    for (qint64 cid = first; cid <= last; ++cid) {
        TMsg message;
        message.Cid = cid;
        // Every message of the run gets the same time, so the cid is what tells their order.
        message.Date = day + QStringLiteral(" 10:00:00");
        messages.push_back(message);
    }
    return messages;
}

// The registry of user "me" with a room of each kind, and the packets the
// server sends a chat view. Requests go to Sent, the hosts' calls to Events.
class ChatHistoryRun : public testing::Test
{
protected:
    // The user, the views and the send hook are set before the room list arrives, so a request
    // made while the list is handled is recorded in Sent too.
    ChatHistoryRun()
    {
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().SendCommand = [this](qint32 ptg, qint32 ptc, const QByteArray& params) {
            // The group code must be the packet code with its low 16 bits cleared: 0x50005 has to
            // be sent with 0x50000.
            EXPECT_EQ(ptg, ptc & ~0xFFFF);
            // An entry reads like "0x50005 {...}". The JSON goes in with the last arg call, so a
            // percent sign inside it is not taken for a placeholder.
            Sent << QStringLiteral("0x%1 %2").arg(ptc, 0, 16).arg(QString::fromUtf8(params));
        };
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST, RoomList));
    }
    // Clears the registry while all members still exist. Sent and Events are declared after Rooms
    // and so are destroyed before it, yet the hooks write to them.
    ~ChatHistoryRun() override { Rooms.Clear(); }

    // Builds a host and connects its hooks to the fixture. The host refers to Rooms and Clock and
    // its hooks capture the fixture, so it must be destroyed first. Two hosts in one test share
    // Shown, Events and InputEnabled.
    template <typename THost> std::unique_ptr<THost> MakeHost(TChatHost host)
    {
        auto view = std::make_unique<THost>(host, Rooms, Clock);
        // The hooks below keep this reference; it stays valid after the return because only the
        // unique_ptr moves.
        THost& raw = *view;
        TChatRoomStateHooks& state = raw.State.Hooks();
        state.SendCommand = Rooms.Hooks().SendCommand;
        // A name that the test did not put into Config gives an empty string.
        state.ServerConfig = [this](const QString& name) { return Config.value(name); };
        // Separates an unknown user from an unknown field: "u2" gives nullopt, while "u1" with a
        // field not listed gives an empty string.
        state.Directory = [this](const QString& userId, std::string_view name) -> std::optional<QString> {
            if (!Buddies.contains(userId))
                return std::nullopt;
            // A string_view need not end in a zero byte, so its size is passed along.
            return Buddies[userId].value(QString::fromUtf8(name.data(), qsizetype(name.size())));
        };
        state.HasRows = [&raw] { return raw.History.HasAnsweredRows(); };
        state.ShowStoredRows = [&raw] { raw.History.LoadStoredRows(); };
        state.StopLoading = [this] { Events << QStringLiteral("stop loading"); };
        state.RequestRoomPoint = [this] { Events << QStringLiteral("points"); };
        state.ShowAlarmState = [this](const QString& useNoti) {
            Events << QStringLiteral("alarm ") + useNoti;
        };
        state.ShowRoomStatus = [this](const QString& status) {
            Events << QStringLiteral("status ") + status;
        };
        state.LoadMemoCount = [this] { Events << QStringLiteral("memo count?"); };
        state.ResetFormControl = [&raw] { raw.History.Clear(); };
        Follow(raw.History);
        TChatReceiverHooks& hooks = raw.Receiver.Hooks();
        hooks.Toast = [this](const QString& text, int ms) {
            Events << QStringLiteral("toast %1 %2").arg(ms).arg(text);
        };
        hooks.CloseWithToast = [this](const QString& text, int ms) {
            Events << QStringLiteral("close %1 %2").arg(ms).arg(text);
        };
        hooks.RelayoutList = [this] { Events << QStringLiteral("relayout"); };
        hooks.ShowChatEmpty = [this] { Events << QStringLiteral("empty"); };
        hooks.RefreshRoomPicture = [this](const QString& id) { Events << QStringLiteral("picture ") + id; };
        hooks.ShowLeader = [this](const QString& text) { Events << QStringLiteral("leader ") + text; };
        // The flag is written as a number: a blocked room records "block button 1", an unblocked
        // one "block button 0".
        hooks.ShowBlockButton = [this](bool blocked) {
            Events << QStringLiteral("block button %1").arg(blocked);
        };
        hooks.ShowFriendBar = [this](bool visible) {
            Events << QStringLiteral("friend bar %1").arg(visible);
        };
        hooks.ShowVoiceStatus = [this](const QString& text) { Events << QStringLiteral("voice ") + text; };
        hooks.ShowVoiceCast = [this](bool casting, const QString& userId, const QString& device) {
            // The flag fills %1 first, then both texts go in during one pass, so a percent sign in
            // the user id cannot pull in the device.
            Events << QStringLiteral("voice cast %1 %2 %3").arg(casting).arg(userId, device);
        };
        hooks.ShowVoiceCount = [this](const QString& text) { Events << QStringLiteral("listeners ") + text; };
        hooks.Shake = [this] { Events << QStringLiteral("shake"); };
        hooks.ShowShakeToast = [this](const QString& counter, const QString& text, int ms) {
            Events << QStringLiteral("shake toast %1 [%2] %3").arg(ms).arg(counter, text);
        };
        hooks.ShowGiftToast = [this](const QString& senderId, const QString& html, int ms) {
            Events << QStringLiteral("gift toast %1 %2 %3").arg(ms).arg(senderId, html);
        };
        // A null notice means that there is none to show and is recorded as "notice none".
        hooks.ShowNotice = [this](const TJsonValue* notice) {
            Events << QStringLiteral("notice ") +
                          (notice ? JsonObjectValue(notice, "chatId") : QStringLiteral("none"));
        };
        hooks.ShowMemoCount = [this](const QString& count) { Events << QStringLiteral("memos ") + count; };
        hooks.FlashTaskbar = [this] { Events << QStringLiteral("flash"); };
        // Answers with what DisableInput and EnableChatControl below last set, so the receiver
        // sees the effect of its own earlier calls.
        hooks.IsInputEnabled = [this] { return InputEnabled; };
        hooks.DisableInput = [this] {
            InputEnabled = false;
            Events << QStringLiteral("input off");
        };
        hooks.EnableChatControl = [this] {
            InputEnabled = true;
            Events << QStringLiteral("input on");
        };
        hooks.GiftUsers = [] { return QStringList{QStringLiteral("giver")}; };
        hooks.RefreshGiftUsers = [this] { Events << QStringLiteral("gift pictures"); };
        return view;
    }

    // A copy of the rows as a host would keep it, changed only by the model's hooks.
    void Follow(TChatHistory& history)
    {
        TChatHistoryHooks& hooks = history.Hooks();
        // The model must already hold the new rows when it calls this, since each is read back
        // from it. They go in by rising index: index 2 with count 2 fills position 2, then 3.
        hooks.RowsInserted = [this, &history](int index, int count) {
            for (int row = 0; row < count; ++row)
                Shown.insert(index + row, Describe(history.Row(index + row)));
        };
        hooks.RowsRemoved = [this](int index, int count) { Shown.remove(index, count); };
        hooks.RowChanged = [this, &history](int index) { Shown[index] = Describe(history.Row(index)); };
        // Rereads the whole model. The other row hooks change just the rows they name, so a wrong
        // index or count leaves Shown different from Rows(history).
        hooks.RowsReset = [this, &history] { Shown = Rows(history); };
        hooks.IsLastVisible = [this] { return LastVisible; };
        hooks.ScrollBottom = [this] { Events << QStringLiteral("scroll bottom"); };
        hooks.KeepPosition = [this] { Events << QStringLiteral("keep position"); };
        hooks.ShowCurrentMessage = [this](const TChatCurrentMessage& message) {
            Events << QStringLiteral("bar %1|%2|%3|%4|%5")
                          .arg(message.Message, message.User, message.PhotoUserID, message.PhotoRoomID)
                          .arg(message.DefaultPicture);
        };
    }

    // "D 2024-05-02" a date divider, "R" the last-read marker, "#12" a message.
    static QString Describe(const TChatHistoryRow& row)
    {
        // Message leaves the switch and is described below it. The marker row is described without
        // touching its Data.
        switch (row.Kind) {
        case TChatRowKind::DateDivider:
            return QStringLiteral("D ") + row.Data->DateKey();
        case TChatRowKind::ReadMarker:
            return QStringLiteral("R");
        case TChatRowKind::Message:
            break;
        }
        return QStringLiteral("#%1").arg(row.Data->cId);
    }
    static QStringList Rows(const TChatHistory& history)
    {
        QStringList rows;
        for (int index = 0; index < history.Count(); ++index)
            rows << Describe(history.Row(index));
        return rows;
    }

    // The room's store with these messages and read position, before any view shows it.
    TChatHandler& Store(const QString& roomId, const std::vector<TMsg>& messages = {}, qint64 lastReadCid = 0)
    {
        TChatHandler& store = *Rooms.GetChatHandler(roomId);
        // Puts all inserts into one transaction, and a message that the store refuses fails the
        // test.
        store.InTransaction([&] {
            for (const TMsg& message : messages)
                EXPECT_TRUE(store.InsertMessage(message.Record(roomId)));
        });
        // The default 0 writes no read position at all, which differs from storing a position of
        // 0.
        if (lastReadCid > 0)
            store.SaveInfo(QStringLiteral("DB_LAST_READ_CID"), QString::number(lastReadCid));
        return store;
    }

    // The room opens as the server answers it: the room information, then
    // the history answer with nothing new.
    template <typename THost>
    void Open(THost& host, const QString& roomId, const QString& readData = QString())
    {
        // The host gets its room before the two answers come in. readData is pasted between the
        // brackets of the JSON array, so it is a list of objects separated by commas, or empty for
        // none.
        host.SetRoomID(roomId);
        Rooms.OnPacket(
            PacketOf(PTC_IMS_CHATROOM_INFO,
                     QStringLiteral(R"({"result":"success","roomId":"%1","usercount":3,"users":[)"
                                    R"({"userId":"me","userName":"나"},{"userId":"u1","userName":"민준"},)"
                                    R"({"userId":"u2","userName":"서연"}],"readdata":[%2],"params":{}})")
                         .arg(roomId, readData)));
        History(roomId, 0);
    }
    // Sends a successful history answer that states a count but carries no messages of its own.
    void History(const QString& roomId, int count)
    {
        Rooms.OnPacket(PacketOf(PTC_IMS_CHAT_LIST,
                                QStringLiteral(R"({"result":"success","roomId":"%1","count":%2,"params":[]})")
                                    .arg(roomId)
                                    .arg(count)));
    }
    void Push(const QString& roomId, const TMsg& message)
    {
        Rooms.OnPacket(PacketOf(PTC_IMS_CHAT_RECV_MSG, message.Push(roomId)));
        // The turn's end commits its pushes on the writer thread; shown once that has ended.
        QCoreApplication::processEvents();
        Rooms.GetChatHandler(roomId)->FinishCommit();
    }
    // Moves the clock shared by all hosts but polls the given timer alone. If its callback starts
    // it again, the new run waits for the next Advance.
    void Advance(qint64 ms, TManualTimer& timer)
    {
        Clock += ms;
        timer.Poll();
    }
    // The read marks sent for a message, and those for the whole room.
    QStringList ReadMarks(bool roomMarks = false) const
    {
        QStringList marks;
        for (const QString& request : Sent) {
            // The prefix with its blank is 8 characters long, so mid(8) leaves the JSON. A mark
            // that names a cid belongs to a message, one without it to the room; the comparison
            // with roomMarks picks one of the two kinds.
            if (request.startsWith(QStringLiteral("0x50005 ")) && request.contains(u"\"cid\"") != roomMarks)
                marks << request.mid(8);
        }
        return marks;
    }
    static QString Mark(const QString& roomId, qint64 cid)
    {
        // Compared as text, so the key order counts. For cid 7 it holds "cid":"7" and
        // "chatId":"chat7", the id that TMsg::ChatID builds.
        return QStringLiteral(R"({"userId":"me","roomId":"%1","cid":"%2","chatId":"chat%2"})")
            .arg(roomId)
            .arg(cid);
    }

    // The count is written by hand and has to match the five entries. The two rooms of type 1
    // differ in showEnterYn and in unread, 0 against 4.
    static inline const QString RoomList = QStringLiteral(
        R"({"count":5,"params":[)"
        R"({"roomId":"r-1","room_type":"0","dest_userid":"u1","room_name":"민준","ownerId":"u1","showEnterYn":"1"},)"
        R"({"roomId":"g-1","room_type":"1","room_name":"스터디","ownerId":"me","showEnterYn":"1","unread":"0"},)"
        R"({"roomId":"g-2","room_type":"1","room_name":"동창","ownerId":"me","showEnterYn":"0","unread":"4"},)"
        R"({"roomId":"c-1","room_type":"2","room_name":"가치투자","ownerId":"boss","showEnterYn":"1",)"
        R"("room_profile_image":"c1.png"},)"
        R"({"roomId":"STC_005930","room_type":"8","room_name":"삼성전자","ownerId":"admin","showEnterYn":"1"}]})");

    // Declared first, so it is built before the registry and destroyed after it.
    DataRootGuard Root;
    // Must precede Rooms, which is given the services of this object and is destroyed before it.
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    qint64 Clock = 0;
    QHash<QString, QString> Config;
    QHash<QString, QHash<QString, QString>> Buddies{{QStringLiteral("u1"),
                                                     {{QStringLiteral("username"), QStringLiteral("민준")},
                                                      {QStringLiteral("alias"), QStringLiteral("준이")}}}};
    bool LastVisible = true;
    bool InputEnabled = true;
    // Mirrors the history's rows as texts, such as "D 2024-05-02", "R" and "#12".
    QStringList Shown;
    QStringList Sent;
    QStringList Events;
};

} // namespace chat_history_test
