#pragma once

#include "AudioInput.h"
#include "AudioOutput.h"
#include "CastFrame.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace sonyx {

enum class TUserType : uint8_t
{
    User = 0, // listens only
    Host = 1  // also captures and sends
};

struct TCastTimings
{
    std::chrono::milliseconds KeepAlive{10000};
    std::chrono::milliseconds Reconnect{2000};
};

// The cast connection: one TCP connection to the cast server carrying command
// and audio frames, with keep-alive and reconnect. Every operation runs on the
// network thread of the io_context. Switching the connection and the user type
// returns once the switch is made, so the last call wins and what the getters
// read is already in effect; the other calls post and return at once.
class TCastSocketClientCustom
{
public:
    struct TEvents
    {
        std::function<void()> OnConnected;
        std::function<void(bool abnormal)> OnDisconnected;
        std::function<void()> OnConnectFail;
        std::function<void()> OnClientRegistered;
    };

    // A connection silent for this many keep-alive intervals is taken as lost.
    static constexpr int SilentIntervalsAllowed = 3;

    TCastSocketClientCustom(asio::io_context& network, TMyAudioInput& input, TMyAudioOutput& output,
                            TCastTimings timings, TEvents events);
    ~TCastSocketClientCustom();
    TCastSocketClientCustom(const TCastSocketClientCustom&) = delete;
    TCastSocketClientCustom& operator=(const TCastSocketClientCustom&) = delete;

    void SetServer(const std::string& host, uint16_t port);
    // The host's wish: false also stops reconnecting.
    void SetActive(bool active);
    bool Active() const { return FActive; }
    bool IsRegistered() const { return FIsRegistered; }
    TUserType UserType() const { return FUserType; }
    // True when the type changed; capture then runs exactly for a host.
    bool SetUserType(TUserType userType);

    // A command with a JSON text, or none when it is empty.
    void SendProtocol(int32_t commandId, const std::string& json = {});
    void SendAudio(std::span<const uint8_t> packet, uint8_t level, bool isSpeech, bool echo);

private:
    // Runs the task on the network thread and returns when it is done; inline on that thread.
    void RunOnNetwork(const std::function<void()>& task);
    void Activate();
    void Deactivate();
    void Open();
    void Close();
    void Connected(unsigned session);
    void Ended(unsigned session);
    void DoDisconnected(bool abnormal);
    void Read(unsigned session);
    void DataReceived(unsigned session, std::span<const uint8_t> bytes);
    void HandleCommandFrame(const TCastFrame& frame);
    void HandleRegisterReply(const std::string& text);
    void HandleAudioFrame(const TCastFrame& frame);
    void Append(std::vector<uint8_t> frame);
    void FlushSend();
    void CloseSocket();
    void KeepAliveTick();
    void StartReconnectTimer();
    void ReconnectTick();
    void UpdateCapture();

    asio::io_context& FNetwork;
    TMyAudioInput& FInput;
    TMyAudioOutput& FOutput;
    TCastTimings FTimings;
    TEvents FEvents;

    std::string FServerHost;
    uint16_t FServerPort = 9090;
    std::atomic<bool> FActive = false;
    std::atomic<bool> FIsRegistered = false;
    std::atomic<TUserType> FUserType = TUserType::User;
    bool FAutoReconnect = true;
    bool FTryConnecting = false;
    bool FConnected = false;
    bool FReconnecting = false;
    // Tells the handlers of an earlier socket from those of the current one.
    unsigned FSession = 0;
    asio::ip::tcp::resolver FResolver;
    asio::ip::tcp::socket FSocket;
    TCastFrameReader FReader;
    std::array<uint8_t, 65536> FReadChunk{};
    std::vector<uint8_t> FSendBuffer;
    std::vector<uint8_t> FInFlight;
    std::chrono::steady_clock::time_point FLastReceived;
    asio::steady_timer FKeepAliveTimer;
    asio::steady_timer FReconnectTimer;
};

} // namespace sonyx
