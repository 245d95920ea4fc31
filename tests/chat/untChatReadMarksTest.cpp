/*
 * Checks when a chat view reports a room as read and up to which message. The room tests store
 * messages, show the room in a window or an embedded host, and compare the marks sent so far in
 * their order, so a repeated mark shows up as an extra entry. Marks held back for a channel are
 * brought due by stepping the time by hand with Advance. The last test runs the timer itself on
 * the real event loop.
 */
#include "EventWait.h"
#include "untChatHistoryTestKit.h"

#include <chrono>

namespace {

using namespace chat_history_test;

class ChatReadMarks : public ChatHistoryRun
{
protected:
    template <typename THost>
    std::unique_ptr<THost> OpenRoom(TChatHost kind, const QString& roomId, const std::vector<TMsg>& stored,
                                    qint64 lastReadCid = 0)
    {
        // The messages have to be stored before the room is opened, because opening is what loads
        // them and leads to the first mark.
        Store(roomId, stored, lastReadCid);
        auto host = MakeHost<THost>(kind);
        Open(*host, roomId);
        return host;
    }
    // The mark for a whole room carries no message number. It is compared as text, so the order of
    // the fields and the spacing count.
    static QString RoomMark(const QString& roomId)
    {
        return QStringLiteral(R"({"userId":"me","roomId":"%1"})").arg(roomId);
    }
};

TEST_F(ChatReadMarks, ARoomIsMarkedReadUpToItsLastMessageOnce)
{
    auto host = OpenRoom<TWindowHost>(TChatHost::Window, QStringLiteral("g-1"), Messages(1, 10));
    EXPECT_EQ(ReadMarks(), QStringList{Mark("g-1", 10)});

    // Message 10 is already marked, so this sends nothing. The same message pushed twice below
    // likewise gives one mark for 11.
    host->Receiver.SendReadMark();
    Push(QStringLiteral("g-1"), Messages(11, 11).front());
    Push(QStringLiteral("g-1"), Messages(11, 11).front());
    host->Receiver.SendReadMark();
    EXPECT_EQ(ReadMarks(), (QStringList{Mark("g-1", 10), Mark("g-1", 11)}));
    EXPECT_EQ(host->ReadMarks.LastReadCid(), 11);
}

TEST_F(ChatReadMarks, AChannelMarksABurstOnceASecondForItsNewestMessage)
{
    auto host = OpenRoom<TFrameHost>(TChatHost::Frame, QStringLiteral("c-1"), Messages(1, 10));
    EXPECT_TRUE(ReadMarks().isEmpty());
    // A channel's mark is held for 1000 ms: nothing has gone out at 999, and the next millisecond
    // sends it.
    Advance(999, *host->Timer);
    EXPECT_TRUE(ReadMarks().isEmpty());
    Advance(1, *host->Timer);
    EXPECT_EQ(ReadMarks(), QStringList{Mark("c-1", 10)});

    // Ten messages within a second, from t = 2000 on.
    Advance(1000, *host->Timer);
    for (const TMsg& message : Messages(11, 20)) {
        Push(QStringLiteral("c-1"), message);
        // Each message takes 99 + 1 = 100 ms, so the tenth check falls at 999 ms after the first
        // message and the last step completes the second. Later messages do not restart the wait;
        // they only raise the number it will carry, from 11 to 20.
        Advance(99, *host->Timer);
        EXPECT_EQ(ReadMarks().size(), 1) << message.Cid;
        Advance(1, *host->Timer);
    }
    EXPECT_EQ(ReadMarks(), (QStringList{Mark("c-1", 10), Mark("c-1", 20)}));

    // The same last message is not marked again.
    host->Receiver.SendReadMark();
    // A mark wrongly left waiting would come due within these five seconds.
    Advance(5000, *host->Timer);
    EXPECT_EQ(ReadMarks().size(), 2);
}

TEST_F(ChatReadMarks, OnlyAWindowInFrontMarksAndItsActivationCatchesUp)
{
    struct TCase
    {
        const char* Name;
        TChatHost Host;
        bool Active;
        // The marks expected after opening and one arrival, before the view is activated.
        QStringList OnArrival;
        bool Flash;
    };
    const std::vector<TCase> cases{
        {"window in front", TChatHost::Window, true, {Mark("g-1", 10), Mark("g-1", 11)}, false},
        {"window behind or minimized", TChatHost::Window, false, {}, true},
        {"embedded view, main window behind",
         TChatHost::Frame,
         false,
         {Mark("g-1", 10), Mark("g-1", 11)},
         false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // The two hosts are different types, so the base pointer owns whichever is made. Moving
        // the unique_ptr does not move the host, so the raw pointers into it stay valid until
        // view.reset().
        std::unique_ptr<IChatView> view;
        TChatHistoryReceiver* receiver = nullptr;
        bool* active = nullptr;
        Store(QStringLiteral("g-1"), Messages(1, 10));
        if (test.Host == TChatHost::Window) {
            auto host = MakeHost<TWindowHost>(test.Host);
            receiver = &host->Receiver;
            active = &host->Active;
            view = std::move(host);
        } else {
            auto host = MakeHost<TFrameHost>(test.Host);
            receiver = &host->Receiver;
            active = &host->Active;
            view = std::move(host);
        }
        *active = test.Active;
        Open(*view, QStringLiteral("g-1"));
        Push(QStringLiteral("g-1"), Messages(11, 11).front());
        EXPECT_EQ(ReadMarks(), test.OnArrival);
        EXPECT_EQ(Events.contains(QStringLiteral("flash")), test.Flash);

        *active = true;
        // For the window behind, this sends its first mark, straight for 11 without one for 10. In
        // the other cases 11 is already marked and nothing is added, hence the count of one.
        receiver->SendReadMark();
        EXPECT_EQ(ReadMarks().last(), Mark("g-1", 11));
        EXPECT_EQ(ReadMarks().count(Mark("g-1", 11)), 1);

        view.reset();
        Rooms.GetChatHandler(QStringLiteral("g-1"))->RoomClearWipe();
        // The cases share one room and one log, and the next case compares the whole list of marks
        // from its start.
        Sent.clear();
        Events.clear();
    }
}

// The embedded view may take another room while a channel's mark waits: the
// mark is dropped, never sent under the new room's id.
TEST_F(ChatReadMarks, AMarkHeldForARoomTheViewLeftIsDropped)
{
    Store(QStringLiteral("g-1"), Messages(101, 105));
    auto host = OpenRoom<TFrameHost>(TChatHost::Frame, QStringLiteral("c-1"), Messages(1, 10));
    Advance(500, *host->Timer);
    // The channel's mark would be due at 1000 ms, but the view leaves at 500. The new room is
    // marked at once, and the 2000 ms that follow show that the old mark never comes.
    Open(*host, QStringLiteral("g-1"));
    Advance(2000, *host->Timer);
    EXPECT_EQ(ReadMarks(), QStringList{Mark("g-1", 105)});

    // Back in the channel, its last message is marked afresh.
    Open(*host, QStringLiteral("c-1"));
    Advance(1000, *host->Timer);
    EXPECT_EQ(ReadMarks(), (QStringList{Mark("g-1", 105), Mark("c-1", 10)}));
}

TEST_F(ChatReadMarks, AnotherRoomsSameCidIsMarkedToo)
{
    Store(QStringLiteral("g-2"), Messages(1, 10));
    // Both rooms end at message 10, so remembering only the number last marked would suppress the
    // second room's mark.
    auto host = OpenRoom<TFrameHost>(TChatHost::Frame, QStringLiteral("g-1"), Messages(1, 10));
    Open(*host, QStringLiteral("g-2"));
    EXPECT_EQ(ReadMarks(), (QStringList{Mark("g-1", 10), Mark("g-2", 10)}));
}

TEST_F(ChatReadMarks, AHistoryWithNothingNewMarksTheRoomWhileTheRegistryCountsUnread)
{
    struct TCase
    {
        const char* Name;
        QString RoomId;
        int Count;
        QStringList RoomMarks;
    };
    // The room mark needs both an unread count in the registry and an empty reply. With one new
    // message, the mark for message 3 + 1 = 4 is the only one sent.
    const std::vector<TCase> cases{
        {"unread in the registry", "g-2", 0, {RoomMark("g-2")}},
        {"nothing unread", "g-1", 0, {}},
        {"messages came", "g-2", 1, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Store(test.RoomId, Messages(1, 3));
        auto host = MakeHost<TFrameHost>(TChatHost::Frame);
        // The room is only set here, not opened through the kit's helper, so the test can hand in
        // the history reply itself.
        host->SetRoomID(test.RoomId);
        const QString params =
            test.Count > 0
                ? QStringLiteral(R"({"cId":4,"chatId":"chat4","ownerId":"u1","chatType":0,)"
                                 R"("messageType":0,"message":"hi","reg_date":"2024-05-02 11:00:00"})")
                : QString();
        Rooms.OnPacket(
            PacketOf(PTC_IMS_CHAT_LIST,
                     QStringLiteral(R"({"result":"success","roomId":"%1","count":%2,"params":[%3]})")
                         .arg(test.RoomId)
                         .arg(test.Count)
                         .arg(params)));
        // With true the call returns the marks for whole rooms, without it those that name a
        // message. The latter are expected in each case.
        EXPECT_EQ(ReadMarks(true), test.RoomMarks);
        EXPECT_EQ(ReadMarks(), QStringList{Mark(test.RoomId, 3 + test.Count)});
        host.reset();
        Rooms.GetChatHandler(test.RoomId)->RoomClearWipe();
        Sent.clear();
    }
}

TEST_F(ChatReadMarks, AStockRoomsEntryAndLeaveLinesAreMarkedReadUnseen)
{
    const QString roomId = QStringLiteral("STC_005930");
    auto host = OpenRoom<TFrameHost>(TChatHost::Frame, roomId, Messages(1, 10));
    std::vector<TMsg> lines = Messages(11, 12);
    // These two types keep the lines out of the history, whose last message stays 10, yet each
    // line still moves the mark on, to 11 and then 12.
    lines[0].MessageType = QStringLiteral("53");
    lines[1].MessageType = QStringLiteral("52");
    for (const TMsg& line : lines)
        Push(roomId, line);
    EXPECT_EQ(host->History.LastMessage()->cId, 10);
    EXPECT_EQ(ReadMarks(), (QStringList{Mark(roomId, 10), Mark(roomId, 11), Mark(roomId, 12)}));
}

TEST_F(ChatReadMarks, TheMarkGoesToTheLastMessageNotToTheMarkerBelowIt)
{
    // The newest stored line is an entry line that a stock room does not load, so
    // the last-read marker is the list's last row.
    const QString roomId = QStringLiteral("STC_005930");
    std::vector<TMsg> stored = Messages(1, 11);
    stored.back().ChatType = QStringLiteral("1");
    auto host = OpenRoom<TFrameHost>(TChatHost::Frame, roomId, stored, 10);
    // The test proves something only if the marker really is the last row, so this is asserted
    // first. The mark must then skip it and name message 10, the last one loaded.
    ASSERT_EQ(host->History.Row(host->History.Count() - 1).Kind, TChatRowKind::ReadMarker);
    EXPECT_EQ(ReadMarks(), QStringList{Mark(roomId, 10)});
}

TEST(ChatReadTimer, FiresOnceAfterItsIntervalUnlessStopped)
{
    TChatReadTimer timer;
    int fired = 0;
    timer.Start(20, [&fired] { ++fired; });
    EXPECT_TRUE(timer.IsActive());
    ASSERT_TRUE(WaitUntil([&fired] { return fired > 0; }));
    // This is five times the interval, so a timer that repeats would have fired again.
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.IsActive());

    timer.Start(20, [&fired] { ++fired; });
    // The event loop has not run since Start, so the callback cannot have been called yet and the
    // count must stay at one.
    timer.Stop();
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(fired, 1);
}

} // namespace
