#include "untChatHistoryTestKit.h"

#include "untCBListControl.h"
#include "untChatItem.h"
#include "untChatTextMeasure.h"
#include "untMainHandler.h"

#include <QHash>

namespace {

using namespace chat_history_test;

const QString DayC = QStringLiteral("2024-05-03");

QStringList messageRows(qint64 first, qint64 last)
{
    QStringList rows;
    for (qint64 cid = first; cid <= last; ++cid)
        rows << QStringLiteral("#%1").arg(cid);
    return rows;
}

QString divider(const QString& day)
{
    return QStringLiteral("D ") + day;
}

std::vector<TMsg> concat(std::vector<std::vector<TMsg>> parts)
{
    std::vector<TMsg> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What the host did, without the scrolling of every append.
QStringList effects(const QStringList& events)
{
    QStringList kept;
    for (const QString& event : events) {
        if (event != u"scroll bottom")
            kept << event;
    }
    return kept;
}

class ChatHistory : public ChatHistoryRun
{
protected:
    // A group room opened on its store.
    std::unique_ptr<TFrameHost> OpenRoom(const QString& roomId, const std::vector<TMsg>& stored,
                                         qint64 lastReadCid = 0)
    {
        Store(roomId, stored, lastReadCid);
        auto host = MakeHost<TFrameHost>(TChatHost::Frame);
        Open(*host, roomId);
        Events.clear();
        Sent.clear();
        return host;
    }
    // The list as the model holds it; the host's copy must agree.
    QStringList Checked(const TChatHistory& history)
    {
        const QStringList rows = Rows(history);
        EXPECT_EQ(Shown, rows) << "the host's rows drifted from the model";
        return rows;
    }
};

// ---- loading and the last-read marker ----

TEST_F(ChatHistory, OpeningShowsTheNewest30WithDividersAndTheMarkerBelowTheLastRead)
{
    struct TCase
    {
        const char* Name;
        qint64 LastRead;
        QStringList Rows;
    };
    // Days: 1-20 on A, 21-40 on B; the newest 30 are 11-40.
    const QStringList dayA = QStringList{divider(DayA)} + messageRows(11, 20);
    const QStringList dayB = QStringList{divider(DayB)} + messageRows(21, 40);
    const std::vector<TCase> cases{
        {"everything read", 40, dayA + dayB},
        {"no read position", 0, dayA + dayB},
        {"read beyond the store", 41, dayA + dayB},
        {"read up to 35", 35,
         dayA + QStringList{divider(DayB)} + messageRows(21, 35) + QStringList{"R"} + messageRows(36, 40)},
        {"read up to a day's end", 20, dayA + QStringList{"R"} + dayB},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const QString roomId = QStringLiteral("g-1");
        auto host = OpenRoom(roomId, concat({Messages(1, 20, DayA), Messages(21, 40, DayB)}), test.LastRead);
        EXPECT_EQ(Checked(host->History), test.Rows);
        EXPECT_EQ(host->History.LastMsgDate(), DayB);
        host.reset();
        Rooms.GetChatHandler(roomId)->RoomClearWipe();
        Rooms.GetChatHandler(roomId)->SaveInfo(QStringLiteral("DB_LAST_READ_CID"), QString());
    }
}

TEST_F(ChatHistory, MarkerIsPlacedOnceAlsoWhenItComesWithAPage)
{
    auto host = OpenRoom(QStringLiteral("g-1"), Messages(1, 40), 5);
    TChatHistory& history = host->History;
    EXPECT_FALSE(Checked(history).contains(QStringLiteral("R")));

    history.OnScrollTop();
    const QStringList paged =
        QStringList{divider(DayB)} + messageRows(1, 5) + QStringList{"R"} + messageRows(6, 40);
    EXPECT_EQ(Checked(history), paged);

    // Nothing older, nothing twice.
    history.OnScrollTop();
    history.LoadPrevChatDataFrom(3);
    Push(QStringLiteral("g-1"), Messages(40, 40).front());
    EXPECT_EQ(Checked(history), paged);

    // A rebuild (the staff-only switch, a room clear) shows no marker again.
    history.LoadChatData();
    EXPECT_EQ(Checked(history), QStringList{divider(DayB)} + messageRows(11, 40));
}

TEST_F(ChatHistory, PagingKeepsOneDividerAboveEachDaysOldestMessage)
{
    struct TCase
    {
        const char* Name;
        std::vector<TMsg> Stored;
        QStringList Opened;
        QStringList Paged;
    };
    const std::vector<TCase> cases{
        {"the page continues the top day", Messages(1, 40, DayA),
         QStringList{divider(DayA)} + messageRows(11, 40), QStringList{divider(DayA)} + messageRows(1, 40)},
        {"a single older message of another day", concat({Messages(1, 1, DayA), Messages(2, 31, DayB)}),
         QStringList{divider(DayB)} + messageRows(2, 31),
         QStringList{divider(DayA), "#1", divider(DayB)} + messageRows(2, 31)},
        {"a page over three days",
         concat({Messages(1, 5, DayA), Messages(6, 12, DayB), Messages(13, 45, DayC)}),
         QStringList{divider(DayC)} + messageRows(16, 45),
         QStringList{divider(DayA)} + messageRows(1, 5) + QStringList{divider(DayB)} + messageRows(6, 12) +
             QStringList{divider(DayC)} + messageRows(13, 45)},
        {"a page that ends where a day begins", concat({Messages(1, 30, DayA), Messages(31, 60, DayB)}),
         QStringList{divider(DayB)} + messageRows(31, 60),
         QStringList{divider(DayA)} + messageRows(1, 30) + QStringList{divider(DayB)} + messageRows(31, 60)},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const QString roomId = QStringLiteral("g-1");
        auto host = OpenRoom(roomId, test.Stored);
        EXPECT_EQ(Checked(host->History), test.Opened);
        host->History.OnScrollTop();
        EXPECT_EQ(Checked(host->History), test.Paged);
        host.reset();
        Rooms.GetChatHandler(roomId)->RoomClearWipe();
    }
}

TEST_F(ChatHistory, AJumpBringsExactlyTheMessagesFromTheWantedOneOn)
{
    auto host = OpenRoom(QStringLiteral("g-1"), Messages(1, 100));
    TChatHistory& history = host->History;
    history.LoadPrevChatDataFrom(50);
    EXPECT_EQ(Checked(history), QStringList{divider(DayB)} + messageRows(50, 100));
    EXPECT_EQ(history.IndexOfCid(50), 1);

    // Already in the list: nothing comes twice.
    history.LoadPrevChatDataFrom(60);
    EXPECT_EQ(history.Count(), 52);
}

// ---- live messages ----

TEST_F(ChatHistory, LiveMessagesTakeTheirPlaceOrAreFilteredOut)
{
    struct TCase
    {
        const char* Name;
        QString RoomId;
        bool OnlyStaff;
        TMsg Message;
        QStringList Tail;
    };
    const auto msg = [](const QString& day, const QString& chatType = QStringLiteral("0"),
                        const QString& staff = QStringLiteral("0"),
                        const QString& type = QStringLiteral("0")) {
        TMsg message;
        message.Cid = 11;
        message.Date = day + QStringLiteral(" 23:59:59");
        message.ChatType = chatType;
        message.Staff = staff;
        message.MessageType = type;
        return message;
    };
    const QString g1 = QStringLiteral("g-1");
    const QString g2 = QStringLiteral("g-2");
    const QString stock = QStringLiteral("STC_005930");
    const QStringList unchanged{"#9", "#10"};
    const std::vector<TCase> cases{
        {"same day", g1, false, msg(DayB), {"#10", "#11"}},
        {"a new day", g1, false, msg(DayC), {"#10", divider(DayC), "#11"}},
        {"staff-only view, ordinary message", g1, true, msg(DayB), unchanged},
        {"staff-only view, staff message", g1, true, msg(DayB, "0", "1"), {"#10", "#11"}},
        {"entry lines shown", g1, false, msg(DayB, "1"), {"#10", "#11"}},
        {"entry lines hidden, entry", g2, false, msg(DayB, "1"), unchanged},
        {"entry lines hidden, exit", g2, false, msg(DayB, "2"), unchanged},
        {"entry lines hidden, line 3", g2, false, msg(DayB, "3"), unchanged},
        {"entry lines hidden, chat", g2, false, msg(DayB, "0"), {"#10", "#11"}},
        {"stock room, leave line", stock, false, msg(DayB, "0", "0", "52"), unchanged},
        {"stock room, entry line", stock, false, msg(DayB, "0", "0", "53"), unchanged},
        {"stock room, chat", stock, false, msg(DayB), {"#10", "#11"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto host = OpenRoom(test.RoomId, Messages(1, 10));
        host->State.SetIsOnlyStaffMsg(test.OnlyStaff);
        Push(test.RoomId, test.Message);
        EXPECT_EQ(Checked(host->History).mid(host->History.Count() - test.Tail.size()), test.Tail);
        host.reset();
        Rooms.GetChatHandler(test.RoomId)->RoomClearWipe();
    }
}

TEST_F(ChatHistory, ARepeatedPushShowsTheMessageOnce)
{
    auto host = OpenRoom(QStringLiteral("g-1"), Messages(1, 10));
    const TMsg message = Messages(11, 11).front();
    Push(QStringLiteral("g-1"), message);
    Push(QStringLiteral("g-1"), message);
    EXPECT_EQ(Checked(host->History), QStringList{divider(DayB)} + messageRows(1, 11));
}

// A view that read the store after a push was stored and before it was shown
// holds the message already: the push shown then adds no second row.
TEST_F(ChatHistory, APushTheViewHasReadAlreadyAddsNoRow)
{
    auto host = OpenRoom(QStringLiteral("g-1"), Messages(1, 11));
    host->OnChatMessage(std::make_shared<const TChatData>(host->History.Data(host->History.Count() - 1)));
    EXPECT_EQ(Checked(host->History), QStringList{divider(DayB)} + messageRows(1, 11));
}

// The user's own file message, pushed back by the server, opens from the file
// this view uploaded: the store and the row keep its path. Another sender's
// file, or a file this view did not upload, keeps none.
TEST_F(ChatHistory, OwnUploadedFileIsKeptAsTheMessagesSavedFile)
{
    const QString roomId = QStringLiteral("g-1");
    auto host = OpenRoom(roomId, Messages(1, 10));
    const QString uploaded = QStringLiteral("/home/me/보고서.pdf");
    host->Receiver.Hooks().UploadedFile = [&uploaded](const QString& chatId) {
        return chatId == u"chat11" || chatId == u"chat13" ? uploaded : QString();
    };
    const auto file = [](qint64 cid, const char* sender) {
        TMsg message = Messages(cid, cid).front();
        message.Sender = QString::fromLatin1(sender);
        message.MessageType = QStringLiteral("3");
        return message;
    };
    Push(roomId, file(11, "me"));
    Push(roomId, file(12, "me"));
    Push(roomId, file(13, "u1"));
    const auto saved = [&](qint64 cid) {
        TChatHandler& store = *Rooms.GetChatHandler(roomId);
        store.SelectMessage(QString::number(cid));
        QString row = QStringLiteral("(no row)");
        for (int index = 0; index < host->History.Count(); ++index) {
            if (host->History.Data(index).cId == cid)
                row = host->History.Data(index).SaveFile;
        }
        return QStringList{store.Value(u"SAVE_FILE"), row};
    };
    EXPECT_EQ(saved(11), (QStringList{uploaded, uploaded}));
    EXPECT_EQ(saved(12), (QStringList{QString(), QString()}));
    EXPECT_EQ(saved(13), (QStringList{QString(), QString()}));
}

TEST_F(ChatHistory, OwnMessagesScrollAndOthersRaiseTheBarWhileScrolledUp)
{
    struct TCase
    {
        const char* Name;
        QString RoomId;
        QString Sender;
        QString MessageType;
        bool LastVisible;
        QStringList Events;
    };
    const QString g1 = QStringLiteral("g-1");
    const QStringList kept{"keep position"};
    const std::vector<TCase> cases{
        {"own, scrolled up", g1, "me", "0", false, {"scroll bottom"}},
        {"other's, at the bottom", g1, "u1", "0", true, {"scroll bottom"}},
        {"other's, scrolled up", g1, "u1", "0", false, {"keep position", "bar title 11|준이|u1||1"}},
        {"a stranger in a channel",
         "c-1",
         "u7",
         "0",
         false,
         {"keep position", "bar title 11|u7 name|u7|c-1|1"}},
        {"a buddy in a channel keeps the channel name",
         "c-1",
         "u1",
         "0",
         false,
         {"keep position", "bar title 11|u1 name|u1|c-1|1"}},
        {"a stock room's default picture",
         "STC_005930",
         "u1",
         "0",
         false,
         {"keep position", "bar title 11|준이|u1||10"}},
        {"line 51", g1, "u1", "51", false, kept},
        {"line 53", g1, "u1", "53", false, kept},
        {"line 54", g1, "u1", "54", false, kept},
        {"action line 55", g1, "u1", "55", false, kept},
        {"line 56 is a message", g1, "u1", "56", false, {"keep position", "bar title 11|준이|u1||1"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto host = OpenRoom(test.RoomId, Messages(1, 10));
        LastVisible = test.LastVisible;
        TMsg message = Messages(11, 11).front();
        message.Sender = test.Sender;
        message.MessageType = test.MessageType;
        Push(test.RoomId, message);
        EXPECT_EQ(Events, test.Events);
        EXPECT_EQ(host->History.LastMessage()->cId, 11);
        host.reset();
        Rooms.GetChatHandler(test.RoomId)->RoomClearWipe();
    }
}

// ---- changes to shown messages ----

TEST_F(ChatHistory, RecallsAndBlindsChangeTheRowInTheList)
{
    struct TCase
    {
        const char* Name;
        qint32 Ptc;
        QString ChatId;
        QString ColctNoti;
        QStringList Rows;
        QString Text;
    };
    const QStringList all = QStringList{divider(DayA), "#1", divider(DayB)} + messageRows(2, 5);
    const std::vector<TCase> cases{
        {"recalled, shown recalled", PTC_IMS_CHAT_RECV_RECALLMSG, "chat3", "1", all, "삭제된 메시지 입니다."},
        {"recalled, removed", PTC_IMS_CHAT_RECV_RECALLMSG, "chat3", "0",
         QStringList{divider(DayA), "#1", divider(DayB), "#2", "#4", "#5"}, QString()},
        {"a day's only message removed with its divider", PTC_IMS_CHAT_RECV_RECALLMSG, "chat1", "",
         QStringList{divider(DayB)} + messageRows(2, 5), QString()},
        {"recalled, not in the list", PTC_IMS_CHAT_RECV_RECALLMSG, "chat99", "0", all, QString()},
        {"blinded", PTC_IMS_CHAT_RECV_BLINDMSG, "chat3", "", all, "이 메시지는 블라인드 처리 되었습니다."},
        {"blinded, not in the list", PTC_IMS_CHAT_RECV_BLINDMSG, "chat99", "", all, QString()},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Config[QStringLiteral("colct_noti")] = test.ColctNoti;
        std::vector<TMsg> stored = concat({Messages(1, 1, DayA), Messages(2, 5, DayB)});
        stored[2].Attachment = QStringLiteral(R"({"file":1})");
        Store(QStringLiteral("g-1"), stored)
            .SetSaveSiteInfo(QStringLiteral("chat3"), QStringLiteral("{\"IsSite\":true}"));
        auto host = OpenRoom(QStringLiteral("g-1"), {});
        TChatHistory& history = host->History;
        Rooms.OnPacket(PacketOf(test.Ptc, QStringLiteral(R"({"result":"success","roomId":"g-1",)"
                                                         R"("params":{"roomId":"g-1","chatId":"%1"}})")
                                              .arg(test.ChatId)));
        EXPECT_EQ(Checked(history), test.Rows);
        if (!test.Text.isEmpty()) {
            const TChatData& data = history.Data(history.IndexOfChatID(test.ChatId));
            EXPECT_EQ(data.MessageText, test.Text);
            EXPECT_EQ(data.MessageType, TMessageType::Text);
            EXPECT_TRUE(data.SiteInfo.isEmpty());
            EXPECT_EQ(data.IsRecall, test.Ptc == PTC_IMS_CHAT_RECV_RECALLMSG);
            EXPECT_EQ(data.IsBlind, test.Ptc == PTC_IMS_CHAT_RECV_BLINDMSG);
        }
        host.reset();
        Rooms.GetChatHandler(QStringLiteral("g-1"))->RoomClearWipe();
    }
}

TEST_F(ChatHistory, TheLastDayLosingItsMessagesTakesANewDividerForTheNextOne)
{
    auto host = OpenRoom(QStringLiteral("g-1"), concat({Messages(1, 2, DayA), Messages(3, 3, DayB)}));
    Rooms.OnPacket(
        PacketOf(PTC_IMS_CHAT_RECV_RECALLMSG,
                 QStringLiteral(R"({"roomId":"g-1","params":{"roomId":"g-1","chatId":"chat3"}})")));
    EXPECT_EQ(host->History.LastMsgDate(), DayA);
    TMsg late = Messages(4, 4, DayB).front();
    Push(QStringLiteral("g-1"), late);
    EXPECT_EQ(Checked(host->History), (QStringList{divider(DayA), "#1", "#2", divider(DayB), "#4"}));
}

TEST_F(ChatHistory, UnreadCountsFollowTheReadData)
{
    struct TCase
    {
        const char* Name;
        QString RoomId;
        QList<qint32> Opened;
        QList<qint32> AfterRead;
    };
    // u1 has read up to 1, u2 nothing yet; then u2 reads up to 3.
    const std::vector<TCase> cases{
        {"group room", "g-1", {1, 2, 2}, {0, 1, 1}},
        {"channel", "c-1", {0, 0, 0}, {0, 0, 0}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::vector<TMsg> mine = Messages(1, 3);
        for (TMsg& message : mine)
            message.Sender = QStringLiteral("me");
        Store(test.RoomId, mine);
        auto host = MakeHost<TFrameHost>(TChatHost::Frame);
        Open(*host, test.RoomId,
             QStringLiteral(R"({"userId":"me","start_cid":"1","last_read_cid":"3"},)"
                            R"({"userId":"u1","start_cid":"1","last_read_cid":"1"},)"
                            R"({"userId":"u2","start_cid":"1","last_read_cid":"0"})"));
        const auto counts = [&host] {
            QList<qint32> values;
            for (int index = 0; index < host->History.Count(); ++index) {
                if (host->History.Row(index).Kind == TChatRowKind::Message)
                    values << host->History.Row(index).UnreadCount;
            }
            return values;
        };
        EXPECT_EQ(counts(), test.Opened);
        Rooms.OnPacket(PacketOf(PTC_IMS_CHAT_RECV_READ,
                                QStringLiteral(R"({"roomId":"%1","params":{"roomId":"%1","userId":"u2",)"
                                               R"("start_cid":"1","last_read_cid":"3"}})")
                                    .arg(test.RoomId)));
        EXPECT_EQ(counts(), test.AfterRead);
        Checked(host->History);
        host.reset();
        Rooms.GetChatHandler(test.RoomId)->RoomClearWipe();
    }
}

// ---- the view's list following the model ----

TEST_F(ChatHistory, APageComingInLeavesTheRowsInViewWhereTheyAre)
{
    TFixedChatTextMeasure measure(10, 16);
    TChatRowContext context(measure);
    context.MyUserID = QStringLiteral("me");
    TCBListControl list;
    list.SetItemClass(TCBChatItem::ItemClass(context));
    list.resize(400 + TCBListControl::ScrollBarWidth, 300);

    Store(QStringLiteral("g-1"), concat({Messages(1, 25, DayA), Messages(26, 45, DayB)}));
    auto host = MakeHost<TFrameHost>(TChatHost::Frame);
    TChatHistory& history = host->History;
    const auto insertRows = [&](int index, int count) {
        for (int row = index; row < index + count; ++row) {
            auto* item = static_cast<TCBChatItem*>(list.Items().Insert(row));
            item->SetChatData(history.Row(row).Data, nullptr, history.Row(row).UnreadCount);
            item->CalcRect();
        }
    };
    history.Hooks().RowsInserted = insertRows;
    history.Hooks().RowsRemoved = [&](int index, int count) {
        for (int row = 0; row < count; ++row)
            list.Items().Delete(index);
    };
    history.Hooks().RowsReset = [&] {
        list.Items().Clear();
        insertRows(0, history.Count());
    };
    history.Hooks().ScrollBottom = [&] { list.ScrollBottom(); };
    history.Hooks().KeepPosition = [&] { list.SetStopUpdate(true); };
    Open(*host, QStringLiteral("g-1"));
    ASSERT_EQ(list.Items().Count(), history.Count());

    list.ScrollTop();
    QHash<qint64, int> tops;
    for (int index = 0; index < list.Items().Count(); ++index) {
        const auto& item = static_cast<const TCBChatItem&>(*list.Items()[index]);
        if (item.Visible() && item.ChatData()->cId > 0)
            tops.insert(item.ChatData()->cId, item.VTop());
    }
    ASSERT_GE(tops.size(), 3);

    history.OnScrollTop();
    ASSERT_EQ(list.Items().Count(), history.Count());
    EXPECT_EQ(Rows(history).first(), divider(DayA));
    for (int index = 0; index < list.Items().Count(); ++index) {
        const auto& item = static_cast<const TCBChatItem&>(*list.Items()[index]);
        EXPECT_EQ(item.ChatData()->cId, history.Row(index).Data->cId);
        if (tops.contains(item.ChatData()->cId)) {
            EXPECT_EQ(item.VTop(), tops[item.ChatData()->cId]) << item.ChatData()->cId;
        }
    }
}

// ---- the tables of packets and events ----

TEST_F(ChatHistory, PacketsTellTheHostWhatToShow)
{
    struct TCase
    {
        const char* Name;
        TChatHost Host;
        QString RoomId;
        qint32 Ptc;
        QString Body;
        QStringList Events;
    };
    const TChatHost window = TChatHost::Window;
    const TChatHost frame = TChatHost::Frame;
    const auto inRoom = [](const QString& result, const QString& params) {
        return QStringLiteral(R"({"result":"%1","params":{"roomId":"%2"%3}})").arg(result, "%ROOM%", params);
    };
    const std::vector<TCase> cases{
        {"report done",
         window,
         "g-1",
         PTC_IMS_CHAT_REPORTMSG,
         inRoom("success", ""),
         {"toast 1000 신고처리가 완료되었습니다."}},
        {"report of another room",
         window,
         "g-1",
         PTC_IMS_CHAT_REPORTMSG,
         R"({"result":"success","params":{"roomId":"g-2"}})",
         {}},
        {"notice registered",
         window,
         "g-1",
         PTC_IMS_CHAT_NOTICE_ADD,
         inRoom("success", ""),
         {"toast 1000 공지등록이 완료되었습니다."}},
        {"notice exists",
         window,
         "g-1",
         PTC_IMS_CHAT_NOTICE_ADD,
         inRoom("exists", ""),
         {"toast 1000 이미 공지로 등록된 글입니다."}},
        {"the embedded view shows no notice toast",
         frame,
         "g-1",
         PTC_IMS_CHAT_NOTICE_ADD,
         inRoom("success", ""),
         {}},
        {"recall answer",
         frame,
         "g-1",
         PTC_IMS_CHAT_RECALLMSG,
         R"({"result":"success","roomId":"%ROOM%"})",
         {"toast 1000 메시지 회수 요청이 완료되었습니다."}},
        {"recall refused",
         frame,
         "g-1",
         PTC_IMS_CHAT_RECALLMSG,
         R"({"result":"error","roomId":"%ROOM%"})",
         {"toast 1000 메시지 회수 요청이 실패하였습니다."}},
        {"no such user",
         window,
         "",
         PTC_IMS_CHATROOM_CREATE,
         R"({"result":"error","reason":"no_user","params":{"roomId":"%TEMP%"}})",
         {"close 1000 존재하지 않는 사용자입니다."}},
        {"room refused",
         window,
         "",
         PTC_IMS_CHAT_SEND_MSG,
         R"({"result":"error","reason":"busy","params":{"roomId":"%TEMP%"}})",
         {"close 1000 대화방을 생성할 수 없습니다."}},
        {"another conversation refused",
         window,
         "",
         PTC_IMS_CHATROOM_CREATE,
         R"({"result":"error","reason":"no_user","params":{"roomId":"other"}})",
         {}},
        {"alarm",
         frame,
         "g-1",
         PTC_IMS_CHATROOM_NOTI_CONFIG,
         inRoom("success", R"(,"useNoti":"0")"),
         {"alarm 0"}},
        {"listeners",
         frame,
         "c-1",
         PTC_IMS_CHATROOM_RECV_VOICE_LISTENER,
         inRoom("success", R"(,"userCount":"150","maxUser":"300")"),
         {"listeners 150/300"}},
        {"shake in a 1:1 room",
         window,
         "r-1",
         PTC_IMS_CHAT_ACTION,
         inRoom("success", R"(,"action":"0")"),
         {"shake", "shake toast 1000 [] 방을 흔들었습니다."}},
        {"shake in a group",
         window,
         "g-1",
         PTC_IMS_CHAT_ACTION,
         inRoom("success", R"(,"action":"0","actionCount":"3","maxActionCount":"10")"),
         {"shake", "shake toast 1000 [3/10] 방을 흔들었습니다."}},
        {"no shakes left",
         window,
         "g-1",
         PTC_IMS_CHAT_ACTION,
         inRoom("action_count_zero", R"(,"action":"0")"),
         {"toast 2000 흔들기 횟수를 모두 사용하였습니다."}},
        {"voice cast on",
         frame,
         "c-1",
         PTC_IMS_CHAT_ACTION,
         inRoom("success", R"(,"action":"voice","value":"1","userId":"u9","device":"PC")"),
         {"voice cast 1 u9 PC"}},
        {"voice cast off",
         frame,
         "c-1",
         PTC_IMS_CHAT_ACTION,
         inRoom("success", R"(,"action":"voice","value":"0","userId":"u9")"),
         {"voice cast 0  "}},
        {"memo count",
         frame,
         "g-1",
         PTC_IMS_CHANNEL_MEMO_COUNT,
         inRoom("success", R"(,"count":"7")"),
         {"memos 7"}},
        {"memo changed", frame, "g-1", PTC_IMS_CHANNEL_MEMO_UPDATE, inRoom("success", ""), {"memo count?"}},
        {"partner blocked",
         frame,
         "r-1",
         PTC_IMS_ADDRESS_BLOCK,
         R"({"result":"success","params":{"users":"u1","mode":"1"}})",
         {"block button 1", "friend bar 1", "relayout"}},
        {"partner unblocked",
         frame,
         "r-1",
         PTC_IMS_ADDRESS_BLOCK,
         R"({"result":"success","params":{"users":"u1","mode":"0"}})",
         {"block button 0"}},
        {"someone else blocked",
         frame,
         "r-1",
         PTC_IMS_ADDRESS_BLOCK,
         R"({"result":"success","params":{"users":"u2","mode":"1"}})",
         {}},
        {"partner added",
         frame,
         "r-1",
         PTC_IMS_ADDRESS_ADDBUDDY,
         R"({"result":"success","params":{"userId":"u1"}})",
         {"friend bar 0", "relayout"}},
        {"notice list",
         frame,
         "g-1",
         PTC_IMS_CHAT_ROOM_NOTICE_LIST,
         R"({"result":"success","roomId":"%ROOM%","count":1,"params":[{"chatId":"n1","message":"공지"}]})",
         {"notice n1"}},
        {"empty notice list",
         frame,
         "g-1",
         PTC_IMS_CHAT_ROOM_NOTICE_LIST,
         R"({"result":"success","roomId":"%ROOM%","count":0,"params":[]})",
         {"notice none"}},
        {"channel information",
         frame,
         "c-1",
         PTC_IMS_CHATROOM_INFO,
         R"({"result":"success","roomId":"%ROOM%","usercount":0,"params":{"roomStatus":"live","ownerNm":"대표"}})",
         {"picture @c1.png", "status live", "relayout", "leader 방장·대표"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::unique_ptr<IChatView> view;
        if (test.Host == window)
            view = MakeHost<TWindowHost>(window);
        else
            view = MakeHost<TFrameHost>(frame);
        auto& state = test.Host == window ? static_cast<TWindowHost&>(*view).State
                                          : static_cast<TFrameHost&>(*view).State;
        if (test.RoomId.isEmpty()) {
            state.CreateFromUser(QStringLiteral("u9"));
            state.SetTempRoomID();
        } else {
            Open(*view, test.RoomId);
        }
        Events.clear();
        const QString body =
            QString(test.Body).replace("%ROOM%", test.RoomId).replace("%TEMP%", state.TempRoomID());
        const TZOLPacket packet = PacketOf(test.Ptc, body);
        if (Rooms.PacketCodes().contains(test.Ptc))
            Rooms.OnPacket(packet);
        BroadcastToChatView(*view, packet);
        EXPECT_EQ(Events, test.Events);
        view.reset();
    }
}

TEST_F(ChatHistory, TheRoomInformationShowsThePartnersState)
{
    struct TCase
    {
        const char* Name;
        QString Blocked;
        bool Buddy;
        QStringList Events;
    };
    const std::vector<TCase> cases{
        {"a buddy", "0", true, {"block button 0", "friend bar 0", "relayout"}},
        {"a blocked buddy", "1", true, {"block button 1", "friend bar 0", "relayout"}},
        {"not a buddy", "", false, {"block button 0", "friend bar 1", "relayout"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Rooms.SetRoomValue(QStringLiteral("r-1"), QStringLiteral("buddy_blocked"), test.Blocked);
        if (!test.Buddy)
            Buddies.clear();
        auto host = MakeHost<TFrameHost>(TChatHost::Frame);
        Open(*host, QStringLiteral("r-1"));
        QStringList partner;
        for (const QString& event : Events) {
            if (event.startsWith(u"block") || event.startsWith(u"friend") || event == u"relayout")
                partner << event;
        }
        EXPECT_EQ(partner, test.Events);
        EXPECT_EQ(host->State.Controls().BlockedMsg, test.Blocked == u"1");
        Events.clear();
    }
    // A block answer is kept in the registry for the room list and the next opening.
    auto host = MakeHost<TFrameHost>(TChatHost::Frame);
    Open(*host, QStringLiteral("r-1"));
    BroadcastToChatView(
        *host, PacketOf(PTC_IMS_ADDRESS_BLOCK, R"({"result":"success","params":{"users":"u1","mode":"1"}})"));
    EXPECT_EQ(Rooms.RoomEntry(QStringLiteral("r-1"))->GetValues(u"buddy_blocked"), QStringLiteral("1"));
    EXPECT_TRUE(host->State.Controls().BlockedMsg);
}

TEST_F(ChatHistory, ActionLinesShakeGiveAndSetTheVoiceBar)
{
    struct TCase
    {
        const char* Name;
        QString Attachment;
        QStringList Events;
    };
    const QString gift = QStringLiteral("gift toast 3000 giver <b>giver name</b>님께서<br><b>500골드</b>를 "
                                        "선물하셨습니다.");
    const std::vector<TCase> cases{
        {"shake", R"({"action":"0"})", {"shake"}},
        {"gift by code", R"({"code":"point_send_ok","point":"500"})", {"shake", gift, "points"}},
        {"gift by action", R"( {"action":"point_send_ok","point":500} )", {"shake", gift, "points"}},
        {"voice", R"({"code":"voice","value":"1"})", {R"(voice {"code":"voice","value":"1"})", "relayout"}},
        {"unknown", R"({"code":"other"})", {}},
        {"no object", R"(["action","0"])", {}},
        {"no JSON", "action 0", {}},
        {"empty", "  ", {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto host = OpenRoom(QStringLiteral("g-1"), Messages(1, 2));
        TMsg line = Messages(3, 3).front();
        line.Sender = QStringLiteral("giver");
        line.MessageType = QStringLiteral("55");
        line.Attachment = test.Attachment;
        Push(QStringLiteral("g-1"), line);
        EXPECT_EQ(effects(Events), test.Events);
        EXPECT_EQ(host->History.LastMessage()->cId, 3);
        host.reset();
        Rooms.GetChatHandler(QStringLiteral("g-1"))->RoomClearWipe();
    }
}

TEST_F(ChatHistory, AGiftToastShowsTheSendersNameAsText)
{
    auto host = OpenRoom(QStringLiteral("g-1"), Messages(1, 2));
    QString html;
    host->Receiver.Hooks().ShowGiftToast = [&html](const QString&, const QString& text, int) { html = text; };
    TMsg line = Messages(3, 3).front();
    line.Sender = QStringLiteral("<img src=x>");
    line.MessageType = QStringLiteral("55");
    line.Attachment = QStringLiteral(R"({"code":"point_send_ok","point":"<i>9</i>"})");
    Push(QStringLiteral("g-1"), line);
    EXPECT_EQ(html, QStringLiteral("<b>&lt;img src=x&gt; name</b>님께서<br><b>&lt;i&gt;9&lt;/i&gt;골드</b>를 "
                                   "선물하셨습니다."));
}

TEST_F(ChatHistory, LosingTheConnectionTurnsTheInputOffAndSigningInBackOnOnlyWhenItWasOn)
{
    struct TCase
    {
        const char* Name;
        bool InputBefore;
        QList<int> Events;
        QStringList Calls;
        bool InputAfter;
        int Status;
    };
    const int lost = EventDisconnected;
    const int signedIn = EventLoginResult;
    const std::vector<TCase> cases{
        {"input on", true, {lost, signedIn}, {"input off", "input on"}, true, 0},
        {"input off before", false, {lost, signedIn}, {"input off"}, false, 0},
        {"lost twice", true, {lost, lost, signedIn}, {"input off", "input on"}, true, 0},
        {"still offline", true, {lost}, {"input off"}, false, 1},
        {"sign-in alone", true, {signedIn}, {}, true, 0},
        {"lost again after signing in",
         true,
         {lost, signedIn, lost},
         {"input off", "input on", "input off"},
         false,
         1},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto host = MakeHost<TFrameHost>(TChatHost::Frame);
        InputEnabled = test.InputBefore;
        Events.clear();
        for (int event : test.Events)
            host->Receiver.OnMessage(event, QString());
        EXPECT_EQ(Events, test.Calls);
        EXPECT_EQ(InputEnabled, test.InputAfter);
        EXPECT_EQ(host->Receiver.CurrentInputStatus(), test.Status);
    }
}

TEST_F(ChatHistory, PhotoEventsRefreshOnlyTheViewsOwnPictures)
{
    struct TCase
    {
        const char* Name;
        QString RoomId;
        int Event;
        QString DataStr;
        QStringList Events;
    };
    const std::vector<TCase> cases{
        {"the stock room's picture", "STC_005930", 5, "005930", {"picture #005930"}},
        {"another stock's picture", "STC_005930", 5, "000660", {}},
        {"a stock picture in another room", "g-1", 5, "005930", {}},
        {"a gift sender's photo", "c-1", 10, "giver\tc-1", {"gift pictures"}},
        {"another member's photo", "c-1", 10, "u1\tc-1", {}},
        {"a photo without a room", "c-1", 10, "giver", {}},
        {"the channel's picture", "c-1", 14, "@c1.png", {"picture @c1.png"}},
        {"another room's picture", "c-1", 14, "@c2.png", {}},
        {"a room without a picture", "g-1", 14, "@", {}},
        {"another event", "c-1", 7, "@c1.png", {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto host = MakeHost<TFrameHost>(TChatHost::Frame);
        Open(*host, test.RoomId);
        Events.clear();
        host->Receiver.OnMessage(test.Event, test.DataStr);
        EXPECT_EQ(Events, test.Events);
    }
}

} // namespace
