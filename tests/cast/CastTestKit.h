#pragma once

#include "ClientMain.h"
#include "FakeAudioBackend.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Waits for a condition another thread brings about; false after the timeout,
// which is generous for a busy machine: the wait ends once the condition holds.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Every callback a client makes, in the order it made them.
class TRecordedEvents
{
public:
    struct TEvent
    {
        std::string Kind; // "connected", "disconnected", "fail", "out", "in", "outvolume", "involume", ...
        long Value = 0;
        std::vector<std::string> List;
    };

    sonyx::TClientEvents Bind()
    {
        return {.OnClientConnected = [this] { Add("connected"); },
                .OnClientDisconnected = [this](bool abnormal) { Add("disconnected", abnormal); },
                .OnClientConnectFail = [this] { Add("fail"); },
                .OnAudioOut = [this](int level) { Add("out", level); },
                .OnAudioOutVolumeChanged = [this](unsigned volume) { Add("outvolume", volume); },
                .OnAudioIn = [this](int level) { Add("in", level); },
                .OnAudioInVolumeChanged = [this](unsigned volume) { Add("involume", volume); },
                .OnAudioInDeviceChanged =
                    [this](const std::string& name, int id, const std::vector<std::string>& list) {
                        Add("indevices:" + name, id, list);
                    },
                .OnAudioOutDeviceChanged =
                    [this](const std::string& name, int id, const std::vector<std::string>& list) {
                        Add("outdevices:" + name, id, list);
                    }};
    }
    std::vector<TEvent> All()
    {
        const std::lock_guard guard(FLock);
        return FEvents;
    }
    std::vector<long> Values(const std::string& kind)
    {
        std::vector<long> values;
        for (const TEvent& event : All())
            if (event.Kind == kind)
                values.push_back(event.Value);
        return values;
    }
    size_t Count(const std::string& kind) { return Values(kind).size(); }
    void Clear()
    {
        const std::lock_guard guard(FLock);
        FEvents.clear();
    }

private:
    void Add(std::string kind, long value = 0, std::vector<std::string> list = {})
    {
        const std::lock_guard guard(FLock);
        FEvents.push_back({std::move(kind), value, std::move(list)});
    }

    std::mutex FLock;
    std::vector<TEvent> FEvents;
};

// A client with its own fake audio system and recorded callbacks.
struct TParticipant
{
    explicit TParticipant(sonyx::TCastTimings timings = {}) : Client(Audio, timings)
    {
        Client.SetEvents(Events.Bind());
    }
    void Join(unsigned short port, const std::string& user, sonyx::TUserType type)
    {
        Client.Connect("127.0.0.1", port, "room-1", user, type, false);
        ASSERT_TRUE(WaitUntil([&] { return Client.IsRegistered(); })) << user << " was not registered";
    }
    // Levels other than the zeros of a reset.
    std::vector<long> Levels(const std::string& kind)
    {
        std::vector<long> levels = Events.Values(kind);
        std::erase(levels, 0);
        return levels;
    }

    sonyx::FakeAudioBackend Audio;
    TRecordedEvents Events;
    sonyx::TClientMain Client;
};

// A loopback port that refuses every connection while this lives: bound and
// never listening, so no other test can take it meanwhile.
class TRefusingPort
{
public:
    TRefusingPort()
    {
        FSocket.open(asio::ip::tcp::v4());
        FSocket.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    }
    unsigned short Port() const { return FSocket.local_endpoint().port(); }

private:
    asio::io_context FIo;
    asio::ip::tcp::socket FSocket{FIo};
};
