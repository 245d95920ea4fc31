// The client against the cast test server on loopback, with the fake audio backend.
#include "CastServerProcess.h"
#include "CastTestKit.h"
#include "FakeAudioBackend.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <array>
#include <optional>

using namespace sonyx;
using namespace std::chrono_literals;

namespace {

// Short intervals keep the tests that sit through several of them under a second or so.
constexpr TCastTimings FastTimings{.KeepAlive = 100ms, .Reconnect = 100ms};

// Writes two lowercase digits per byte, high half first, so 0x4D becomes "4d". This is the form
// the server's raw command takes.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// A register text whose nesting a recursive parser follows until the stack runs out: the
// brackets fill the largest payload a frame may carry.
std::string BracketFloodRegisterText()
{
    const std::string head = R"({"a":)";
    // The 2 leaves room for the closing brace and for the NUL that EncodeCommandFrame adds, so the
    // payload comes to exactly MaxPayload bytes.
    return head + std::string(cast::MaxPayload - head.size() - 2, '[') + "}";
}

// Reads from a blocking socket until one whole frame has arrived.
TCastFrame ReadOneFrame(asio::ip::tcp::socket& socket)
{
    // The reader lives only for this call, so bytes that arrive behind the frame in the same chunk
    // are lost. Callers therefore use it only where the peer sends one frame and then waits.
    TCastFrameReader reader;
    std::optional<TCastFrame> frame;
    std::array<uint8_t, 4096> chunk{};
    while (!frame) {
        // read_some throws when the peer closes the connection, which ends the loop and fails the
        // test.
        const size_t size = socket.read_some(asio::buffer(chunk));
        EXPECT_TRUE(reader.Feed(std::span<const uint8_t>(chunk.data(), size),
                                [&](const TCastFrame& read) { frame = read; }));
    }
    return *frame;
}

} // namespace

TEST(CastConnection, RegisterReplyDecidesWhetherTheClientIsRegistered)
{
    for (const bool accepted : {true, false}) {
        TCastServerProcess server({"--register-result", accepted ? "true" : "false"});
        TParticipant participant(FastTimings);
        participant.Client.Connect("127.0.0.1", server.Port(), "room-1", "사용자", TUserType::Host, false);
        ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("connected") == 1; }));
        // The reply arrives after the connection stands; a refused client never registers.
        if (accepted)
            EXPECT_TRUE(WaitUntil([&] { return participant.Client.IsRegistered(); }));
        else
            EXPECT_FALSE(WaitUntil([&] { return participant.Client.IsRegistered(); }, 300ms));
        // Refusal concerns registration only; the connection itself stays up in both cases.
        EXPECT_TRUE(participant.Client.IsConnected());
    }
}

TEST(CastConnection, ConnectFailureIsReportedOnceAndNotRetried)
{
    TParticipant participant(FastTimings);
    const TRefusingPort refusing;
    participant.Client.Connect("127.0.0.1", refusing.Port(), "room-1", "a", TUserType::User, false);
    ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("fail") == 1; }));
    // Several reconnect intervals pass without another attempt.
    std::this_thread::sleep_for(FastTimings.Reconnect * 4);
    EXPECT_EQ(participant.Events.Count("fail"), 1u);
    EXPECT_FALSE(participant.Client.IsConnected());
}

TEST(CastConnection, DroppedConnectionReconnectsAndRegistersAgain)
{
    TCastServerProcess server;
    TParticipant participant(FastTimings);
    participant.Join(server.Port(), "a", TUserType::User);
    server.Command("drop");
    // The first connect came from Join, so a count of 2 means one successful reconnect.
    ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("connected") == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return participant.Client.IsRegistered(); }));
    // The event carries 1 for a lost connection and 0 for one the client ended itself.
    EXPECT_EQ(participant.Events.Values("disconnected"), std::vector<long>{1})
        << "a lost connection is abnormal";
}

TEST(CastConnection, SilentServerCountsAsLostAfterThreeKeepAliveIntervals)
{
    TCastServerProcess server({"--no-ping-reply"});
    TParticipant participant(FastTimings);
    participant.Join(server.Port(), "a", TUserType::User);
    const auto registeredAt = std::chrono::steady_clock::now();
    // At least one, not exactly one: the server never answers pings, so each new connection is
    // lost in the same way and the count keeps growing.
    ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("disconnected") >= 1; }));
    // The clock is read only after Join, when part of the first interval may have passed already.
    // The lower bound is therefore two intervals, 200 ms, and not three.
    EXPECT_GE(std::chrono::steady_clock::now() - registeredAt, 2 * FastTimings.KeepAlive);
    EXPECT_EQ(participant.Events.Values("disconnected").front(), 1);
    EXPECT_TRUE(WaitUntil([&] { return participant.Events.Count("connected") >= 2; })) << "it reconnects";
}

TEST(CastConnection, AnsweredKeepAlivesKeepTheConnection)
{
    TCastServerProcess server;
    TParticipant participant(FastTimings);
    participant.Join(server.Port(), "a", TUserType::User);
    // Eight intervals are 800 ms, well beyond the three after which a silent server counts as
    // lost.
    std::this_thread::sleep_for(FastTimings.KeepAlive * 8);
    EXPECT_EQ(participant.Events.Count("disconnected"), 0u);
    EXPECT_EQ(participant.Events.Count("connected"), 1u);
}

TEST(CastConnection, HostDisconnectIsNormalAndStopsReconnecting)
{
    TCastServerProcess server;
    TParticipant participant(FastTimings);
    participant.Join(server.Port(), "a", TUserType::User);
    participant.Client.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("disconnected") == 1; }));
    EXPECT_EQ(participant.Events.Values("disconnected").front(), 0);
    // Four reconnect intervals, 400 ms, give an unwanted reconnect time to show up.
    std::this_thread::sleep_for(FastTimings.Reconnect * 4);
    EXPECT_EQ(participant.Events.Count("connected"), 1u);
    EXPECT_FALSE(participant.Client.IsConnected());
}

TEST(CastConnection, ConnectWhileConnectedReconnectsWithTheNewValues)
{
    TCastServerProcess first;
    // This server refuses registration, so a client still reported as registered could only be
    // carrying over its state from the first server.
    TCastServerProcess second({"--register-result", "false"});
    TParticipant participant(FastTimings);
    participant.Join(first.Port(), "a", TUserType::User);
    participant.Client.Connect("127.0.0.1", second.Port(), "room-2", "a", TUserType::User, false);
    ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("connected") == 2; }));
    // Giving up the first connection for a new one is the client's own doing, so it is reported as
    // normal, with 0.
    EXPECT_EQ(participant.Events.Values("disconnected"), std::vector<long>{0});
    EXPECT_FALSE(WaitUntil([&] { return participant.Client.IsRegistered(); }, 300ms))
        << "the second server refuses";
}

class CastConnectionMalformed : public testing::TestWithParam<std::vector<uint8_t>>
{
};

TEST_P(CastConnectionMalformed, FrameClosesTheConnectionWhichIsThenRestored)
{
    TCastServerProcess server;
    TParticipant participant(FastTimings);
    participant.Join(server.Port(), "a", TUserType::User);
    // The raw command makes the server send these bytes as they are, past its own frame encoder.
    server.Command("raw " + Hex(GetParam()));
    ASSERT_TRUE(WaitUntil([&] { return participant.Events.Count("disconnected") == 1; }));
    EXPECT_EQ(participant.Events.Values("disconnected").front(), 1);
    EXPECT_TRUE(WaitUntil([&] { return participant.Events.Count("connected") == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return participant.Client.IsRegistered(); }));
}

// Each entry breaks one header field: the magic is 0x4E instead of 0x4D, the payload length is
// 0x030D40 or 200000, the header length is 8 instead of 12, and the kind is 7, which is unknown.
INSTANTIATE_TEST_SUITE_P(Frames, CastConnectionMalformed,
                         testing::Values(std::vector<uint8_t>{0x4E, 0, 12, 0, 0, 0, 0, 0, 2, 0, 0, 0},
                                         std::vector<uint8_t>{0x4D, 1, 12, 0, 0x40, 0x0D, 0x03, 0, 0, 0, 0,
                                                              0},
                                         std::vector<uint8_t>{0x4D, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0, 0},
                                         std::vector<uint8_t>{0x4D, 7, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

TEST(CastConnection, BracketFloodRegisterReplyIsRefusedAndTheConnectionGoesOn)
{
    asio::io_context io;
    // Port 0 lets the system pick a free port, which local_endpoint then reports. The socket
    // listens from here on, so the client can connect before accept is called.
    asio::ip::tcp::acceptor server(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Default timings on purpose: this peer never answers a keep-alive, and with FastTimings the
    // client could count it as lost in the middle of the test.
    TParticipant participant;
    participant.Client.Connect("127.0.0.1", server.local_endpoint().port(), "room-1", "a", TUserType::User,
                               false);
    asio::ip::tcp::socket peer = server.accept();
    // The client sends its registration first. Reading it here leaves only the replies to be
    // played by the test.
    ASSERT_EQ(ReadOneFrame(peer).CommandId, cast::CommandRegister);

    const std::vector<uint8_t> flood = EncodeCommandFrame(cast::CommandRegister, BracketFloodRegisterText());
    ASSERT_EQ(flood.size(), cast::HeaderSize + cast::MaxPayload) << "the frame fits the limit";
    asio::write(peer, asio::buffer(flood));
    // Frames are handled in order: once this reply registers, the flood was refused and survived.
    asio::write(peer, asio::buffer(EncodeCommandFrame(cast::CommandRegister, R"({"RSLT":true})")));
    EXPECT_TRUE(WaitUntil([&] { return participant.Client.IsRegistered(); }));
    // Refused JSON sits inside a well-formed frame, so the reader stays in step and, unlike after
    // a malformed header, the connection is kept.
    EXPECT_EQ(participant.Events.Count("disconnected"), 0u);
}

TEST(CastTestServer, BracketFloodRegisterRequestIsRefusedAndTheServerGoesOn)
{
    TCastServerProcess server;
    asio::io_context io;
    asio::ip::tcp::socket peer(io);
    peer.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));

    asio::write(peer, asio::buffer(EncodeCommandFrame(cast::CommandRegister, BracketFloodRegisterText())));
    // ReadOneFrame may be used twice on this socket because the server answers each request only
    // once it has been sent.
    const TCastFrame refusal = ReadOneFrame(peer);
    EXPECT_EQ(refusal.CommandId, cast::CommandRegister);
    EXPECT_EQ(CommandText(refusal.Payload), R"({"RSLT":false})");

    // Registering over the same socket shows that the refusal cost neither the connection nor the
    // server process.
    asio::write(peer, asio::buffer(EncodeCommandFrame(cast::CommandRegister,
                                                      R"({"UUID":"a|1","RUID":"room-1","DTID":1})")));
    EXPECT_EQ(CommandText(ReadOneFrame(peer).Payload), R"({"RSLT":true})");
}
