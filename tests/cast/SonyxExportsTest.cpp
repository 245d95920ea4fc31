// The library as a host sees it: only sonyx.h and libSonyx.so.
#include "sonyx.h"

#include "CastServerProcess.h"
#include "CastTestKit.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The exported functions take no client handle, so their state is shared by the whole process.
// Finalizing after each test keeps values and callbacks from reaching the next one.
class SonyxExports : public testing::Test
{
protected:
    void SetUp() override
    {
        // No audio server: the library must work without devices.
        setenv("PULSE_SERVER", "unix:/nonexistent/sonyx-test", 1);
    }
    void TearDown() override { SonyxFinalize(); }
};

} // namespace

TEST_F(SonyxExports, AnAllZeroInitRecordIsValid)
{
    SonyxInitRecord record{};
    EXPECT_EQ(SonyxInit(&record), 0);
    EXPECT_EQ(SonyxInit(nullptr), 0);
    // The offsets fix the binary layout a host relies on. Each callback takes two pointers,
    // function and context, and the last one follows eight such pairs: 8 + 8 * 2 * 8 = 136 with
    // 8-byte pointers.
    EXPECT_EQ(offsetof(SonyxInitRecord, OnClientConnected), 8u);
    EXPECT_EQ(offsetof(SonyxInitRecord, OnAudioOutDeviceChanged), 8u + 8 * 2 * sizeof(void*));
}

TEST_F(SonyxExports, ValueChannelsKeepValuesAndIgnoreUnknownChannels)
{
    EXPECT_EQ(SonyxAudioGetValueInt(999), 0);
    // A write to an unknown channel must leave no trace: the read after it still gives 0, not the
    // 1 just written.
    SonyxAudioSetValueBool(999, 1);
    EXPECT_EQ(SonyxAudioGetValueBool(999), 0);
    EXPECT_EQ(SonyxAudioGetValueBool(SONYX_AGC), 1);
    SonyxAudioSetValueBool(SONYX_AGC, 0);
    EXPECT_EQ(SonyxAudioGetValueBool(SONYX_AGC), 0);
    SonyxAudioSetValueInt(SONYX_BITRATE, 24000);
    EXPECT_EQ(SonyxAudioGetValueInt(SONYX_BITRATE), 24000);
    EXPECT_EQ(SonyxAudioGetValueInt(SONYX_SPEAKER_VOLUME), 0) << "no audio server, no speaker";
}

TEST_F(SonyxExports, DeviceListsGoToTheCallback)
{
    EXPECT_EQ(SonyxAudioInGetDeviceList(nullptr, nullptr), 0);
    // The stale entry proves that the callback runs even for an empty list: with a count of 0,
    // assign copies nothing and clears the vector. Had it not been called, "stale" would remain.
    std::vector<std::string> names{"stale"};
    const SonyxDeviceListProc collect = [](void* context, const char* const* list, int32_t count) {
        auto& out = *static_cast<std::vector<std::string>*>(context);
        out.assign(list, list + count);
    };
    EXPECT_EQ(SonyxAudioOutGetDeviceList(collect, &names), 1);
    EXPECT_TRUE(names.empty()) << "no devices without an audio server";
    EXPECT_EQ(SonyxAudioInGetDeviceId(), -1);
    EXPECT_STREQ(SonyxAudioInGetDeviceName(), "");
    // The chosen name is kept although no device is listed, while the id stays -1.
    SonyxAudioInSetDeviceByName("기본 녹음 장치");
    EXPECT_STREQ(SonyxAudioInGetDeviceName(), "기본 녹음 장치");
    EXPECT_EQ(SonyxAudioInGetDeviceId(), -1);
}

TEST_F(SonyxExports, ConnectFailureCallsTheHostOnceWithItsContext)
{
    // A lambda passed as a C function pointer cannot capture, so what it touches has to be static.
    static std::atomic<int> failures = 0;
    static void* seenContext = nullptr;
    int marker = 0;
    SonyxInitRecord record{};
    record.OnClientConnectFail = [](void* context) {
        // The context is stored before the atomic counter rises, so a thread that sees failures at
        // 1 also sees the pointer.
        seenContext = context;
        ++failures;
    };
    // Only the address of marker matters; it shows that the host's own pointer comes back
    // unchanged.
    record.OnClientConnectFailContext = &marker;
    SonyxInit(&record);
    const TRefusingPort refusing;
    SonyxConnect("127.0.0.1", refusing.Port(), "room", "user", SONYX_USER, 0);
    ASSERT_TRUE(WaitUntil([] { return failures == 1; }));
    EXPECT_EQ(seenContext, &marker);
    EXPECT_EQ(SonyxIsConnected(), 0);
}

TEST_F(SonyxExports, ConnectionStateAndUserTypeReadBackAsSoonAsTheCallReturns)
{
    TCastServerProcess server;
    // No wait stands between a call and its check, so a state updated later on another thread
    // would show up as a failure. Twenty rounds give such a race more chances, and the quick
    // change to host and back checks that the last write wins.
    for (int attempt = 0; attempt < 20; ++attempt) {
        SonyxConnect("127.0.0.1", server.Port(), "room", "user", SONYX_USER, 0);
        EXPECT_EQ(SonyxIsConnected(), 1) << attempt;
        SonyxSetUserType(SONYX_HOST);
        SonyxSetUserType(SONYX_USER);
        EXPECT_EQ(SonyxGetUserType(), SONYX_USER) << attempt;
        SonyxDisconnect();
        EXPECT_EQ(SonyxIsConnected(), 0) << attempt;
    }
}

TEST_F(SonyxExports, FinalizeThenACallStartsAFreshClient)
{
    SonyxSetUserType(SONYX_HOST);
    EXPECT_EQ(SonyxGetUserType(), SONYX_HOST);
    SonyxAudioSetValueBool(SONYX_ECHO, 1);
    // The calls below work without another SonyxInit and find defaults again: not connected, a
    // plain user, echo off.
    SonyxFinalize();
    EXPECT_EQ(SonyxIsConnected(), 0);
    EXPECT_EQ(SonyxGetUserType(), SONYX_USER);
    EXPECT_EQ(SonyxAudioGetValueBool(SONYX_ECHO), 0);
}
