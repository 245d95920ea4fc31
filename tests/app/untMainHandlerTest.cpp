#include "EventWait.h"
#include "TestServerProcess.h"
#include "ZOLPacketCodes.h"
#include "untMainHandler.h"
#include "untVqJSON.h"
#include "untZOLForm.h"
#include "untZOLFrame.h"
#include "untZOLPacket.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using TJournal = std::vector<QString>;

class TWatchWindow : public TZOLForm
{
public:
    explicit TWatchWindow(TJournal& journal) : FJournal(journal) {}
    void OnPacket(const TZOLPacket& packet) override
    {
        FJournal.push_back(QStringLiteral("window 0x%1").arg(packet.PTC(), 0, 16));
    }
    void OnMessage(int event, const QString& text, const QString&, QObject*) override
    {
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
    packet.SetPTG(ptc & ~0xFFFF);
    packet.SetPTC(ptc);
    packet.SetBody(QByteArray(body));
    return packet;
}

class MainHandler : public testing::Test
{
protected:
    MainHandler() : Handler(std::make_unique<TMessenger>(QStringLiteral(ZOLCORE_LIBRARY))) {}
    ~MainHandler() override { ZOLFormList().CloseAllForm(); }

    TJournal Journal;
    TMainHandler Handler;
};

} // namespace

TEST_F(MainHandler, HandsThePacketToWindowsNotesChatViewsFramesAndTheNotesHandlerInOrder)
{
    new TWatchWindow(Journal);
    TWatchNote note(Journal);
    TWatchFrame frame(Journal);
    Handler.SetChatFrameBroadcast([this](const TZOLPacket&) { Journal.push_back(QStringLiteral("chat view")); });
    Handler.SetNotesHandler([this](const TZOLPacket&) { Journal.push_back(QStringLiteral("notes handler")); });

    Handler.Dispatch(packetOf(PTC_IMS_JJOGJI_RECV_MSG, "{}"));
    EXPECT_EQ(Journal, (TJournal{QStringLiteral("window 0x150005"), QStringLiteral("note window"),
                                 QStringLiteral("chat view"), QStringLiteral("frame"),
                                 QStringLiteral("notes handler")}));
    Journal.clear();
    Handler.Dispatch(packetOf(PTC_IMS_CHAT_RECV_MSG, "{}")); // another group: no notes handler
    EXPECT_EQ(Journal.back(), QStringLiteral("frame"));
}

TEST_F(MainHandler, ACaseMayEndTheDispatchAndAFailingCaseDoesNot)
{
    new TWatchWindow(Journal);
    Handler.SetCase(PTC_IMS_USER_WITHDRAW, [](const TZOLPacket&) { return TDispatchFlow::End; });
    Handler.SetCase(PTC_IMS_CHATROOM_TIMELINE_LIST, [](const TZOLPacket&) -> TDispatchFlow { throw std::runtime_error("case failed"); });
    Handler.Dispatch(packetOf(PTC_IMS_USER_WITHDRAW, R"({"result":"success"})"));
    EXPECT_TRUE(Journal.empty());
    Handler.Dispatch(packetOf(PTC_IMS_CHATROOM_TIMELINE_LIST, "{}"));
    EXPECT_EQ(Journal, TJournal{QStringLiteral("window 0x40042")});
}

TEST_F(MainHandler, LoginAnswerFillsTheProgramWideDataBeforeTheWindowsSeeIt)
{
    new TWatchWindow(Journal);
    Handler.Messenger().SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
    Handler.Dispatch(packetOf(PTC_IMS_LOGIN_LOGIN, R"({"result":"success","coach_mark":{"chat":"1"},)"
                                       R"("params":{"sessionData":"s-1","userIdKey":"k-1","atk":"A","rtk":"R"}})"));
    const TDispatchData& data = DispatchData();
    EXPECT_EQ(data.SessionData, QStringLiteral("s-1"));
    EXPECT_EQ(data.UserIdKey, QStringLiteral("k-1"));
    EXPECT_EQ(data.LoginInfo.Values(u"rtk"), QStringLiteral("R"));
    EXPECT_EQ(data.CoachMarkList.Values(u"chat"), QStringLiteral("1"));
    EXPECT_EQ(data.UserToken.UserId, QStringLiteral("demo01"));
    EXPECT_EQ(data.UserToken.Atk, QStringLiteral("A"));
    EXPECT_EQ(Journal, (TJournal{QStringLiteral("event 12"), QStringLiteral("window 0x10001")}));

    // A kick-off signs out once, with the toast; nothing of the user is kept.
    int logouts = 0;
    QString toast;
    Handler.MainWindowHooks().MessengerLogout = [&](bool resetData, bool resetMsg) {
        logouts += !resetData && resetMsg;
    };
    Handler.MainWindowHooks().ShowKickOffToast = [&](const QString& text, int) { toast = text; };
    Handler.Messenger().OnLogout(LogoutSuccess);
    EXPECT_EQ(logouts, 0);
    Handler.Messenger().OnLogout(LogoutKickOff);
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(toast, QStringLiteral("다른 PC에서 로그인하였습니다."));
    EXPECT_TRUE(DispatchData().UserToken.Atk.isEmpty());
    EXPECT_TRUE(DispatchData().LoginInfo.IsEmpty());
}

TEST_F(MainHandler, LoginResultsReachEveryWindowAsEventOne)
{
    new TWatchWindow(Journal);
    new TWatchWindow(Journal);
    Handler.Messenger().OnLoginError(LoginWrongPassword);
    EXPECT_EQ(Journal, (TJournal{QStringLiteral("event 1 3"), QStringLiteral("event 1 3")}));
}

TEST_F(MainHandler, ListsOfTheAddressListLinksAndKeywords)
{
    Handler.Dispatch(packetOf(PTC_IMS_ADDRESS_LIST, R"({"myXprtLstCnt":0,"xprtLstCnt":1,"xprtLst":[{"mmId":"x1","name":"고수"}],)"
                                       R"("grpUsrsCnt":1,"grpUsrs":[{"bId":"b7","gId":"g1"}]})"));
    EXPECT_EQ(DispatchData().MyExpertList.Count(), 0);
    EXPECT_EQ(DispatchData().ExpertList.GetValues(QStringLiteral("x1"), u"name"), QStringLiteral("고수"));
    EXPECT_EQ(DispatchData().GroupUserList.GetValues(QStringLiteral("b7"), u"gId"), QStringLiteral("g1"));

    Handler.Dispatch(packetOf(PTC_IMS_LINK_LIST, R"({"result":"success","count":3,"params":[)"
                                        R"({"link_type":"0","link_tag":"home","link_action":"https://qirra.example/"},)"
                                        R"({"link_type":"1","link_tag":"stock","link_action":"stock_main"},)"
                                        R"({"link_type":"2","link_tag":"other","link_action":"x"}]})"));
    const TVqStringList& links = DispatchData().ChatLinkList;
    EXPECT_EQ(links.Count(), 2);
    EXPECT_EQ(links.GetValues(QStringLiteral("stock"), u"url"), QStringLiteral("scr:stock_main"));

    Handler.Dispatch(packetOf(PTC_IMS_USER_KEYWORD_LIST, R"({"result":"success","params":{"keywords":"삼성\t\"LG 전자\"\t코인 급등"}})"));
    EXPECT_EQ(DispatchData().KeywordList, (QStringList{QStringLiteral("삼성"), QStringLiteral("LG 전자"),
                                                        QStringLiteral("코인"), QStringLiteral("급등")}));
}

// The real library against the loopback server: the answers after sign-in
// reach a registered window through the dispatcher.
TEST_F(MainHandler, SignsInToTheTestServerAndDeliversTheAnswers)
{
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    new TWatchWindow(Journal);
    TMessenger& messenger = Handler.Messenger();
    messenger.SetProperties(QStringLiteral("TLS_CA_FILE"), server.CaFile());
    messenger.SetProperties(QStringLiteral("LOGIN_USERID"), QStringLiteral("demo01"));
    messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("demo1234!"));
    messenger.SetServerAddress(QString::fromStdString(server.ServerList()));
    messenger.Login();
    ASSERT_TRUE(WaitUntil([&] { return DispatchData().UserToken.UserId == u"demo01"; }));
    messenger.SendCommand(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_LIST, R"({"userId":"demo01"})");
    ASSERT_TRUE(WaitUntil([&] {
        return std::find(Journal.begin(), Journal.end(), QStringLiteral("window 0x20001")) != Journal.end();
    }));
    const auto at = [&](const QString& entry) { return std::find(Journal.begin(), Journal.end(), entry); };
    EXPECT_LT(at(QStringLiteral("event 1 1")), at(QStringLiteral("event 12")));
    EXPECT_LT(at(QStringLiteral("event 12")), at(QStringLiteral("window 0x10001")));
    messenger.Close();
}
