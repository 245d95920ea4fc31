/*
 * Tests the notice list window in two settings. Offline, the room registry's requests are recorded
 * instead of sent, and the test plays the server by passing answers to OnPacket, so each step can
 * be checked without waiting. On the loopback server the window works with a messenger client,
 * whose packets reach the registry first and the window after it. In both, the window asks for its
 * first page on being created, takes its room id from the answer, and leaves the alarm count to
 * the registry.
 */
#include "untNoticeList.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "TestServerProcess.h"
#include "VqButton.h"
#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untListPainting.h"
#include "untMessengerClient.h"
#include "untNoticeRows.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untZOLPacket.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One request as the hook saw it, without the group code. Params are compared byte by byte, so the
// order of the JSON keys counts as well.
struct SentRequest
{
    qint32 Ptc = 0;
    QByteArray Params;
    bool operator==(const SentRequest&) const = default;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show a failed
// comparison with a readable code and body instead of raw bytes.
void PrintTo(const SentRequest& request, std::ostream* out)
{
    *out << std::hex << request.Ptc << " " << request.Params.toStdString();
}

TZOLPacket Packet(qint32 ptc, const QByteArray& body)
{
    TZOLPacket packet;
    packet.SetPTC(ptc);
    packet.SetBody(body);
    return packet;
}

// Collects the titles in the order shown. The cast is unchecked and relies on the item data of
// each top-level row being a TItemNotice, the "더보기" row included.
QStringList RowTitles(const TfmNoticeList& window)
{
    QStringList titles;
    for (int index = 0; index < window.List().topLevelItemCount(); ++index) {
        const auto* row = TVqListView::Row(window.List().topLevelItem(index));
        titles << static_cast<const TItemNotice*>(row->ItemData())->Title();
    }
    return titles;
}

// Searches by chat id and skips rows without a notice. Null is a regular result: a test uses it to
// see that a row has gone.
QTreeWidgetItem* RowOf(const TfmNoticeList& window, const QString& chatId)
{
    for (int index = 0; index < window.List().topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = window.List().topLevelItem(index);
        if (const TItemNotice* notice = NoticeOf(*item); notice && notice->KeyID() == chatId)
            return item;
    }
    return nullptr;
}

// The window over a room registry whose requests are recorded, not sent.
class NoticeListOffline : public testing::Test
{
protected:
    // The user id and the recording hook must be set before the window is created, because its
    // constructor already sends the opening requests and puts the user id into them.
    NoticeListOffline()
    {
        Rooms.SetUserID(QStringLiteral("demo01"));
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().SendCommand = [this](qint32, qint32 ptc, const QByteArray& params) {
            Sent.push_back({ptc, params});
        };
        Views.Factory.MakesViews = false;
        Window = new TfmNoticeList(Rooms, nullptr);
    }
    // Deletes the window while the registry and the fake views it was built over still exist.
    ~NoticeListOffline() override { delete Window.data(); }

    void Answer(const QByteArray& body) { Window->OnPacket(Packet(PTC_IMS_CHAT_ALARM_LIST, body)); }

    // The room a notice opens gets its store here.
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    std::vector<SentRequest> Sent;
    // Refers into Views, which is declared earlier and therefore already built at this point.
    const QStringList& Opened = Views.Factory.Made;
    // Turns null when the window is deleted, so a test may delete it early and the destructor
    // still does no harm.
    QPointer<TfmNoticeList> Window;
};

} // namespace

TEST_F(NoticeListOffline, AsksForTheFirstPageAndTheCountAndShowsTheEmptyState)
{
    // The room id is empty because it becomes known with the first answer, and the empty cId asks
    // for the page from the top.
    const std::vector<SentRequest> opening = {
        {PTC_IMS_CHAT_ALARM_LIST, R"({"userId":"demo01","roomId":"","cId":""})"},
        {PTC_IMS_CHATROOM_ALARM_COUNT, R"({"userId":"demo01"})"}};
    EXPECT_EQ(Sent, opening);
    Answer(R"({"result":"success","roomId":"##talk_demo01","count":0,"params":[]})");
    EXPECT_EQ(Window->List().topLevelItemCount(), 0);
    EXPECT_EQ(Window->RoomId(), QStringLiteral("##talk_demo01"));
    EXPECT_FALSE(Window->NoDataPanel().isHidden());
    EXPECT_EQ(Window->NoDataPanel().text(), QStringLiteral("등록된 알림이 없습니다."));
    EXPECT_FALSE(Window->ReadAllButton().isEnabled());
    SaveTestPicture(*Window, QStringLiteral("main-notice-list-empty"));
}

// Titles are bracketed once and cut at 100 characters; rows come newest first
// with "더보기" last, and "더보기" asks for the page below the smallest cId,
// which lies above 2^31.
TEST_F(NoticeListOffline, RowsTitlesOrderAndTheNextPage)
{
    const QString longTitle(150, u'가');
    // The entries are out of date order, and one cId comes as text while the others are numbers.
    // Both forms have to be read.
    Answer(
        R"({"result":"success","roomId":"##talk_demo01","count":3,"params":[)"
        R"({"cId":3000000007,"chatId":"A","title":"[공지] 점검","reg_date":"2024-05-01 09:00:00"},)"
        R"({"cId":"3000000002","chatId":"B","title":")" +
        longTitle.toUtf8() +
        R"(","reg_date":"2024-05-03 09:00:00"},)"
        R"({"cId":3000000005,"chatId":"C","title":"답글 알림\r\n둘째 줄","reg_date":"2024-05-02 09:00:00"}]})");
    // By date the order is B, C, A. B is cut from 150 characters to 100 with "..." inside the
    // bracket, C ends at its line break, and A gets no second bracket because it already starts
    // with one.
    const QStringList titles = {QStringLiteral("[") + QString(100, u'가') + QStringLiteral("...]"),
                                QStringLiteral("[답글 알림]"), QStringLiteral("[공지] 점검"),
                                QStringLiteral("더보기")};
    EXPECT_EQ(RowTitles(*Window), titles);
    EXPECT_TRUE(Window->NoDataPanel().isHidden());
    EXPECT_TRUE(Window->ReadAllButton().isEnabled());
    // The smallest cId belongs to B, the row at the top. The mark for the next page thus comes
    // from comparing the numbers, not from the last row shown.
    EXPECT_EQ(Window->LastCid(), 3000000002);

    Sent.clear();
    // Row 3 is "더보기", below the three notices. The click takes it away at once, before an answer
    // arrives.
    Window->RowClicked(Window->List().topLevelItem(3));
    EXPECT_EQ(Window->List().topLevelItemCount(), 3);
    const std::vector<SentRequest> next = {
        {PTC_IMS_CHAT_ALARM_LIST, R"({"userId":"demo01","roomId":"##talk_demo01","cId":"3000000002"})"}};
    EXPECT_EQ(Sent, next);

    // A failed page keeps what is there.
    Answer(R"({"result":"fail","reason":"db"})");
    EXPECT_EQ(Window->List().topLevelItemCount(), 3);
}

// A notification linking to a room opens it and goes from the list before the
// server answers; the answers then count the alarms down.
TEST_F(NoticeListOffline, ClickingReadsOpensTheLinkedRoomAndReadAllEmptiesTheList)
{
    // The attachment is a JSON object in the first entry and a string holding JSON in the second.
    // The first links to a room, the second has link_action 0 and opens nothing.
    Answer(
        R"({"result":"success","roomId":"##talk_demo01","count":2,"params":[)"
        R"({"cId":11,"chatId":"L","title":"채널 초대","reg_date":"2024-05-02 09:00:00",)"
        R"("attachment":{"link_action":2,"link_data":{"roomId":"r-1001"}}},)"
        R"({"cId":10,"chatId":"P","title":"답글","reg_date":"2024-05-01 09:00:00","attachment":"{\"link_action\":0}"}]})");
    Rooms.SetAlarmCount(2);
    Sent.clear();
    Window->RowClicked(RowOf(*Window, QStringLiteral("L")));
    EXPECT_EQ(Opened, QStringList{"window r-1001"});
    EXPECT_EQ(RowOf(*Window, QStringLiteral("L")), nullptr);
    const std::vector<SentRequest> read = {
        {PTC_IMS_CHAT_ALARM_READ, R"({"userId":"demo01","roomId":"##talk_demo01","chatId":"L"})"}};
    EXPECT_EQ(Sent, read);
    // The answer names the chat that was read, and the count goes from 2 to 1. The click alone had
    // removed the row but left the count to this answer.
    Window->OnPacket(Packet(PTC_IMS_CHAT_ALARM_READ, R"({"result":"success","params":{"chatId":"L"}})"));
    EXPECT_EQ(Rooms.AlarmCount(), 1);

    Window->RowClicked(RowOf(*Window, QStringLiteral("P")));
    // Still the one room from before, since this notice links to none.
    EXPECT_EQ(Opened.size(), 1);

    Sent.clear();
    Window->ReadAllButton().Click();
    // Without a chatId the request covers the whole room instead of one notice.
    const std::vector<SentRequest> readAll = {
        {PTC_IMS_CHAT_ALARM_READ, R"({"userId":"demo01","roomId":"##talk_demo01"})"}};
    EXPECT_EQ(Sent, readAll);
    // An answer without a chatId sets the count straight to 0, although the single read of "P" was
    // never answered.
    Window->OnPacket(Packet(PTC_IMS_CHAT_ALARM_READ, R"({"result":"success","params":{}})"));
    EXPECT_EQ(Window->List().topLevelItemCount(), 0);
    EXPECT_FALSE(Window->NoDataPanel().isHidden());
    EXPECT_EQ(Rooms.AlarmCount(), 0);
}

namespace {

// demo01 signed in on the loopback test server, with the packets routed to
// the room registry and the notice list as the program's dispatcher does.
class NoticeListOnServer : public testing::Test
{
protected:
    NoticeListOnServer()
    {
        Rooms.SetUserID(QStringLiteral("demo01"));
        Rooms.BindChatViews(Views.Services());
        BindMessengerHooks(Rooms.Hooks(), Messenger);
        Messenger.OnLogin = [this](int32_t result) { SignedIn = result == 1; };
        Messenger.OnEvent = [this](IZOLData* data) {
            const TZOLPacket packet = Packet(data->PTC(), QByteArray::fromStdString(data->Body()));
            // The registry takes just the packets it has codes for, and it takes them before the
            // window does, so its state is up to date when the window handles the same packet.
            if (TChatRoomHandler::PacketCodes().contains(packet.PTC()))
                Rooms.OnPacket(packet);
            // There is no window before the test shows one or between two of them. Packets
            // arriving then go to the registry alone.
            if (Window)
                Window->OnPacket(packet);
        };
    }
    // The window goes first, then the messenger is closed while the members its callbacks use are
    // still alive.
    ~NoticeListOnServer() override
    {
        delete Window.data();
        Messenger.Close();
    }

    // The CA file, the account and the address must be set before Login. The result is false if
    // the server does not start or the wait ends without a sign-in.
    bool SignIn()
    {
        if (!Server.Start())
            return false;
        Messenger.SetProperties(QStringLiteral("TLS_CA_FILE"), Server.CaFile());
        Messenger.SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
        Messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
        Messenger.SetServerAddress(QString::fromStdString(Server.ServerList()));
        Messenger.Login();
        return WaitUntil([this] { return SignedIn; });
    }

    // Counts the "더보기" row too, so a first page of 10 notices gives 11.
    int Rows() const { return Window->List().topLevelItemCount(); }
    QTreeWidgetItem* LastRow() const { return Window->List().topLevelItem(Rows() - 1); }

    DataRootGuard Root;
    TestServerProcess Server;
    bool SignedIn = false; // before the messenger that sets it
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    TMessengerClient Messenger{QStringLiteral(ZOLCORE_LIBRARY)};
    QPointer<TfmNoticeList> Window;
};

} // namespace

// The demo's 23 notifications come in pages of 10 through "더보기"; what is
// read stays read for the next window.
TEST_F(NoticeListOnServer, PagesThroughTheNotificationsAndMarksThemRead)
{
    ASSERT_TRUE(SignIn());
    QWidget mainWindow;
    mainWindow.resize(320, 640);
    Window = ShowNoticeList(Rooms, &mainWindow);
    // The list takes the height of the main window it is shown for.
    EXPECT_EQ(Window->height(), 640);
    ASSERT_TRUE(WaitUntil([this] { return Rows() == 11 && Rooms.AlarmCount() == 23; }));
    EXPECT_EQ(Window->RoomId(), QStringLiteral("##talk_demo01"));
    EXPECT_EQ(ListRowTag(*LastRow()), nrtMore);
    SaveTestPicture(*Window, QStringLiteral("main-notice-list"));

    Window->RowClicked(LastRow());
    ASSERT_TRUE(WaitUntil([this] { return Rows() == 21; }));
    Window->RowClicked(LastRow());
    // The last page brings 3 notices: 23 in total, plus the "더보기" row, which is still there
    // although nothing older is left.
    ASSERT_TRUE(WaitUntil([this] { return Rows() == 24; }));
    EXPECT_EQ(Window->LastCid(), 3000000001);
    // Past the oldest: the "더보기" row goes and nothing comes.
    Window->RowClicked(LastRow());
    EXPECT_EQ(Rows(), 23);
    // Compares neighbours across the borders of the pages. Equal dates are allowed.
    for (int index = 1; index < Rows(); ++index) {
        EXPECT_GE(NoticeOf(*Window->List().topLevelItem(index - 1))->Date(),
                  NoticeOf(*Window->List().topLevelItem(index))->Date());
    }

    Window->RowClicked(Window->List().topLevelItem(0));
    ASSERT_TRUE(WaitUntil([this] { return Rooms.AlarmCount() == 22; }));
    EXPECT_EQ(Rows(), 22);

    // The old window has to go first, because ShowNoticeList keeps a list that already exists and
    // would not ask the server again.
    delete Window.data();
    Window = ShowNoticeList(Rooms, &mainWindow);
    // With 22 notices left the first page still fills 11 rows, so it is the count that proves the
    // read one stayed read.
    ASSERT_TRUE(WaitUntil([this] { return Rows() == 11 && Rooms.AlarmCount() == 22; }));
    Window->ReadAllButton().Click();
    ASSERT_TRUE(WaitUntil([this] { return Rows() == 0 && Rooms.AlarmCount() == 0; }));
    EXPECT_FALSE(Window->ReadAllButton().isEnabled());

    delete Window.data();
    Window = ShowNoticeList(Rooms, &mainWindow);
    // A list without rows looks the same before and after the answer. The room id is filled in by
    // the answer, so waiting for it makes the check for 0 rows meaningful.
    ASSERT_TRUE(WaitUntil([this] { return !Window->RoomId().isEmpty(); }));
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Window->NoDataPanel().isHidden());
}

TEST_F(NoticeListOffline, ShowingItAgainKeepsTheOneList)
{
    QWidget mainWindow;
    // The fixture created its window directly. It is removed so that the list under test comes
    // from ShowNoticeList.
    delete Window.data();
    ShowNoticeList(Rooms, &mainWindow);
    ASSERT_NE(NoticeList(), nullptr);
    // Held here, the list is deleted by the fixture, and the pointer turns null by itself if the
    // list goes earlier.
    Window = NoticeList();
    ShowNoticeList(Rooms, &mainWindow);
    EXPECT_EQ(NoticeList(), Window.data());
}
