/*
 * Drives the message dispatcher with hand-made packets and client callbacks and checks who is
 * told, in which order, and what lands in the program-wide data. The watchers append short strings
 * to the fixture's one journal, so comparing that vector checks presence and order together.
 * Dispatch runs the case for the packet's code and then, unless the case ends it, the receivers;
 * hooks set by a test stand in for the main window. The last test signs in to a loopback server
 * through the real library and waits for its answers.
 */
#include "untMainHandler.h"
#include "ChatRoomFakes.h"
#include "EventWait.h"
#include "TestServerProcess.h"
#include "ZOLPacketCodes.h"
#include "untProperties.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untZOLForm.h"
#include "untZOLFrame.h"
#include "untZOLPacket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using TJournal = std::vector<QString>;

// Tests create it with new and keep no pointer: it receives packets without further registration,
// and CloseAllForm in the fixture's destructor disposes of it.
class TWatchWindow : public TZOLForm
{
public:
    explicit TWatchWindow(TJournal& journal) : FJournal(journal) {}
    void OnPacket(const TZOLPacket& packet) override
    {
        // The code is written in hexadecimal without padding, so expected strings must use the
        // same form, such as "window 0x40042".
        FJournal.push_back(QStringLiteral("window 0x%1").arg(packet.PTC(), 0, 16));
    }
    void OnMessage(int event, const QString& text, const QString&, QObject*) override
    {
        // An event without text would leave a space after its number; trimming makes it "event
        // 12", while one with text reads "event 1 3".
        FJournal.push_back(QStringLiteral("event %1 %2").arg(event).arg(text).trimmed());
    }

private:
    TJournal& FJournal;
};

class TWatchFrame : public TZOLFrame
{
public:
    explicit TWatchFrame(TJournal& journal) : FJournal(journal) {}
    void OnPacket(const TZOLPacket&) override { FJournal.push_back(QStringLiteral("frame")); }

private:
    TJournal& FJournal;
};

// Overrides the broadcast entry and not OnPacket, so its line in the journal shows that the packet
// came by the broadcast path.
class TWatchChatView : public TFakeChatFrame
{
public:
    explicit TWatchChatView(TJournal& journal) : FJournal(journal) {}
    void OnBroadcastPacket(const TZOLPacket&) override { FJournal.push_back(QStringLiteral("chat view")); }

private:
    TJournal& FJournal;
};

class TWatchNote : public TRecvNoteWindowBase
{
public:
    explicit TWatchNote(TJournal& journal) : FJournal(journal) {}
    void OnPacket(const TZOLPacket&) override { FJournal.push_back(QStringLiteral("note window")); }

private:
    TJournal& FJournal;
};

TZOLPacket packetOf(qint32 ptc, const char* body)
{
    TZOLPacket packet;
    // The group is the code with its low 16 bits cleared: 0x150005 gives 0x150000. Group and code
    // thus agree in every packet built here.
    packet.SetPTG(ptc & ~0xFFFF);
    packet.SetPTC(ptc);
    packet.SetBody(QByteArray(body));
    return packet;
}

class MainHandlerDispatch : public testing::Test
{
protected:
    MainHandlerDispatch() : Handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))) {}
    // Runs before the members are destroyed: the windows hold a reference to Journal, so they have
    // to be closed while it still exists.
    ~MainHandlerDispatch() override { ZOLFormList().CloseAllForm(); }

    TJournal Journal;
    // Declared after Journal and therefore destroyed before it, since handlers installed by a test
    // may write to the journal.
    TMainHandler Handler;
};

} // namespace

// The frame is created before the chat view but expected after it, so the journal shows the
// dispatcher's own order and not the order of creation.
TEST_F(MainHandlerDispatch, HandsThePacketToWindowsNotesChatViewsFramesAndTheNotesHandlerInOrder)
{
    new TWatchWindow(Journal);
    TWatchNote note(Journal);
    TWatchFrame frame(Journal);
    TWatchChatView chatView(Journal);
    Handler.SetNotesHandler(
        [this](const TZOLPacket&) { Journal.push_back(QStringLiteral("notes handler")); });

    Handler.Dispatch(packetOf(PTC_IMS_JJOGJI_RECV_MSG, "{}"));
    EXPECT_EQ(Journal, (TJournal{QStringLiteral("window 0x150005"), QStringLiteral("note window"),
                                 QStringLiteral("chat view"), QStringLiteral("frame"),
                                 QStringLiteral("notes handler")}));
    // Cleared so that back() speaks of the second packet alone: with "frame" last, no notes
    // handler entry can have followed it.
    Journal.clear();
    Handler.Dispatch(packetOf(PTC_IMS_CHAT_RECV_MSG, "{}")); // another group: no notes handler
    EXPECT_EQ(Journal.back(), QStringLiteral("frame"));
}

// A case that returns End keeps the packet from the window, so the journal stays empty. A case
// that throws counts as not having ended the dispatch: the exception does not leave Dispatch, and
// the window still gets 0x40042.
TEST_F(MainHandlerDispatch, ACaseMayEndTheDispatchAndAFailingCaseDoesNot)
{
    new TWatchWindow(Journal);
    Handler.SetCase(PTC_IMS_USER_WITHDRAW, [](const TZOLPacket&) { return TDispatchFlow::End; });
    Handler.SetCase(PTC_IMS_CHATROOM_TIMELINE_LIST,
                    [](const TZOLPacket&) -> TDispatchFlow { throw std::runtime_error("case failed"); });
    Handler.Dispatch(packetOf(PTC_IMS_USER_WITHDRAW, R"({"result":"success"})"));
    EXPECT_TRUE(Journal.empty());
    Handler.Dispatch(packetOf(PTC_IMS_CHATROOM_TIMELINE_LIST, "{}"));
    EXPECT_EQ(Journal, TJournal{QStringLiteral("window 0x40042")});
}

TEST_F(MainHandlerDispatch, LoginAnswerFillsTheProgramWideDataBeforeTheWindowsSeeIt)
{
    new TWatchWindow(Journal);
    // The answer's body carries no user id, so the UserId expected in the token has to come from
    // this property, set before the dispatch.
    Handler.Messenger().SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
    Handler.Dispatch(packetOf(PTC_IMS_LOGIN_LOGIN,
                              R"({"result":"success","coach_mark":{"chat":"1"},)"
                              R"("params":{"sessionData":"s-1","userIdKey":"k-1","atk":"A","rtk":"R"}})"));
    const TDispatchData& data = DispatchData();
    EXPECT_EQ(data.SessionData, QStringLiteral("s-1"));
    EXPECT_EQ(data.UserIdKey, QStringLiteral("k-1"));
    EXPECT_EQ(data.LoginInfo.Values(u"rtk"), QStringLiteral("R"));
    EXPECT_EQ(data.CoachMarkList.Values(u"chat"), QStringLiteral("1"));
    EXPECT_EQ(data.UserToken.UserId, QStringLiteral("demo01"));
    EXPECT_EQ(data.UserToken.Atk, QStringLiteral("A"));
    // The windows are told of event 12 first and get the login packet itself after it.
    EXPECT_EQ(Journal, (TJournal{QStringLiteral("event 12"), QStringLiteral("window 0x10001")}));

    // A kick-off signs out once, with the toast; nothing of the user is kept.
    int logouts = 0;
    QString toast;
    Handler.MainWindowHooks().MessengerLogout = [&](bool resetData, bool resetMsg) {
        // Adds one only for resetData false together with resetMsg true; a call with other flags
        // leaves the count alone.
        logouts += !resetData && resetMsg;
    };
    Handler.MainWindowHooks().ShowKickOffToast = [&](const QString& text, int) { toast = text; };
    // An ordinary sign-out must not reach the hook with those flags. Only the kick-off does,
    // taking the count from 0 to 1.
    Handler.Messenger().OnLogout(LogoutSuccess);
    EXPECT_EQ(logouts, 0);
    Handler.Messenger().OnLogout(LogoutKickOff);
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(toast, QStringLiteral("다른 PC에서 로그인하였습니다."));
    EXPECT_TRUE(DispatchData().UserToken.Atk.isEmpty());
    EXPECT_TRUE(DispatchData().LoginInfo.IsEmpty());
}

TEST_F(MainHandlerDispatch, LoginResultsReachEveryWindowAsEventOne)
{
    new TWatchWindow(Journal);
    new TWatchWindow(Journal);
    // The result travels as the event's text, here "3" for the wrong password. Two windows give
    // two equal entries, one each.
    Handler.Messenger().OnLoginError(LoginWrongPassword);
    EXPECT_EQ(Journal, (TJournal{QStringLiteral("event 1 3"), QStringLiteral("event 1 3")}));
}

// Sends three list answers in turn and reads each back from the program-wide data. Entries are
// found by a field of their own: mmId for experts, bId for group users, link_tag for links.
TEST_F(MainHandlerDispatch, ListsOfTheAddressListLinksAndKeywords)
{
    Handler.Dispatch(packetOf(PTC_IMS_ADDRESS_LIST,
                              R"({"myXprtLstCnt":0,"xprtLstCnt":1,"xprtLst":[{"mmId":"x1","name":"고수"}],)"
                              R"("grpUsrsCnt":1,"grpUsrs":[{"bId":"b7","gId":"g1"}]})"));
    EXPECT_EQ(DispatchData().MyExpertList.Count(), 0);
    EXPECT_EQ(DispatchData().ExpertList.GetValues(QStringLiteral("x1"), u"name"), QStringLiteral("고수"));
    EXPECT_EQ(DispatchData().GroupUserList.GetValues(QStringLiteral("b7"), u"gId"), QStringLiteral("g1"));

    Handler.Dispatch(packetOf(PTC_IMS_LINK_LIST,
                              R"({"result":"success","count":3,"params":[)"
                              R"({"link_type":"0","link_tag":"home","link_action":"https://qirra.example/"},)"
                              R"({"link_type":"1","link_tag":"stock","link_action":"stock_main"},)"
                              R"({"link_type":"2","link_tag":"other","link_action":"x"}]})"));
    // Three links come in and two stay. The action of the type 1 link is stored as its url with
    // "scr:" in front, so stock_main becomes scr:stock_main.
    const TVqStringList& links = DispatchData().ChatLinkList;
    EXPECT_EQ(links.Count(), 2);
    EXPECT_EQ(links.GetValues(QStringLiteral("stock"), u"url"), QStringLiteral("scr:stock_main"));

    // The raw string leaves \t and \" to the JSON parser, which turns them into tabs and quotes.
    // Tabs and spaces both separate keywords, but quotes hold "LG 전자" together, so three
    // tab-separated parts become four keywords.
    Handler.Dispatch(
        packetOf(PTC_IMS_USER_KEYWORD_LIST,
                 R"({"result":"success","params":{"keywords":"삼성\t\"LG 전자\"\t코인 급등"}})"));
    EXPECT_EQ(DispatchData().KeywordList, (QStringList{QStringLiteral("삼성"), QStringLiteral("LG 전자"),
                                                       QStringLiteral("코인"), QStringLiteral("급등")}));
}

// Success and the reason chat_leader both end the dispatch, so the window sees neither answer. An
// unknown reason is passed on, which is why exactly one entry appears.
TEST_F(MainHandlerDispatch, WithdrawalAnswersTheServerExplainsEndTheDispatch)
{
    new TWatchWindow(Journal);
    int logoutTimers = 0;
    Handler.MainWindowHooks().StartWithdrawalLogoutTimer = [&] { ++logoutTimers; };
    Handler.Dispatch(packetOf(PTC_IMS_USER_WITHDRAW, R"({"result":"success"})"));
    Handler.Dispatch(packetOf(PTC_IMS_USER_WITHDRAW, R"({"result":"error","reason":"chat_leader"})"));
    EXPECT_TRUE(Journal.empty());
    Handler.Dispatch(packetOf(PTC_IMS_USER_WITHDRAW, R"({"result":"error","reason":"unknown"})"));
    EXPECT_EQ(Journal, TJournal{QStringLiteral("window 0x30007")});
    // A toast may still be on screen from the answers above; it is closed so that it does not
    // outlive the test.
    Toast::CloseToast();
}

TEST_F(MainHandlerDispatch, ChannelListOfTheCurrentTypeGoesToTheChannelView)
{
    new TWatchWindow(Journal);
    QList<QByteArray> lists;
    Handler.MainWindowHooks().CurrentChannelType = [] { return QStringLiteral("ALL"); };
    Handler.MainWindowHooks().FileDownloadAddress = [] {
        return QStringLiteral("https://file.qirra.example/dn");
    };
    Handler.MainWindowHooks().PushChannelList = [&](const QByteArray& json) { lists << json; };
    // The type STO differs from the current type ALL, so this answer goes nowhere: neither the
    // window nor the channel view hears of it.
    const char* other = R"({"result":"success","chnl_type":"STO","count":1,"params":[{"room_type":"2"}]})";
    Handler.Dispatch(packetOf(PTC_IMS_CHATROOM_CHANNEL_LIST, other));
    EXPECT_TRUE(Journal.empty());
    EXPECT_TRUE(lists.isEmpty());

    // Of the two rooms sent, only the one with room_type 2 ends up in the list. The ids and the
    // image name contain a space and an ampersand on purpose, to show the encoding in the
    // addresses below.
    Handler.Dispatch(
        packetOf(PTC_IMS_CHATROOM_CHANNEL_LIST,
                 R"({"result":"success","chnl_type":"ALL","count":2,"pagingNo":"1","params":[)"
                 R"({"room_type":"2","roomId":"r 1","room_name":"O'Neil 주식\\n","ownerId":"u&1",)"
                 R"("room_profile_image":"a b.png","entered":"1"},{"room_type":"1","roomId":"r2"}]})"));
    EXPECT_EQ(Journal, TJournal{QStringLiteral("window 0x40041")});
    // Asserted, not just expected, because at(0) below needs an element.
    ASSERT_EQ(lists.size(), 1);
    const auto reader = ParseJsonText(lists.at(0));
    ASSERT_TRUE(reader->HasTree());
    EXPECT_EQ(reader->GetString("mode"), QStringLiteral("chnl_list"));
    EXPECT_EQ(reader->GetString("page_no"), QStringLiteral("1"));
    const TJsonValue* list = JsonFindMember(*reader->JSON(), "list");
    ASSERT_TRUE(list && list->IsArray());
    ASSERT_EQ(list->Size(), 1u);
    const TJsonValue& room = (*list)[0];
    // The text arrives as it was sent: no script escaping of apostrophes or backslashes.
    EXPECT_EQ(JsonObjectValue(&room, "room_name"), QStringLiteral("O'Neil 주식\\n"));
    // The image name gets the prefix thumb_ and its space becomes %20.
    EXPECT_EQ(JsonObjectValue(&room, "r_profile"),
              QStringLiteral("https://file.qirra.example/dn?type=7&serverfile=thumb_a%20b.png"));
    // The ampersand in u&1 has to become %26; left as it is, it would end the userid parameter
    // early.
    EXPECT_EQ(JsonObjectValue(&room, "u_profile"),
              QStringLiteral("https://file.qirra.example/dn?type=12&userid=u%261&roomid=r%201"));
    // The room came without a field for unread messages, and the view is given "off" in its place.
    EXPECT_EQ(JsonObjectValue(&room, "unread"), QStringLiteral("off"));
    EXPECT_EQ(JsonObjectValue(&room, "subsc"), QString());
}

// The hooks capture locals of this test by reference while Handler belongs to the fixture and
// outlives them, so nothing may be dispatched once the body has returned.
TEST_F(MainHandlerDispatch, PushesAdvertisementsAndNoteBlocks)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("QIRRA_HOME");
    // The settings written below belong in a temporary folder; the old value is put back as soon
    // as the push checks are done.
    qputenv("QIRRA_HOME", home.path().toUtf8());
    std::optional<TPushPopup> popup;
    int sounds = 0;
    Handler.MainWindowHooks().ShowPushPopup = [&](const TPushPopup& shown) { popup = shown; };
    Handler.MainWindowHooks().PlayNotifySound = [&](int) { ++sounds; };
    Properties().SetUserID(QStringLiteral("demo01"));
    Properties().WriteInt(Settings::AlarmPopupMode.Key, 2); // bit 1 off: no sound
    Handler.Dispatch(
        packetOf(PTC_IMS_PUSH_RECV_MESSAGE, R"({"title":"공지","message":"점검","senderId":"admin"})"));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Title, QStringLiteral("공지"));
    EXPECT_EQ(sounds, 0);
    // Mode 2 showed the popup in silence. Mode 3 adds the lowest bit, and the same kind of push
    // now plays one sound.
    Properties().WriteInt(Settings::AlarmPopupMode.Key, 3);
    Handler.Dispatch(packetOf(PTC_IMS_PUSH_RECV_MESSAGE, R"({"title":"공지"})"));
    EXPECT_EQ(sounds, 1);
    Properties().SetUserID(QString());
    qputenv("QIRRA_HOME", oldHome);

    Handler.Dispatch(packetOf(PTC_IMS_ADVERTISE_LIST,
                              R"({"result":"success","count":3,"params":[)"
                              R"({"advrts_code":"a1","expsr_set":"2"},)"
                              R"({"advrts_code":"a2","link_url":"https://qirra.example"},)"
                              R"({"advrts_code":"a3","expsr_set":"3"}]})"));
    // Of three advertisements, a1 with expsr_set 2 is left out. The one with 3 stays, and so does
    // a2, which has no such field at all.
    const TVqStringList& ads = DispatchData().AdvrtsList;
    EXPECT_EQ(ads.Count(), 2);
    EXPECT_EQ(ads.GetItem(QStringLiteral("a1")), nullptr);
    EXPECT_EQ(ads.GetValues(QStringLiteral("a2"), u"link_url"), QStringLiteral("https://qirra.example"));

    std::vector<std::pair<QString, bool>> blocks;
    Handler.MainWindowHooks().BlockNotesOf = [&](const QString& users, bool blocked) {
        blocks.emplace_back(users, blocked);
    };
    // Mode "1" reaches the hook as blocked = true, through a single call.
    Handler.Dispatch(
        packetOf(PTC_IMS_JJOGJI_BLOCK, R"({"result":"success","params":{"users":"demo02","mode":"1"}})"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks.front().second);
}

// The real library against the loopback server: the answers after sign-in
// reach a registered window through the dispatcher.
TEST_F(MainHandlerDispatch, SignsInToTheTestServerAndDeliversTheAnswers)
{
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    new TWatchWindow(Journal);
    TMessengerClient& messenger = Handler.Messenger();
    // Before sign-in the core has no session to take a request: it is refused, not lost in silence.
    EXPECT_FALSE(messenger.SendCommand(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_LIST, R"({"userId":"demo01"})"));
    messenger.SetProperties(QStringLiteral("TLS_CA_FILE"), server.CaFile());
    messenger.SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
    messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
    messenger.SetServerAddress(QString::fromStdString(server.ServerList()));
    // The answers come later, so the test waits for the user id in the program-wide data before it
    // sends the same command that was refused above.
    messenger.Login();
    ASSERT_TRUE(WaitUntil([&] { return DispatchData().UserToken.UserId == u"demo01"; }));
    EXPECT_TRUE(messenger.SendCommand(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_LIST, R"({"userId":"demo01"})"));
    // 0x20001 is the answer to the address list request; finding it in the journal shows the whole
    // way from the server to a window.
    ASSERT_TRUE(WaitUntil([&] {
        return std::find(Journal.begin(), Journal.end(), QStringLiteral("window 0x20001")) != Journal.end();
    }));
    // Gives the place of an entry's first occurrence, so the comparisons below are about first
    // arrivals: login result, then event 12, then the login packet.
    const auto at = [&](const QString& entry) { return std::find(Journal.begin(), Journal.end(), entry); };
    EXPECT_LT(at(QStringLiteral("event 1 1")), at(QStringLiteral("event 12")));
    EXPECT_LT(at(QStringLiteral("event 12")), at(QStringLiteral("window 0x10001")));
    // The messenger belongs to the fixture and outlives the local server, so the session is closed
    // while the server is still running.
    messenger.Close();
}
