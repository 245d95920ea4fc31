/*
 * Runs whole transfers between two sides in one process and checks which route their link took. A
 * test steers the route by rewriting the announced ports in Pair.Filter before the sender starts,
 * then waits for Finished and compares the command log, the connection type and the received file.
 * One test does without the pair and plays the receiver with a bare socket, and the relay tests
 * add a server process that both sides are pointed to.
 */
#include "LoopbackLinks.h"
#include "TestServerProcess.h"
#include "TransferFiles.h"
#include "TransferPair.h"
#include "untPeerSockets.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

// The routes a link can take, each with a file that has to arrive over it.
class P2PSocketTest : public ::testing::Test
{
protected:
    // The file holds 1 << 20 = 1048576 pattern bytes. Its name is not ASCII, so the name has to
    // survive the transfer too before Arrived can find the file.
    void SetUp() override
    {
        Pair.Receiver.Transfer.SetSavePath(Save.path());
        ASSERT_TRUE(WriteBytes(Source.filePath(QStringLiteral("자료.bin")), PatternBytes(1 << 20, 3)));
        OfferPath(Pair.Sender.Transfer.FileListItems(), Source.path(), QStringLiteral("자료.bin"));
    }

    // Builds the expected bytes anew, so size and seed must stay equal to those in SetUp. A file
    // that never came reads as "(missing)" and compares unequal.
    bool Arrived() const
    {
        return ReadBytes(Save.filePath(QStringLiteral("자료.bin"))) == PatternBytes(1 << 20, 3);
    }

    // The commands in order, without their data.
    QStringList CommandNames() const
    {
        // Keeps the first two space-separated fields: "S> P2P_SEND_ACTIVE_SERVER 8010" becomes "S>
        // P2P_SEND_ACTIVE_SERVER".
        QStringList names;
        for (const QString& command : Pair.Commands)
            names << command.section(u' ', 0, 1);
        return names;
    }

    // Announced ports that lead nowhere: a firewall in front of that side.
    void BlockListeners(bool sender, bool receiver)
    {
        // Taken as a string here and copied into the filter, which runs long after this function
        // has returned. The command itself still travels; only its port is replaced.
        const QString closed = QString::number(Closed.Port());
        Pair.Filter = [=](const QString& command, const QString& data) {
            if ((sender && command == QLatin1String(P2P_SEND_ACTIVE_SERVER)) ||
                (receiver && command == QLatin1String(P2P_R_S_DIRECT_CHANGE_RETRY)))
                return closed;
            return data;
        };
    }

    // Pair stays last: members are destroyed in reverse order, so the transfers end before the
    // folders and the closed port go away.
    QTemporaryDir Source;
    QTemporaryDir Save;
    TClosedLoopbackPort Closed;
    TTransferPair Pair;
};

TEST_F(P2PSocketTest, BothReachableLinkDirectly)
{
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished());
    // A single command is enough here: the receiver connects to the announced port and has nothing
    // to answer.
    EXPECT_EQ(CommandNames(), QStringList{QStringLiteral("S> P2P_SEND_ACTIVE_SERVER")});
    EXPECT_GE(Pair.Sender.P2P.ServerPort(), 8010);
    EXPECT_EQ(Pair.Sender.P2P.ConnectedType(), ctTcpDirect);
    EXPECT_EQ(Pair.Receiver.P2P.ConnectedType(), ctTcpDirect);
    EXPECT_TRUE(Pair.Sender.P2P.Active() && Pair.Receiver.P2P.Active());
    EXPECT_TRUE(Arrived());
}

TEST_F(P2PSocketTest, AReceiverThatCannotConnectListensInstead)
{
    // Only the sender's port is spoilt. The receiver is refused there and announces a port of its
    // own, which the sender can reach.
    BlockListeners(true, false);
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished()) << Pair.Commands.join(u'|').toStdString();
    EXPECT_EQ(CommandNames(), (QStringList{QStringLiteral("S> P2P_SEND_ACTIVE_SERVER"),
                                           QStringLiteral("R> P2P_R_S_DIRECT_CHANGE_RETRY")}));
    EXPECT_EQ(Pair.Sender.P2P.ConnectedType(), ctTcpDirect);
    EXPECT_TRUE(Arrived());
}

// A connect that never stands (a listener that takes no more) is given up
// after the time limit, and the roles swap as after a refusal.
TEST_F(P2PSocketTest, AConnectThatHangsFallsThroughToTheSwap)
{
    TSocketHandle full = ListenTcp(QStringLiteral("127.0.0.1"), 0);
    // A second listen on the same socket only changes its backlog. Linux still queues one
    // connection at 0, so several fillers are opened to be sure that the next connect stays
    // pending. They and the listener must live until the transfer is over.
    ASSERT_EQ(::listen(full.Descriptor(), 0), 0);
    const quint16 port = LocalPort(full.Descriptor());
    std::vector<TSocketHandle> fillers;
    for (int i = 0; i < 3; ++i) {
        int error = 0;
        fillers.push_back(BeginTcpConnect(QStringLiteral("127.0.0.1"), port, QString(), error));
    }
    Pair.Filter = [port](const QString& command, const QString& data) {
        return command == QLatin1String(P2P_SEND_ACTIVE_SERVER) ? QString::number(port) : data;
    };
    // Far below the 30 seconds Finished waits, so the swap and the transfer still fit in.
    Pair.Receiver.P2P.SetConnectTimeout(300ms);
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished());
    EXPECT_EQ(CommandNames(), (QStringList{QStringLiteral("S> P2P_SEND_ACTIVE_SERVER"),
                                           QStringLiteral("R> P2P_R_S_DIRECT_CHANGE_RETRY")}));
    EXPECT_TRUE(Arrived());
}

TEST_F(P2PSocketTest, NeitherReachableNorARelayGivesUp)
{
    BlockListeners(true, true);
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished());
    // TTransferPair leaves the proxy address empty, so after both direct attempts the sender has
    // no route left and tells the receiver. Finished then returns because both sides counted a
    // Cannot.
    EXPECT_EQ(CommandNames(), (QStringList{QStringLiteral("S> P2P_SEND_ACTIVE_SERVER"),
                                           QStringLiteral("R> P2P_R_S_DIRECT_CHANGE_RETRY"),
                                           QStringLiteral("S> P2P_S_R_P2P_CONNOT_ERROR")}));
    EXPECT_EQ(Pair.Sender.Cannot, 1);
    EXPECT_EQ(Pair.Receiver.Cannot, 1);
    EXPECT_FALSE(Pair.Sender.P2P.Active() || Pair.Receiver.P2P.Active());
}

// Someone else who learnt the port and connects first is turned away; the
// announced peer still gets its link.
TEST_F(P2PSocketTest, AThirdPartyConnectingFirstIsRefused)
{
    // Declared outside the filter so that the connection outlives the call and can be examined at
    // the end.
    TSocketHandle intruder;
    Pair.Filter = [&intruder](const QString& command, const QString& data) {
        if (command == QLatin1String(P2P_SEND_ACTIVE_SERVER)) {
            int error = 0;
            intruder = BeginTcpConnect(QStringLiteral("127.0.0.1"), data.toInt(), QStringLiteral("127.0.0.2"),
                                       error);
            pollfd connected{intruder.Descriptor(), POLLOUT, 0};
            ::poll(&connected, 1, 30000);
        }
        return data;
    };
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished());
    ASSERT_TRUE(intruder.IsValid());
    EXPECT_TRUE(Arrived());
    pollfd closed{intruder.Descriptor(), POLLIN, 0};
    // A closed connection counts as readable. The result must be 1 before recv is judged, or a -1
    // for no data yet would pass as a close.
    ASSERT_EQ(::poll(&closed, 1, 30000), 1);
    char byte = 0;
    // 0 is an orderly close and -1 a reset; either one shows the refusal.
    EXPECT_LE(::recv(intruder.Descriptor(), &byte, 1, 0), 0) << "the intruder's connection was closed";
}

// The link is still watched after the hand-over: when the other side leaves,
// this side is no longer active, and a new start links again.
TEST(P2PSocketWatch, ALinkThatEndsAfterTheHandOverCanBeStartedAgain)
{
    TP2PSocket sender;
    sender.SetIsSender(true);
    sender.SetServerPort(8010);
    sender.SenderInfo().PeerAddress = QStringLiteral("127.0.0.1");
    sender.ReceiverInfo().PeerAddress = QStringLiteral("127.0.0.1");
    QList<qint32> ports;
    QObject::connect(&sender, &TP2PSocket::OnSendCommand, &sender,
                     [&ports](const QString& command, const QString& data) {
                         if (command == QLatin1String(P2P_SEND_ACTIVE_SERVER))
                             ports << data.toInt();
                     });
    int links = 0;
    QObject::connect(&sender, &TP2PSocket::OnP2PConnect, &sender, [&links] { ++links; });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        sender.Start();
        // No event loop runs between Start and this check, so the port has to be announced within
        // Start itself.
        ASSERT_EQ(ports.size(), round) << "a start listens and tells the port";
        int error = 0;
        TSocketHandle receiver = BeginTcpConnect(QStringLiteral("127.0.0.1"), ports.last(), QString(), error);
        ASSERT_TRUE(receiver.IsValid());
        // links adds up over the rounds, so the second round waits for 2.
        ASSERT_TRUE(WaitUntil([&] { return links == round; }));
        EXPECT_TRUE(sender.Active());
        // Closing the far end is the only sign the sender gets; it must become inactive and drop
        // its socket by itself.
        receiver.Reset();
        ASSERT_TRUE(WaitUntil([&] { return !sender.Active(); }));
        EXPECT_FALSE(sender.PeerSocket());
    }
}

class P2PRelayTest : public P2PSocketTest
{
protected:
    void StartRelay(const QStringList& arguments = {})
    {
        Relay.SetExtraArguments(arguments);
        ASSERT_TRUE(Relay.Start());
        // Has to come before the sender starts; without a proxy address the sides give up after
        // the direct attempts.
        Pair.UseRelay(Relay.RelayPort());
    }

    TestServerProcess Relay;
};

// Closed ports both ways: the sides meet at the relay.
TEST_F(P2PRelayTest, AnUnreachablePeerFallsThroughToTheRelay)
{
    StartRelay();
    BlockListeners(true, true);
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished());
    // The first two commands are the failed direct attempts, the other three the agreement on a
    // relay session.
    EXPECT_EQ(CommandNames(), (QStringList{QStringLiteral("S> P2P_SEND_ACTIVE_SERVER"),
                                           QStringLiteral("R> P2P_R_S_DIRECT_CHANGE_RETRY"),
                                           QStringLiteral("S> P2P_S_R_PROXY_SESSION"),
                                           QStringLiteral("R> P2P_R_S_PROXY_SESSION_OK"),
                                           QStringLiteral("S> P2P_S_R_PROXY_SESSION_OK")}));
    EXPECT_EQ(Pair.Sender.P2P.ConnectedType(), ctTcpRouter);
    EXPECT_EQ(Pair.Receiver.P2P.ConnectedType(), ctTcpRouter);
    EXPECT_TRUE(Arrived());

    // A new link after a break goes to the relay again, not to a direct attempt.
    const qsizetype before = Pair.Commands.size();
    // Broken by hand, because MaxRetries is 0 and the pair does not reconnect on its own.
    Pair.Sender.P2P.SetActive(false);
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(WaitUntil([this] { return Pair.Sender.Links == 2 && Pair.Receiver.Links == 2; }));
    // mid(before) cuts off the first link's commands: with the five above, the list starts at
    // index 5.
    EXPECT_EQ(CommandNames().mid(before).first(), QStringLiteral("S> P2P_S_R_PROXY_SESSION"));
}

TEST_F(P2PRelayTest, ARelayThatRefusesEndsBothSides)
{
    StartRelay({QStringLiteral("--relay-limit"), QStringLiteral("0")});
    BlockListeners(true, true);
    Pair.Sender.P2P.Start();
    ASSERT_TRUE(Pair.Finished());
    // Only the last command is compared, so the steps leading up to the refusal may change without
    // breaking this test.
    EXPECT_EQ(CommandNames().last(), QStringLiteral("S> P2P_S_R_P2P_CONNOT_ERROR"));
    EXPECT_EQ(Pair.Sender.Cannot, 1);
    EXPECT_EQ(Pair.Receiver.Cannot, 1);
}

} // namespace
