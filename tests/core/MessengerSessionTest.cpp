/*
 * Runs a real TMessenger against two scripted TLS servers on loopback: an address service that
 * hands over the messaging server's port, and the messaging server that answers the login. The
 * fixture wires these up with shortened times, and a recording sink turns the messenger's
 * callbacks into a list of strings. A test acts on the messenger or a server, runs the event loop
 * with WaitUntil until an expected event or packet shows up, then compares the order of events,
 * the packets received and sometimes the log. Events pile up across logins, so a test that signs
 * in repeatedly clears them first or counts occurrences.
 */
#include "LogFolder.h"
#include "ScriptedImspServer.h"
#include "untMessenger.h"

#include <QFile>
#include <QSslError>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {

// Result codes become part of the recorded string, so one comparison of Events checks both the
// order of the callbacks and their codes.
class RecordingSink : public IMessengerEvents
{
public:
    void OnTest() override { Record("Test"); }
    void OnStartLogin() override { Record("StartLogin"); }
    // The event is recorded before the hook runs, so a hook sees its own login in Events. The hook
    // runs inside the messenger's callback, which lets a test send requests at exactly that
    // moment.
    void OnLogin(int32_t result) override
    {
        Record("Login:" + std::to_string(result));
        if (AtLogin)
            AtLogin();
    }
    void OnLogout(int32_t result) override { Record("Logout:" + std::to_string(result)); }
    void OnError(int32_t reason, const std::string& message) override
    {
        Record("Error");
        Errors.emplace_back(reason, message);
    }
    void OnDisconnect() override
    {
        Record("Disconnect");
        if (AtDisconnect)
            AtDisconnect();
    }
    void OnPing() override { Record("Ping"); }
    // Packet codes go to a list of their own. In Events they would break the exact comparisons,
    // since the server's greeting and answers are frames too.
    void OnEvent(IZOLData* data) override { PacketCodes.push_back(data->PTC()); }
    void OnLoginError(int32_t result) override { Record("LoginError:" + std::to_string(result)); }

    // Compares whole strings: "Login:1" does not match "LoginError:1" or "Login:10".
    int Count(const std::string& event) const
    {
        return static_cast<int>(std::count(Events.begin(), Events.end(), event));
    }
    bool Saw(const std::string& event) const { return Count(event) > 0; }

    std::vector<std::string> Events;
    std::vector<std::pair<int32_t, std::string>> Errors;
    std::vector<int32_t> PacketCodes;
    std::function<void()> AtLogin;
    std::function<void()> AtDisconnect;

private:
    void Record(const std::string& event) { Events.push_back(event); }
};

QByteArray loginAnswer(const char* result)
{
    if (QByteArray(result) != "success")
        return QByteArray("{\"result\":\"") + result + "\"}";
    // version_pc appears twice, 151 and then 152, to show which entry wins, and user_type is the
    // string "2" although MyInfo gives it as a number.
    return QByteArray(
        R"({"result":"success","params":{"userId":"demo01","userName":"김투자","profile_image":"p.jpg",)"
        R"("profile_subject":"가즈아","email":"demo@qirra.example","user_type":"2","username":"김투자"},)"
        R"("config":[{"cname":"version_pc","cvalue":"151"},{"cname":"show_ADS","cvalue":"1"},)"
        R"({"cname":"version_pc","cvalue":"152"}]})");
}

// The three ways a host sends a request, each given the request's "params" object
// and producing the same frame.
using TRequestSender = ZOLResult (*)(IMessenger& messenger, const std::string& params);
const std::pair<const char*, TRequestSender> RequestSenders[] = {
    {"SendCommand",
     [](IMessenger& messenger, const std::string& params) {
         return messenger.Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, params);
     }},
    {"SendCommandJson",
     [](IMessenger& messenger, const std::string& params) {
         // This call takes the complete body, so the wrapper is added here: "{}" becomes
         // {"params":{}}. The other two senders pass the bare params object.
         return messenger.Command()->SendCommandJson(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                                     "{\"params\":" + params + "}");
     }},
    {"WritePacket",
     [](IMessenger& messenger, const std::string& params) {
         return messenger.WritePacket(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, params);
     }},
};

// Returns a loopback port that refuses connections: the socket is bound but never listens. It is
// left open on purpose, because a held port cannot be handed out again, so repeated calls give
// different ports.
quint16 closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which asks the kernel for a free one; getsockname
    // then reads back which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no port to hold");
    return ntohs(address.sin_port);
}

// An address service and a messaging server with a trusted certificate, and a
// messenger pointed at them with every interval scaled down to milliseconds.
class MessengerSession : public testing::Test
{
protected:
    MessengerSession()
        : authority(MakeCertificateAuthority("Qirra Test CA")),
          certificate(MakeServerCertificate(authority, {"127.0.0.1", "localhost"})),
          addressService(certificate, "VqS"), messaging(certificate, "IMS")
    {
        // The messenger gets the authority as a file path, so the file must be written and closed
        // before a login starts. The temporary directory keeps it until the fixture is destroyed.
        QFile ca(dir.path() + "/ca.pem");
        ca.open(QIODevice::WriteOnly);
        ca.write(authority.Certificate);
        ca.close();
        // handOverDelay is read when a request arrives, not when the reply is set, so a test can
        // slow down a later hand-over after a quick first login.
        addressService.SetReply([this](ScriptedImspServer& server, int connection, const TZOLPacket& packet) {
            if (packet.PTC() == PTC_VQS_USER_ADDRESS)
                server.SendAfter(handOverDelay, connection, PTG_VqS_USER, PTC_VQS_USER_ADDRESS,
                                 HandOverBody(messaging.Port()));
        });
        // Only the login is answered. Pings and other requests get no reply, which the ping tests
        // rely on to make the server look silent. loginResult is likewise read for each login.
        messaging.SetReply([this](ScriptedImspServer& server, int connection, const TZOLPacket& packet) {
            if (packet.PTC() == PTC_IMS_LOGIN_LOGIN)
                server.Send(connection, PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN, loginAnswer(loginResult));
        });
        // A "second" lasts 50 ms from here on, so the LOGIN_CHECK_TIME of 40 below comes to 40 x
        // 50 = 2000 ms.
        messenger->SetSecondLength(50);
        messenger->SetRetryDelay(20);
        messenger->Advise(&sink);
        set("TLS_CA_FILE", (dir.path() + "/ca.pem").toStdString());
        // Two seconds to sign in: long enough for a TLS handshake under the sanitizers.
        set("LOGIN_CHECK_TIME", "40");
        set("LOGIN_USERID", "demo01");
        set("LOGIN_PASSWORD", "demo1234!");
        set("LOGIN_DEVICE_TYPE", "pc");
        messenger->SetServerAddress("127.0.0.1:" + std::to_string(addressService.Port()) + ":ssl");
    }
    // Closes the messenger while the sink and both servers still exist, since members are
    // destroyed only after this body.
    ~MessengerSession() override { messenger->Close(); }

    void set(const std::string& name, const std::string& value) { messenger->SetProperties(name, value); }
    // Succeeds as soon as Events holds "Login:1". An entry left from an earlier login would
    // satisfy it at once, so clear Events before signing in again.
    bool signIn()
    {
        messenger->Login();
        return WaitUntil([this] { return sink.Saw("Login:1"); });
    }

    // Declaration order matters: members are destroyed in reverse, so the messenger reference goes
    // before the sink it was given and before the servers it talks to.
    QTemporaryDir dir;
    TPemPair authority;
    TPemPair certificate;
    ScriptedImspServer addressService;
    ScriptedImspServer messaging;
    const char* loginResult = "success";
    std::chrono::milliseconds handOverDelay{0};
    RecordingSink sink;
    ZOLPtr<TMessenger> messenger = MakeZOL<TMessenger>();
};

} // namespace

// Follows one login from end to end: a single request to the address service, a single login
// packet to the messaging server, then the state the messenger built from the answer.
TEST_F(MessengerSession, SignsInThroughTheAddressService)
{
    ASSERT_TRUE(signIn());
    EXPECT_EQ(sink.Events, std::vector<std::string>({"StartLogin", "Login:1"}));
    ASSERT_EQ(addressService.Packets().size(), 1u);
    EXPECT_EQ(addressService.Packets()[0].Body, R"({"params":{"device":"pc"}})");
    const auto logins = messaging.PacketsWith(PTC_IMS_LOGIN_LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    // The full body is compared, so a field that was not set must still be sent as an empty
    // string, and the order of fields counts.
    EXPECT_EQ(logins[0].Body, R"({"params":{"userId":"demo01","userPassword":"demo1234!","deviceType":"pc",)"
                              R"("deviceToken":"","tel":"","userName":"","pometUserType":"","riskType":"",)"
                              R"("branchName":"","login_ver":"","agree":"","atk":""}})");
    const MessengerMyInfo me = messenger->MyInfo();
    EXPECT_EQ(me.UserID, "demo01");
    EXPECT_EQ(me.UserName, "김투자");
    EXPECT_EQ(me.ProfileSubject, "가즈아");
    EXPECT_EQ(me.UserType, 2);
    // The name is asked for in capitals while the server sent "version_pc", so the lookup ignores
    // case. Of the two values sent, 151 and 152, the later one is kept.
    EXPECT_EQ(messenger->ServerConfig("VERSION_PC"), "152");
    EXPECT_EQ(messenger->ServerConfig("show_ADS"), "1");
    EXPECT_TRUE(messenger->IsLogin());
    EXPECT_TRUE(messenger->IsConnected());
}

// One messenger goes through all the cases in turn, so each failure must also leave it able to log
// in again. A result text without a code of its own is reported as 0.
TEST_F(MessengerSession, LoginFailuresReportTheirCodeAndKeepTheLink)
{
    const std::pair<const char*, int> cases[] = {{"wrong password", 3}, {"user not found", 2},
                                                 {"blocked user", 4},   {"unauthorized user", 9},
                                                 {"no_agree", 10},      {"something else", 0}};
    for (const auto& [result, code] : cases) {
        loginResult = result;
        sink.Events.clear();
        messenger->Login();
        const std::string expected = "LoginError:" + std::to_string(code);
        ASSERT_TRUE(WaitUntil([&] { return sink.Saw(expected); })) << result;
        // The check timer is stopped: no retry follows and the link stays open.
        RunEventsFor(300ms);
        // The 300 ms just waited are fifteen retry delays of 20 ms, so a retry would have added a
        // second StartLogin by now.
        EXPECT_EQ(sink.Count("StartLogin"), 1) << result;
        EXPECT_TRUE(messenger->IsConnected()) << result;
        EXPECT_FALSE(messenger->IsLogin()) << result;
    }
}

// Each answer replaces the fixture's hand-over and must end the login before the messaging server
// is contacted.
TEST_F(MessengerSession, AddressServiceRefusalsEndTheLogin)
{
    // The last case is a successful hand-over that says useSSL is false. It is refused with code
    // 0, the same as an unknown result, and its port 1 only fills the field.
    const std::pair<QByteArray, int> cases[] = {{R"({"result":"noserver"})", 5},
                                                {R"({"result":"overlimit"})", 6},
                                                {R"({"result":"busy"})", 0},
                                                {HandOverBody(1, false), 0}};
    for (const auto& [answer, code] : cases) {
        addressService.SetReply(
            [&answer = answer](ScriptedImspServer& server, int connection, const TZOLPacket&) {
                server.Send(connection, PTG_VqS_USER, PTC_VQS_USER_ADDRESS, answer);
            });
        sink.Events.clear();
        messenger->Login();
        const std::string expected = "LoginError:" + std::to_string(code);
        ASSERT_TRUE(WaitUntil([&] { return sink.Saw(expected); })) << answer.toStdString();
        EXPECT_EQ(messenger->LoginStatus(), TMessenger::lsLogout);
    }
    // Holds for all four answers together, as the server's connection count is never reset.
    EXPECT_EQ(messaging.Connections(), 0);
}

// A limit of 4 allows five attempts, the first login and four retries. With three entries the walk
// wraps round: 0, 1, 2, 0, 1.
TEST_F(MessengerSession, RetriesWalkTheServerListAndGiveUp)
{
    const quint16 ports[] = {closedPort(), closedPort(), closedPort()};
    messenger->SetServerAddress("127.0.0.1:" + std::to_string(ports[0]) +
                                ":ssl;127.0.0.1:" + std::to_string(ports[1]) +
                                ":ssl;127.0.0.1:" + std::to_string(ports[2]) + ":ssl");
    set("LOGIN_RETRY_LIMIT", "4");
    std::vector<int> tried;
    // Reads the port inside OnStartLogin, when the socket already points at the entry about to be
    // tried. It is advised beside the fixture's sink, so both receive the events.
    struct PortSink : IMessengerEvents
    {
        TMessenger* messenger;
        std::vector<int>* tried;
        void OnStartLogin() override { tried->push_back(messenger->Socket()->Port()); }
    } portSink;
    portSink.messenger = messenger.get();
    portSink.tried = &tried;
    messenger->Advise(&portSink);
    messenger->Login();
    ASSERT_TRUE(WaitUntil([this] { return sink.Saw("LoginError:7"); }));
    EXPECT_EQ(tried, std::vector<int>({ports[0], ports[1], ports[2], ports[0], ports[1]}));
    // The counter ends one past the limit, at 5, while the LOGIN_RETRY_COUNT property stays at 4,
    // the number of retries made.
    EXPECT_EQ(messenger->RetryCount(), 5);
    EXPECT_EQ(messenger->Properties("LOGIN_RETRY_COUNT"), "4");
    // No session was ever established, so there is no logout to report. A session that was lost
    // first ends with Logout:0 and code 8 instead, as the random retry test shows.
    EXPECT_FALSE(sink.Saw("Logout:0"));
    ASSERT_FALSE(sink.Errors.empty());
    EXPECT_EQ(sink.Errors.front(), std::make_pair(int32_t(ErrorConnect), std::string("Connection refused")));
    // portSink is a local, while the fixture closes the messenger after this function has
    // returned, so it has to be taken off the list here.
    messenger->Unadvise(&portSink);
}

// The messaging server leaves pings unanswered, so at a 60 ms interval the messenger soon takes
// the link for dead. The second Login:1 comes without any call from the test.
TEST_F(MessengerSession, PingLossReconnectsAndSignsInAgain)
{
    messenger->SetPingInterval(60);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(WaitUntil([this] { return sink.Count("Login:1") == 2; }));
    const std::vector<std::string>& events = sink.Events;
    // The event loop does not run again in this test, so nothing is appended to Events and these
    // iterators stay valid.
    const auto ping = std::find(events.begin(), events.end(), "Ping");
    const auto lost = std::find(events.begin(), events.end(), "Disconnect");
    ASSERT_NE(ping, events.end());
    ASSERT_NE(lost, events.end());
    EXPECT_LT(ping, lost);
    // Counted from the loss onwards, so the StartLogin of the first login is left out.
    EXPECT_EQ(std::count(lost, events.end(), "StartLogin"), 1);
    EXPECT_FALSE(messaging.PacketsWith(PTC_IMS_SYSTEM_PING).empty());
    EXPECT_TRUE(messaging.PacketsWith(PTC_IMS_SYSTEM_PING)[0].Body.isEmpty());
}

// The same logout code can come under the login group or the user group, and both must end the
// session. Unlike a lost link, this is final: no new login may follow.
TEST_F(MessengerSession, KickOffEndsTheSessionWithoutRetry)
{
    for (const qint32 group : {PTG_IMS_LOGIN, PTG_IMS_USER}) {
        sink.Events.clear();
        ASSERT_TRUE(signIn());
        // The server never removes connections from its list, so the newest one has the index
        // Connections() - 1.
        messaging.Send(messaging.Connections() - 1, group, PTC_IMS_LOGIN_LOGOUT, "{}");
        ASSERT_TRUE(WaitUntil([this] { return sink.Saw("Logout:1"); })) << group;
        // Far longer than the 20 ms retry delay, so a reconnect that should not happen would show
        // in the counts below.
        RunEventsFor(250ms);
        EXPECT_EQ(sink.Count("StartLogin"), 1);
        EXPECT_FALSE(messenger->IsLogin());
        EXPECT_FALSE(messenger->IsConnected());
    }
}

// Requests made while the link is down wait for the next login. What the host sends from OnLogin
// goes out first, then the waiting ones in the order they were made.
TEST_F(MessengerSession, BufferedCommandsFollowThoseSentFromOnLogin)
{
    ASSERT_TRUE(signIn());
    sink.AtDisconnect = [this] {
        for (const char* text : {"b1", "b2", "b3"})
            messenger->Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                              std::string("{\"message\":\"") + text + "\"}");
    };
    // Set after the first login, so it runs only for the login that follows the drop.
    sink.AtLogin = [this] {
        messenger->Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                          R"({"message":"from OnLogin"})");
    };
    messaging.DropAll();
    ASSERT_TRUE(WaitUntil([this] { return sink.Count("Login:1") == 2; }));
    ASSERT_TRUE(WaitUntil([this] { return messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG).size() >= 4; }));
    // Four packets have arrived; the extra time lets a request sent twice show up as a fifth.
    RunEventsFor(100ms);
    std::vector<QByteArray> bodies;
    for (const TReceivedPacket& packet : messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG))
        bodies.push_back(packet.Body);
    EXPECT_EQ(bodies, std::vector<QByteArray>(
                          {R"({"params":{"message":"from OnLogin"}})", R"({"params":{"message":"b1"}})",
                           R"({"params":{"message":"b2"}})", R"({"params":{"message":"b3"}})"}));
}

TEST_F(MessengerSession, OfflineBufferIsBounded)
{
    // The size of the frame that "{}" produces, including whatever MakePacket adds around the
    // body. The byte limit below is built from it.
    const qint64 frameSize =
        TZOLProtocol::MakePacket(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, QByteArrayView(R"({"params":{}})"))
            .size();
    // Limits by count and by size, each with room for two requests.
    const std::pair<qint64, qint64> limits[] = {{2, 1000 * frameSize}, {1000, 2 * frameSize + frameSize / 2}};
    // In the first round the count limit decides. In the second it is the size limit of 2.5
    // frames: two fit, and a third would need 3.
    for (const auto& [maxFrames, maxBytes] : limits) {
        set("OFFLINE_BUFFER_MAX_FRAMES", std::to_string(maxFrames));
        set("OFFLINE_BUFFER_MAX_BYTES", std::to_string(maxBytes));
        sink.Events.clear();
        ASSERT_TRUE(signIn());
        // The server keeps the packets of both rounds, so the check below looks at the increase,
        // not the total.
        const size_t deliveredBefore = messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG).size();
        std::vector<ZOLResult> results;
        sink.AtDisconnect = [&] {
            // The senders take turns as 0, 1, 2, 0, 1. Two different calls fill the buffer and
            // each of the three is refused once, so they must share the same limits.
            for (int i = 0; i < 5; ++i)
                results.push_back(RequestSenders[i % 3].second(*messenger, "{}"));
            EXPECT_EQ(static_cast<TMessengerCommand*>(messenger->Command().get())->BufferedFrames(), 2);
            // Runs once per round. The reset comes last because it destroys this lambda, whose
            // captures refer to variables of the current loop pass.
            sink.AtDisconnect = nullptr;
        };
        messaging.DropAll();
        ASSERT_TRUE(WaitUntil([this] { return sink.Count("Login:1") == 2; }));
        ASSERT_TRUE(WaitUntil(
            [&] { return messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG).size() == deliveredBefore + 2; }));
        // The newest requests are refused and the oldest kept, and the caller learns this at once
        // from the return value.
        EXPECT_EQ(results, std::vector<ZOLResult>({ZOL_S_OK, ZOL_S_OK, ZOL_E_REQUEST_DROPPED,
                                                   ZOL_E_REQUEST_DROPPED, ZOL_E_REQUEST_DROPPED}))
            << maxFrames << " frames, " << maxBytes << " bytes";
    }
}

TEST_F(MessengerSession, RequestsWithoutASessionFailAndLogOnlyTheirCodes)
{
    LogFolder log;
    // Both endings are final, so no later login is expected to carry the requests. They must fail
    // at once instead of being buffered as after a lost link.
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"signed out", [this] { messenger->Logout(); }},
        {"kicked off", [this] {
             messaging.Send(messaging.Connections() - 1, PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGOUT, "{}");
             ASSERT_TRUE(WaitUntil([this] { return sink.Saw("Logout:1"); }));
         }}};
    for (const auto& [ending, endSession] : endings) {
        sink.Events.clear();
        ASSERT_TRUE(signIn());
        endSession();
        for (const auto& [name, send] : RequestSenders)
            EXPECT_EQ(send(*messenger, R"({"message":"secret words"})"), ZOL_E_REQUEST_DROPPED)
                << ending << ", " << name;
    }
    // Two endings times three senders give the six lines counted below.
    const QString text = log.Text();
    // Written at the messenger's own level, which keeps errors only.
    EXPECT_EQ(text.count(QStringLiteral("[ERROR] request PTG 0x50000 PTC 0x50002 dropped")), 6);
    EXPECT_FALSE(text.contains(QStringLiteral("secret words")));
}

// Sends a numbered request every 20 ms before, during and after a reconnect, then checks that the
// server received each number exactly once and in order.
TEST_F(MessengerSession, RequestsThroughASlowHandOverArriveOnceAndInOrder)
{
    ASSERT_TRUE(signIn());
    // Set after the first login, so only the hand-over during the reconnect is slow: 300 ms at one
    // request per 20 ms is about 15 requests.
    handOverDelay = 300ms;
    int sent = 0;
    std::vector<ZOLResult> results;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, [&] {
        results.push_back(messenger->Command()->SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG,
                                                            "{\"n\":" + std::to_string(sent++) + "}"));
    });
    host.start(20);
    // The link dies with no request in flight: those are lost with the link, not by the session.
    ASSERT_TRUE(WaitUntil([this] { return messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG).size() >= 5; }));
    // Nothing runs between this line and the drop, so the check below proves that every request
    // made so far has arrived and none can be lost in transit.
    const int sentBeforeLoss = sent;
    ASSERT_EQ(messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG).size(), size_t(sentBeforeLoss));
    messaging.DropAll();
    ASSERT_TRUE(WaitUntil([this] { return sink.Count("Login:1") == 2; }));
    const int sentBeforeLogin = sent;
    // Keeps sending for five more requests after the login, so that the switch from buffered to
    // direct sending is covered as well.
    ASSERT_TRUE(WaitUntil([&] { return sent >= sentBeforeLogin + 5; }));
    host.stop();
    // The hand-over alone spans about fifteen requests.
    EXPECT_GE(sentBeforeLogin - sentBeforeLoss, 10);

    ASSERT_TRUE(
        WaitUntil([&] { return messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG).size() >= size_t(sent); }));
    // Waits a little longer so that duplicates would make the list too long.
    RunEventsFor(100ms);
    std::vector<std::string> expected;
    for (int n = 0; n < sent; ++n)
        expected.push_back(R"({"params":{"n":)" + std::to_string(n) + "}}");
    std::vector<std::string> bodies;
    for (const TReceivedPacket& packet : messaging.PacketsWith(PTC_IMS_CHAT_SEND_MSG))
        bodies.push_back(packet.Body.toStdString());
    EXPECT_EQ(bodies, expected);
    EXPECT_EQ(results, std::vector<ZOLResult>(size_t(sent), ZOL_S_OK));
    // During the hand-over the messenger has an open link to the address service, and requests
    // must not go out on that one.
    EXPECT_TRUE(addressService.PacketsWith(PTC_IMS_CHAT_SEND_MSG).empty());
}

// With a 400 ms interval, the first tick sends a ping and the second, at about 800 ms, finds that
// nothing has come in since and drops the link. Exactly one Ping therefore comes before
// Disconnect.
TEST_F(MessengerSession, SilentServerIsFoundOnTheSecondPingTick)
{
    struct Case
    {
        int PingInterval;
        // The server's last frame follows the login answer by this much; a frame 75 ms
        // after it at a 1 s interval is later than a coarse tick's slack (5 %), and
        // early enough to belong to the login burst.
        std::optional<std::chrono::milliseconds> LastFrameAfterLogin;
    };
    for (const Case& silence : {Case{400, std::nullopt}, Case{1000, 75ms}}) {
        messenger->SetPingInterval(silence.PingInterval);
        sink.AtLogin = [this, &silence] {
            // The precise timer keeps the frame close to 75 ms. That is beyond the 5 % slack of a
            // 1000 ms tick, which is 50 ms.
            if (silence.LastFrameAfterLogin)
                QTimer::singleShot(*silence.LastFrameAfterLogin, Qt::PreciseTimer, [this] {
                    messaging.Send(messaging.Connections() - 1, PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG, "{}");
                });
            // Clears the hook so that the login after the reconnect schedules no further frame.
            // This stays the last statement, as it destroys the running lambda.
            sink.AtLogin = nullptr;
        };
        sink.Events.clear();
        ASSERT_TRUE(signIn());
        // The time allowed grows with the interval: five intervals are 2 s in the first case and 5
        // s in the second, while the loss is due after about two.
        ASSERT_TRUE(WaitUntil([this] { return sink.Saw("Disconnect"); }, 5 * silence.PingInterval * 1ms));
        const auto lost = std::find(sink.Events.begin(), sink.Events.end(), "Disconnect");
        EXPECT_EQ(std::count(sink.Events.begin(), lost, "Ping"), 1) << silence.PingInterval << " ms";
    }
}

// A frame every 150 ms is slower than the 100 ms ping interval but faster than two of them, so
// some ticks find no new frame and the link must still survive.
TEST_F(MessengerSession, FramesWithinTwoPingIntervalsKeepTheLink)
{
    messenger->SetPingInterval(100);
    ASSERT_TRUE(signIn());
    QTimer server;
    QObject::connect(&server, &QTimer::timeout, [this] {
        messaging.Send(messaging.Connections() - 1, PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG, "{}");
    });
    server.start(150);
    RunEventsFor(1000ms);
    EXPECT_FALSE(sink.Saw("Disconnect"));
    // About ten ticks fit into 1000 ms; asking for five leaves room for a slow machine.
    EXPECT_GE(sink.Count("Ping"), 5);
}

// Entries without ":ssl" cannot be used here, as LOGIN_ALLOW_PLAIN is not set. A random choice
// must still find the one usable entry among four, and must report an end when there is none.
TEST_F(MessengerSession, RandomRetriesOverMixedEntriesNeverStopSilently)
{
    set("LOGIN_GETADDRESS_TYPE", "random");
    set("LOGIN_RETRY_LIMIT", "10");
    std::string plainEntries;
    // Each entry starts with a semicolon so that the string can be appended to another entry;
    // substr(1) removes the first one where the list stands alone.
    for (int i = 0; i < 3; ++i)
        plainEntries += ";127.0.0.1:" + std::to_string(closedPort());
    const std::string reachable = "127.0.0.1:" + std::to_string(addressService.Port()) + ":ssl";
    const std::string unreachable = "127.0.0.1:" + std::to_string(closedPort()) + ":ssl";
    // The server list after signing in, and the retries it allows before giving up.
    const std::pair<std::string, int> cases[] = {{unreachable + plainEntries, 10},
                                                 {plainEntries.substr(1), 0}};
    for (const auto& [entries, retries] : cases) {
        messenger->SetServerAddress(reachable + plainEntries);
        sink.Events.clear();
        ASSERT_TRUE(signIn()) << entries;
        // The list is swapped while signed in, so it takes effect for the reconnect after the
        // drop. One usable entry gives all 10 retries; with only plain ones no attempt starts.
        messenger->SetServerAddress(entries);
        messaging.DropAll();
        ASSERT_TRUE(WaitUntil([this] { return sink.Saw("LoginError:8"); })) << entries;
        const auto lost = std::find(sink.Events.begin(), sink.Events.end(), "Disconnect");
        EXPECT_EQ(std::count(lost, sink.Events.end(), "StartLogin"), retries) << entries;
        // Giving up after an established session is reported in two steps, the logout first and
        // the error last.
        EXPECT_EQ(std::vector<std::string>(sink.Events.end() - 2, sink.Events.end()),
                  std::vector<std::string>({"Logout:0", "LoginError:8"}))
            << entries;
    }
}

// SendRaw bypasses MakePacket, so these bytes are no valid frame. In contrast to an oversized
// frame, this costs the link, and the messenger signs in again by itself.
TEST_F(MessengerSession, MalformedFrameDropsTheLinkAndReconnects)
{
    ASSERT_TRUE(signIn());
    messaging.SendRaw(messaging.Connections() - 1, QByteArray("JUNK") + QByteArray(40, '\x01'));
    ASSERT_TRUE(WaitUntil([this] { return sink.Count("Login:1") == 2; }));
    EXPECT_TRUE(sink.Saw("Disconnect"));
}

// The frame is over the limit by one byte; the frame after it is the check that
// the stream stayed in step.
TEST_F(MessengerSession, OversizedFrameIsSkippedAndTheLinkStays)
{
    LogFolder log;
    ASSERT_TRUE(signIn());
    const int connection = messaging.Connections() - 1;
    messaging.Send(connection, PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG, QByteArray(imsp::MaxBodySize + 1, 'x'));
    // Uses a different code from the skipped frame, so that its arrival can be told apart.
    messaging.Send(connection, PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_READ, "{}");
    ASSERT_TRUE(WaitUntil([this] {
        return std::count(sink.PacketCodes.begin(), sink.PacketCodes.end(), PTC_IMS_CHAT_RECV_READ) == 1;
    }));
    // Frames arrive in the order sent, so once the second one is here, the first can no longer
    // turn up.
    EXPECT_EQ(std::count(sink.PacketCodes.begin(), sink.PacketCodes.end(), PTC_IMS_CHAT_RECV_MSG), 0);
    EXPECT_FALSE(sink.Saw("Disconnect"));
    EXPECT_EQ(sink.Count("StartLogin"), 1);
    EXPECT_EQ(messaging.Connections(), 1);
    EXPECT_TRUE(messenger->IsLogin());
    const QString text = log.Text();
    // The only error line in the log must be the one about the skipped frame, whose 16777217 bytes
    // are the limit of 16777216 plus one.
    EXPECT_EQ(text.count(QStringLiteral("[ERROR] ")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("IMSP frame PTG 0x00050000 PTC 0x00050006 skipped: its body of "
                                        "16777217 bytes is over the limit of 16777216")),
              1)
        << text.toStdString();
}

// A refused certificate reaches the host as a TLS error and the log at the
// messenger's own level (errors only), both with the TLS layer's reason.
TEST_F(MessengerSession, BadCertificatesNeverConnectAndSayWhy)
{
    // Each certificate fails for a single reason: the first has a trusted issuer but the wrong
    // name, the second has the right names but an issuer absent from ca.pem.
    const struct
    {
        const char* Name;
        TPemPair Certificate;
        QSslError::SslError Reason;
    } cases[] = {
        {"host name mismatch", MakeServerCertificate(authority, {"other.example"}),
         QSslError::HostNameMismatch},
        {"unknown CA", MakeUntrustedServerCertificate({"127.0.0.1", "localhost"}),
         QSslError::UnableToGetLocalIssuerCertificate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LogFolder log;
        ScriptedImspServer impostor(c.Certificate, "VqS");
        messenger->SetServerAddress("127.0.0.1:" + std::to_string(impostor.Port()) + ":ssl");
        sink.Events.clear();
        sink.Errors.clear();
        messenger->Login();
        ASSERT_TRUE(WaitUntil([this] { return sink.Saw("Error"); }));
        RunEventsFor(100ms);
        // Not one packet may reach the server, so neither the address request nor anything after
        // it was sent over the refused connection.
        EXPECT_TRUE(impostor.Packets().empty());
        EXPECT_FALSE(messenger->IsConnected());
        // Ends the login while impostor still exists; it is destroyed at the end of this pass.
        messenger->Logout();

        const auto& [reason, message] = sink.Errors.front();
        EXPECT_EQ(reason, ErrorTls);
        EXPECT_TRUE(QString::fromStdString(message).contains(QSslError(c.Reason).errorString())) << message;
        // Takes every log line that holds the reported message. There must be at least one, and
        // all must be client errors.
        const QStringList lines = log.Text().split(u'\n').filter(QString::fromStdString(message));
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral("] [ERROR] Client Error"))) << line.toStdString();
    }
}

// At TRACE, what users write to each other is logged by its codes and size only,
// in either direction; other bodies are logged whole.
TEST_F(MessengerSession, TraceLogsChatsRoomsAndNotesWithoutTheirText)
{
    LogFolder log;
    set("LOG_LEVEL", "trace");
    ASSERT_TRUE(signIn());
    const QByteArray body = R"({"result":"success","params":{"message":"secret words"}})";
    const std::pair<qint32, qint32> codes[] = {{PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG},
                                               {PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_CHANGE_TITLE},
                                               {PTG_IMS_JJOGJI, PTC_IMS_JJOGJI_SEND}};
    // Each pair is sent by the messenger and then sent back by the server under the same codes,
    // which covers both directions.
    for (const auto& [ptg, ptc] : codes) {
        SCOPED_TRACE(ptc);
        EXPECT_EQ(messenger->Command()->SendCommand(ptg, ptc, R"({"message":"secret words"})"), ZOL_S_OK);
        ASSERT_TRUE(WaitUntil([&, ptc = ptc] { return !messaging.PacketsWith(ptc).empty(); }));
        messaging.Send(messaging.Connections() - 1, ptg, ptc, body);
        // Codes are padded to eight hex digits, giving "PTG:0x00050000, PTC:0x00050002, 56 bytes"
        // for the chat. The 56 bytes are the server's body; the messenger's own has no "result"
        // and is shorter, so this line stands for the incoming frame.
        const QString line = QStringLiteral("PTG:0x%1, PTC:0x%2, %3 bytes (body not logged)")
                                 .arg(ptg, 8, 16, QLatin1Char('0'))
                                 .arg(ptc, 8, 16, QLatin1Char('0'))
                                 .arg(body.size());
        EXPECT_TRUE(WaitUntil([&] { return log.Text().contains(line); })) << line.toStdString();
    }
    const QString text = log.Text();
    // The server's greeting is logged with its body, which proves that TRACE was on. Without this,
    // the check below would also pass on an empty log.
    EXPECT_TRUE(text.contains(QStringLiteral(R"(BODY:{"params":{"server":"IMS"}})")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret words")));
}

TEST_F(MessengerSession, PlainServerIsRefusedUnlessAllowed)
{
    messenger->SetServerAddress("127.0.0.1:" + std::to_string(addressService.Port()));
    messenger->Login();
    // Compared without running the event loop, so the refusal must be reported before Login
    // returns.
    EXPECT_EQ(sink.Events, std::vector<std::string>({"LoginError:0"}));
    RunEventsFor(100ms);
    EXPECT_EQ(addressService.Connections(), 0);

    set("LOGIN_ALLOW_PLAIN", "1");
    messenger->Login();
    // Only the start of the attempt is checked, as the event loop is not run again.
    EXPECT_TRUE(sink.Saw("StartLogin"));
}

TEST(Messenger, ObjectMembers)
{
    ZOLPtr<TMessenger> messenger = MakeZOL<TMessenger>();
    EXPECT_EQ(messenger->Info(), "ZOL Core Library / Version 1.0");
    // The two spellings name the same property, so the second call replaces the value of the
    // first.
    messenger->SetProperties("LOGIN_TEL", "010");
    messenger->SetProperties("login_tel", "");
    EXPECT_EQ(messenger->Properties("LOGIN_TEL"), "");
    messenger->SetUserID("demo01");
    EXPECT_EQ(messenger->Properties("LOGIN_USERID"), "demo01");
    // The login id set above does not show up here; MyInfo is filled by a login, and none has
    // taken place.
    const MessengerMyInfo me = messenger->MyInfo();
    EXPECT_EQ(me.UserID, "");
    EXPECT_EQ(me.UserType, 0);
    EXPECT_EQ(messenger->Socket()->LocalAddress(), "");
    messenger->Socket()->SetAddress("relay.qirra.example");
    EXPECT_EQ(messenger->Socket()->Address(), "relay.qirra.example");
    EXPECT_EQ(messenger->Socket()->Close(), ZOL_S_OK);
    // Before any login the request is tried on the closed socket and fails.
    EXPECT_EQ(messenger->WritePacket(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, "{}"), ZOL_E_REQUEST_DROPPED);
    // Login with an empty server list does nothing at all.
    RecordingSink sink;
    messenger->Advise(&sink);
    EXPECT_EQ(messenger->Login(), ZOL_S_OK);
    EXPECT_TRUE(sink.Events.empty());
    // The sink is declared after the messenger and so destroyed before it, which is why the
    // messenger is closed here. From then on Login fails, whereas with an empty list it returned
    // ZOL_S_OK.
    messenger->Close();
    EXPECT_NE(messenger->Login(), ZOL_S_OK);
}

TEST(Messenger, RequestBodiesWrapTheCallersObject)
{
    // The caller's text keeps its member order, with roomId before n.
    EXPECT_EQ(TMessengerCommand::WrapParams(R"({"roomId":"r1","n":1})"),
              R"({"params":{"roomId":"r1","n":1}})");
    // Anything but a JSON object, be it an array or broken text, is replaced by an empty object,
    // so the body sent is still valid.
    EXPECT_EQ(TMessengerCommand::WrapParams("[1,2]"), R"({"params":{}})");
    EXPECT_EQ(TMessengerCommand::WrapParams("not json"), R"({"params":{}})");
}

TEST(Messenger, EverySinkGetsEveryEvent)
{
    ZOLPtr<TMessenger> messenger = MakeZOL<TMessenger>();
    struct ThrowingSink : IMessengerEvents
    {
        void OnTest() override { throw std::runtime_error("sink failed"); }
    } first;
    RecordingSink second;
    RecordingSink third;
    // The throwing sink goes first, so the second one receives the event only if the exception is
    // caught for each sink separately.
    messenger->Advise(&first);
    messenger->Advise(&second);
    messenger->Advise(&third);
    messenger->Test();
    EXPECT_EQ(second.Events, std::vector<std::string>({"Test"}));
    // A sink that unadvises a later one keeps it from the rest of that event.
    struct UnadvisingSink : IMessengerEvents
    {
        IMessenger* messenger;
        IMessengerEvents* victim;
        void OnTest() override { messenger->Unadvise(victim); }
    } unadvising;
    unadvising.messenger = messenger.get();
    unadvising.victim = &third;
    messenger->Unadvise(&first);
    messenger->Unadvise(&second);
    messenger->Unadvise(&third);
    // The list is rebuilt with the unadvising sink ahead of its victim; in the opposite order the
    // victim would already have had the event.
    messenger->Advise(&unadvising);
    messenger->Advise(&third);
    messenger->Test();
    // The single entry dates from the first Test call, so the second one did not reach this sink.
    EXPECT_EQ(third.Events, std::vector<std::string>({"Test"}));
    messenger->Close();
}
