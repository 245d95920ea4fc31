/*
 * Exercises the relay over real TCP connections: clients register for a session id, name another
 * client's session to join it, and once both have joined, bytes pass between them unchanged.
 * RelayClient gathers everything it receives in one buffer, from which tests take either JSON
 * answers or raw bytes, in the order they were sent. The small helpers send one message and reduce
 * the answer to the value a test compares. Most tests use the fixture's relay; the limit test
 * builds its own, and the last one talks to a separate server process.
 */
#include "untTestRelay.h"

#include "EventWait.h"
#include "TestServerProcess.h"
#include "untVqJSON.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace {

struct RelayAnswer
{
    QString Cmd; // empty when nothing came
    QString Session;
    QString Result;
};

// A client of the relay on 127.0.0.1 that collects every byte it receives.
class RelayClient
{
public:
    // The outcome of connecting is not reported here. A client that failed to connect shows up
    // later, when Take finds nothing and returns an empty Cmd.
    explicit RelayClient(quint16 port)
    {
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] {
            // While paused, the bytes stay in the socket, where its limited read buffer can fill
            // up.
            if (!FPaused)
                FReceived += FSocket.readAll();
        });
        FSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        WaitUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState; });
    }

    void Send(const QByteArray& bytes) { FSocket.write(bytes); }
    // Stops reading, so that the kernel's buffers fill and the relay's queue
    // for this client with them.
    void Pause()
    {
        FPaused = true;
        // With a limit set, Qt stops reading from the kernel once 64 KiB are buffered. Without it
        // the socket would go on draining the connection and the relay would never be held back.
        FSocket.setReadBufferSize(64 * 1024);
    }
    void Resume()
    {
        FPaused = false;
        FSocket.setReadBufferSize(0);
        // Bytes that arrived during the pause may bring no further readyRead, so they are fetched
        // here.
        FReceived += FSocket.readAll();
    }
    // One byte a write, each handed to the kernel before the next.
    void SendByteByByte(const QByteArray& bytes)
    {
        for (const char byte : bytes) {
            FSocket.write(&byte, 1);
            FSocket.flush();
            // Runs pending events between bytes, so that the message can reach the relay in
            // pieces.
            QCoreApplication::processEvents();
        }
    }

    // The next message the relay wrote. Its answers nest no objects, so the
    // first closing brace ends one.
    RelayAnswer Take()
    {
        // Returns an empty answer if no closing brace comes in time. Only the text up to the brace
        // is removed: from {"cmd":"X"}abc the bytes abc stay for TakeBytes. Calling this while raw
        // data is next would cut that data at its first brace.
        WaitUntil([this] { return FReceived.contains('}'); });
        const qsizetype end = FReceived.indexOf('}');
        if (end < 0)
            return {};
        const auto reader = ParseJsonText(FReceived.left(end + 1));
        FReceived.remove(0, end + 1);
        const TJsonValue* tree = reader->JSON();
        return {JsonObjectValue(tree, "cmd"), JsonObjectValue(tree, "session"),
                JsonObjectValue(tree, "result")};
    }

    // The next count bytes, or what came before the wait ran out.
    QByteArray TakeBytes(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        WaitUntil([this, count] { return FReceived.size() >= count; }, timeout);
        const QByteArray bytes = FReceived.left(count);
        // Removes what was really returned, which is less than count after a timeout. Bytes beyond
        // count stay for the next call.
        FReceived.remove(0, bytes.size());
        return bytes;
    }

    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const bool closed =
            WaitUntil([this] { return FSocket.state() == QAbstractSocket::UnconnectedState; }, timeout);
        // Data can still sit in the socket when it closes, above all after a pause, so it is
        // collected before a test looks at FReceived.
        FReceived += FSocket.readAll();
        return closed;
    }

    QTcpSocket FSocket;
    QByteArray FReceived;
    bool FPaused = false;
};

QByteArray registerMessage()
{
    return R"({"cmd":"REGISTER","id":""})";
}

QByteArray joinMessage(const QString& session)
{
    // The raw string is closed and reopened around the id: session abc gives
    // {"cmd":"SESSION","dst_session":"abc"}.
    return R"({"cmd":"SESSION","dst_session":")" + session.toLatin1() + R"("})";
}

// The new session id; empty when the relay gave none.
QString registered(RelayClient& client)
{
    client.Send(registerMessage());
    const RelayAnswer answer = client.Take();
    return answer.Cmd == u"REGISTER" ? answer.Session : QString();
}

QString joinResult(RelayClient& client, const QString& session)
{
    client.Send(joinMessage(session));
    const RelayAnswer answer = client.Take();
    // Any other answer is put in parentheses, such as "(OVERLIMIT)", or "()" when nothing came. It
    // can then equal neither "success" nor "fail", and the failure text shows what arrived.
    return answer.Cmd == u"SESSION" ? answer.Result : QStringLiteral("(%1)").arg(answer.Cmd);
}

// The same seed gives the same bytes on each run. The size must be a multiple of 4, because the
// buffer is filled in whole 32-bit values: 12 MiB takes 3145728 of them, and a remainder would
// stay uninitialized.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / sizeof(quint32));
    return bytes;
}

class TestRelay : public testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which Client then reads back from the relay.
    void SetUp() override { FRelay.Start(QHostAddress(QHostAddress::LocalHost), 0); }

    std::unique_ptr<RelayClient> Client() { return std::make_unique<RelayClient>(FRelay.Port()); }

    TTestRelay FRelay;
};

TEST_F(TestRelay, JoinedPairPassesEveryByteUnchangedBothWays)
{
    const auto sender = Client();
    const auto receiver = Client();
    const QString senderSession = registered(*sender);
    const QString receiverSession = registered(*receiver);
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex32.match(senderSession).hasMatch()) << senderSession.toStdString();
    EXPECT_TRUE(hex32.match(receiverSession).hasMatch()) << receiverSession.toStdString();
    EXPECT_NE(senderSession, receiverSession);

    // What follows a join is data even when it looks like a message: it waits
    // for the partner and is never answered.
    const QByteArray heldInTheJoinRead = registerMessage();
    const QByteArray heldLater = joinMessage(senderSession);
    // Join and data go out in one write, so the relay may find both in a single read and must keep
    // what follows the join's closing brace.
    receiver->Send(joinMessage(senderSession) + heldInTheJoinRead);
    ASSERT_EQ(receiver->Take().Result, u"success");
    receiver->Send(heldLater);
    // Waits until the socket has handed its bytes to the kernel, so that this data is on its way
    // before the sender joins and completes the pair.
    WaitUntil([&receiver] { return receiver->FSocket.bytesToWrite() == 0; });
    QCoreApplication::processEvents();

    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The five bytes are no valid JSON, so they pass only if the relay does not parse
    // them.
    const QByteArray afterSenderJoin("\0{\xff}\"", 5);
    sender->Send(joinMessage(receiverSession) + afterSenderJoin);
    ASSERT_EQ(sender->Take().Result, u"success");
    // The held bytes must come right after the join's answer, in the order they were sent.
    EXPECT_EQ(sender->TakeBytes(heldInTheJoinRead.size() + heldLater.size()), heldInTheJoinRead + heldLater);
    EXPECT_EQ(receiver->TakeBytes(afterSenderJoin.size()), afterSenderJoin);

    // Megabytes both ways at once, more than the relay queues for one side.
    const QByteArray forward = randomBytes(12 * 1024 * 1024, 1);
    const QByteArray backward = randomBytes(6 * 1024 * 1024, 2);
    sender->Send(forward);
    receiver->Send(backward);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(receiver->TakeBytes(forward.size(), std::chrono::seconds(60)) == forward);
    EXPECT_TRUE(sender->TakeBytes(backward.size(), std::chrono::seconds(60)) == backward);
}

TEST_F(TestRelay, RefusedJoinsAnswerFailAndKeepTheConnection)
{
    enum class Target
    {
        Unknown,
        Itself,
        Taken
    };
    // The two flags set up the target's state before the joiner tries. A session counts as taken
    // when it was joined, when it has joined someone else, or both.
    const struct
    {
        const char* Name;
        Target Dst;
        bool OtherJoinsTaken;
        bool TakenJoinsOther;
    } cases[] = {
        {"unknown session", Target::Unknown, false, false},  {"itself", Target::Itself, false, false},
        {"joined by a third", Target::Taken, true, false},   {"joining a third", Target::Taken, false, true},
        {"spliced with a third", Target::Taken, true, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        const auto taken = Client();
        const auto other = Client();
        const auto joiner = Client();
        // Kept out of the other joins, so that a free session is left for the last check.
        const auto spare = Client();
        const QString takenSession = registered(*taken);
        const QString otherSession = registered(*other);
        const QString joinerSession = registered(*joiner);
        const QString spareSession = registered(*spare);
        if (item.OtherJoinsTaken) {
            ASSERT_EQ(joinResult(*other, takenSession), u"success");
        }
        if (item.TakenJoinsOther) {
            ASSERT_EQ(joinResult(*taken, otherSession), u"success");
        }

        const QString dst = item.Dst == Target::Unknown  ? QString(32, u'0')
                            : item.Dst == Target::Itself ? joinerSession
                                                         : takenSession;
        EXPECT_EQ(joinResult(*joiner, dst), u"fail");
        // Still read as messages: a join to a free session works.
        EXPECT_EQ(joinResult(*joiner, spareSession), u"success");
    }
}

TEST_F(TestRelay, MessagesCutAcrossWritesAreReadAndUnknownOnesIgnored)
{
    const auto client = Client();
    // Braces and escaped quotes inside strings must not count. A reader that only counted braces
    // would end this object at the first } inside "text". The leading blank must be skipped too,
    // and since NOTE gets no answer, the first one taken belongs to REGISTER.
    client->SendByteByByte(QByteArrayLiteral(R"( {"cmd":"NOTE","text":"}{\"\\","more":"{"})") +
                           registerMessage());
    const RelayAnswer answer = client->Take();
    EXPECT_EQ(answer.Cmd, u"REGISTER");
    EXPECT_EQ(answer.Session.size(), 32);
    EXPECT_EQ(FRelay.SessionCount(), 1);
}

TEST_F(TestRelay, OverlimitAndBadTextCloseTheConnection)
{
    // A limit of 0 refuses the very first registration. The last case sends the 8 bytes of
    // {"cmd":" plus a full TestRelayMaxMessageText more, so the text passes that size with no
    // closing brace.
    const struct
    {
        const char* Name;
        int Limit;
        QByteArray Bytes;
        QByteArray Answer; // empty: closed without a word
    } cases[] = {
        {"register past the limit", 0, registerMessage(), R"({"cmd":"OVERLIMIT"})"},
        {"malformed JSON", 64, R"({"cmd":"REGISTER",})", QByteArray()},
        {"no object", 64, "hello", QByteArray()},
        {"object never closed", 64, R"({"cmd":")" + QByteArray(TestRelayMaxMessageText, 'a'), QByteArray()},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        // The limit is set on construction, so each case gets a relay of its own instead of the
        // fixture's.
        TTestRelay relay(item.Limit);
        relay.Start(QHostAddress(QHostAddress::LocalHost), 0);
        RelayClient client(relay.Port());
        client.Send(item.Bytes);
        EXPECT_TRUE(client.WaitClosed());
        // The whole buffer is compared after the close, which also rules out extra bytes beside
        // the expected answer.
        EXPECT_EQ(client.FReceived, item.Answer);
        EXPECT_EQ(relay.SessionCount(), 0);
    }
}

TEST_F(TestRelay, OneSideClosingClosesTheOtherAndForgetsBothSessions)
{
    const struct
    {
        const char* Name;
        bool Spliced;
    } cases[] = {
        {"spliced pair", true},
        {"joiner waiting for the session", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        const auto closing = Client();
        const auto staying = Client();
        const QString closingSession = registered(*closing);
        const QString stayingSession = registered(*staying);
        ASSERT_EQ(joinResult(*staying, closingSession), u"success");
        // More than the relay queues for one side, sent while the other side
        // does not read: much is still on its way when the relay sees the close.
        QByteArray lastWords;
        if (item.Spliced) {
            ASSERT_EQ(joinResult(*closing, stayingSession), u"success");
            lastWords = randomBytes(8 * 1024 * 1024, 3);
            // Must come before the send; otherwise the staying client would drain the data as it
            // arrives.
            staying->Pause();
            closing->Send(lastWords);
        }
        // Qt sends what is still queued in the socket before it closes, so the last words are not
        // dropped on this side.
        closing->FSocket.disconnectFromHost();
        WaitUntil([&closing] { return closing->FSocket.state() == QAbstractSocket::UnconnectedState; });
        staying->Resume();
        EXPECT_TRUE(staying->WaitClosed());
        // The join's answer was already taken out of the buffer, so only relayed data can be left
        // in it.
        EXPECT_TRUE(staying->FReceived == lastWords) << staying->FReceived.size();
        // The relay may drop its sessions a little after the client sees the close, so this waits
        // instead of checking once.
        EXPECT_TRUE(WaitUntil([this] { return FRelay.SessionCount() == 0; }));
    }
}

// Registrations nobody joins used to fill the limit for good.
TEST_F(TestRelay, IdleRegistrationsExpireAndFreeTheirSessions)
{
    FRelay.SetIdleTimeout(std::chrono::seconds(2));
    std::vector<std::unique_ptr<RelayClient>> idle;
    // Registers as many clients as the default limit allows, so that one more would find no room
    // until some expire.
    for (int i = 0; i < TestRelayDefaultLimit; ++i) {
        idle.push_back(Client());
        idle.back()->Send(registerMessage());
    }
    for (const auto& client : idle) {
        EXPECT_TRUE(client->WaitClosed());
        // The answer is still buffered after the close. REGISTER rather than OVERLIMIT shows that
        // each client did get a session.
        EXPECT_EQ(client->Take().Cmd, u"REGISTER");
    }
    EXPECT_EQ(FRelay.SessionCount(), 0);
    const auto next = Client();
    EXPECT_EQ(registered(*next).size(), 32);
}

// Once joined, a pair waits on its users as long as they like.
TEST_F(TestRelay, JoinedPairOutlivesTheIdleTime)
{
    FRelay.SetIdleTimeout(std::chrono::seconds(1));
    const auto first = Client();
    const auto second = Client();
    const QString firstSession = registered(*first);
    const QString secondSession = registered(*second);
    ASSERT_EQ(joinResult(*second, firstSession), u"success");
    ASSERT_EQ(joinResult(*first, secondSession), u"success");
    // Stays silent for 1500 ms, half a second past the idle time of 1 s, so a timer still running
    // on the pair would have closed it.
    RunEventsFor(std::chrono::milliseconds(1500));
    first->Send("still here");
    EXPECT_EQ(second->TakeBytes(10), "still here");
    EXPECT_EQ(FRelay.SessionCount(), 2);
}

TEST(TestRelayProgram, ReadyNamesTheRelayAndTheLimitAndIdleOptionsHold)
{
    TestServerProcess server;
    // With a limit of 1 the second registration is refused while the first is alive. The first
    // client sends nothing more, so its close comes from the idle time, and the third can register
    // only because that freed the place.
    server.SetExtraArguments({QStringLiteral("--relay-limit"), QStringLiteral("1"),
                              QStringLiteral("--relay-idle-timeout"), QStringLiteral("2000")});
    ASSERT_TRUE(server.Start());
    ASSERT_NE(server.RelayPort(), 0);
    RelayClient first(server.RelayPort());
    RelayClient second(server.RelayPort());
    EXPECT_EQ(registered(first).size(), 32);
    second.Send(registerMessage());
    EXPECT_EQ(second.Take().Cmd, u"OVERLIMIT");
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_TRUE(first.WaitClosed());
    RelayClient third(server.RelayPort());
    EXPECT_EQ(registered(third).size(), 32);
}

} // namespace
