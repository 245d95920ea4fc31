/*
 * Runs the connection to the cast server and switches microphone and playback along with it.
 * Connection state is changed on the network thread: public calls post their work there or run it
 * there and wait. Activate opens devices, resolves, connects and reads; received bytes go through
 * the frame reader to the registration check or the audio output. Losses and failures meet in
 * Ended, which decides between a failed connect, a normal end and an abnormal one that may start
 * reconnecting. Handlers carry the session number they began with and do nothing once FSession has
 * moved on.
 */
#include "CastSocketClient.h"

#include "MyDebug.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <rapidjson/document.h>

#include <future>
#include <memory>

namespace sonyx {

TCastSocketClientCustom::TCastSocketClientCustom(asio::io_context& network, TMyAudioInput& input,
                                                 TMyAudioOutput& output, TCastTimings timings, TEvents events)
    : FNetwork(network), FInput(input), FOutput(output), FTimings(timings), FEvents(std::move(events)),
      FResolver(network), FSocket(network), FKeepAliveTimer(network), FReconnectTimer(network)
{
}

// The network thread has stopped when this runs.
TCastSocketClientCustom::~TCastSocketClientCustom()
{
    // Works on the members directly: SetActive would post a task and wait for a thread that no
    // longer runs it.
    std::error_code ignored;
    FSocket.close(ignored);
    FOutput.SetActive(false);
    FInput.SetActive(false);
}

void TCastSocketClientCustom::SetServer(const std::string& host, uint16_t port)
{
    asio::post(FNetwork, [this, host, port] {
        // Read by the next Open; a connection that already stands is not moved.
        FServerHost = host;
        FServerPort = port;
    });
}

void TCastSocketClientCustom::SetActive(bool active)
{
    RunOnNetwork([this, active] {
        if (active) {
            Activate();
            return;
        }
        // Clearing the flag is needed besides the cancel, because a timer handler that is already
        // queued still runs and tests it.
        FReconnecting = false;
        FReconnectTimer.cancel();
        Deactivate();
    });
}

bool TCastSocketClientCustom::SetUserType(TUserType userType)
{
    bool changed = false;
    RunOnNetwork([&] {
        // exchange returns the former role, so repeating the same role reports false and leaves
        // capture alone.
        changed = FUserType.exchange(userType) != userType;
        if (changed)
            UpdateCapture();
    });
    return changed;
}

void TCastSocketClientCustom::SendProtocol(int32_t commandId, const std::string& json)
{
    asio::post(FNetwork,
               [this, frame = EncodeCommandFrame(commandId, json)]() mutable { Append(std::move(frame)); });
}

void TCastSocketClientCustom::SendAudio(std::span<const uint8_t> packet, uint8_t level, bool isSpeech,
                                        bool echo)
{
    if (packet.empty())
        return;
    // The packet is copied into a frame before the call returns, so the caller may reuse its
    // buffer.
    asio::post(FNetwork, [this, frame = EncodeAudioFrame(packet, level, isSpeech, echo)]() mutable {
        Append(std::move(frame));
    });
}

void TCastSocketClientCustom::RunOnNetwork(const std::function<void()>& task)
{
    // Waiting on the network thread for a task queued to that same thread would never end, so it
    // runs directly.
    if (FNetwork.get_executor().running_in_this_thread())
        return task();
    // Shared: the waiter may return and unwind while set_value is still finishing.
    auto done = std::make_shared<std::promise<void>>();
    // The task can be captured by reference because the caller stays in the wait below until it
    // has run. This needs the io_context to be running.
    asio::post(FNetwork, [&task, done] {
        task();
        done->set_value();
    });
    done->get_future().wait();
}

void TCastSocketClientCustom::Activate()
{
    if (FActive)
        return;
    FActive = true;
    Open();
}

void TCastSocketClientCustom::Deactivate()
{
    // The flag falls before Close, so an Ended reached from there sees a wanted end, and its own
    // Deactivate returns at once.
    if (!FActive.exchange(false))
        return;
    Close();
}

void TCastSocketClientCustom::Open()
{
    FOutput.SetActive(true);
    UpdateCapture();
    FKeepAliveTimer.expires_after(FTimings.KeepAlive);
    FKeepAliveTimer.async_wait([this](const std::error_code& error) {
        if (!error)
            KeepAliveTick();
    });
    // Drops what an earlier connection left unsent. Frames appended while connecting collect here
    // and leave with the first append after the connection stands.
    FSendBuffer.clear();
    FReader = TCastFrameReader();
    FTryConnecting = true;
    // Outdates the handlers of earlier attempts, including those that completed before a cancel
    // could reach them.
    const unsigned session = ++FSession;
    FResolver.async_resolve(FServerHost, std::to_string(FServerPort),
                            [this, session](const std::error_code& error,
                                            const asio::ip::tcp::resolver::results_type& endpoints) {
                                if (session != FSession)
                                    return;
                                if (error)
                                    return Ended(session);
                                asio::async_connect(
                                    FSocket, endpoints,
                                    [this, session](const std::error_code& error, const auto&) {
                                        if (session != FSession)
                                            return;
                                        if (error)
                                            return Ended(session);
                                        Connected(session);
                                    });
                            });
}

void TCastSocketClientCustom::Close()
{
    FKeepAliveTimer.cancel();
    FInput.SetActive(false);
    FOutput.SetActive(false);
    // Cleared before Ended can run, which would otherwise report a standing connection's end as a
    // failed connect.
    FTryConnecting = false;
    FResolver.cancel();
    CloseSocket();
    // A standing connection ends now, normally; a connect under way is given up without a report.
    if (FConnected)
        Ended(FSession);
    else
        ++FSession;
}

// Apart from an explicit stop, this is where reconnecting ends; failed attempts leave it running.
void TCastSocketClientCustom::Connected(unsigned session)
{
    FReconnecting = false;
    FReconnectTimer.cancel();
    FIsRegistered = false;
    FTryConnecting = false;
    FConnected = true;
    // Silence is measured from the connect, not from the last byte of an earlier connection.
    FLastReceived = std::chrono::steady_clock::now();
    // Started before the callback: if that deactivates the client, the pending read is outdated by
    // its session number. In the other order a read would begin on a closed socket.
    Read(session);
    if (FEvents.OnConnected)
        FEvents.OnConnected();
}

// Reached from failed resolves, connects and reads, from malformed data and from Close. The
// session number is raised first, so a second report of the same loss is ignored.
void TCastSocketClientCustom::Ended(unsigned session)
{
    if (session != FSession)
        return;
    ++FSession;
    FConnected = false;
    FIsRegistered = false;
    FInFlight.clear();
    if (FTryConnecting) {
        FTryConnecting = false;
        Deactivate();
        if (FEvents.OnConnectFail)
            FEvents.OnConnectFail();
        return;
    }
    // Sampled before Deactivate clears it. When the server hangs up FActive is still true, so the
    // end is abnormal; after SetActive(false) it is already false.
    const bool abnormal = FActive;
    Deactivate();
    DoDisconnected(abnormal);
}

void TCastSocketClientCustom::DoDisconnected(bool abnormal)
{
    FInput.SetActive(false);
    FOutput.SetActive(false);
    // The timer starts before the callback, so a handler that calls SetActive(false) also stops
    // the reconnecting.
    if (FAutoReconnect && abnormal)
        StartReconnectTimer();
    if (FEvents.OnDisconnected)
        FEvents.OnDisconnected(abnormal);
}

void TCastSocketClientCustom::Read(unsigned session)
{
    // One read is pending at a time, since all of them fill FReadChunk; the next starts after the
    // chunk has been consumed.
    FSocket.async_read_some(asio::buffer(FReadChunk),
                            [this, session](const std::error_code& error, size_t size) {
                                if (session != FSession)
                                    return;
                                if (error)
                                    return Ended(session);
                                DataReceived(session, std::span<const uint8_t>(FReadChunk.data(), size));
                            });
}

void TCastSocketClientCustom::DataReceived(unsigned session, std::span<const uint8_t> bytes)
{
    FLastReceived = std::chrono::steady_clock::now();
    const bool wellFormed = FReader.Feed(bytes, [this](const TCastFrame& frame) {
        if (frame.Kind == cast::KindCommand)
            HandleCommandFrame(frame);
        else
            HandleAudioFrame(frame);
    });
    if (!wellFormed) {
        TMyDebug::DebugOutput(FReader.Error());
        CloseSocket();
        TMyDebug::DebugOutput("Server Client Socket force close....");
        return Ended(session);
    }
    // A frame's handler may have closed the connection, for example from OnClientRegistered; then
    // no further read may start.
    if (session == FSession)
        Read(session);
}

void TCastSocketClientCustom::HandleCommandFrame(const TCastFrame& frame)
{
    if (frame.CommandId == cast::CommandRegister)
        HandleRegisterReply(CommandText(frame.Payload));
    // Ping replies need nothing: every received byte counts as a sign of life.
}

void TCastSocketClientCustom::HandleRegisterReply(const std::string& text)
{
    if (text.empty() || text.front() != '{' || text.back() != '}')
        return;
    rapidjson::Document reply;
    std::string error;
    if (!ParseCommandJson(text, reply, error)) {
        TMyDebug::DebugOutput("[TCastSocketClient] register reply refused: " + error, TMyLogLevel::lvError);
        return;
    }
    if (!reply.IsObject())
        return;
    // A lookup by iterator, because a reply without the member is possible and must be ignored.
    // Such a reply leaves FIsRegistered as it was, while an explicit false clears it.
    const auto result = reply.FindMember("RSLT");
    if (result == reply.MemberEnd() || !result->value.IsBool())
        return;
    FIsRegistered = result->value.GetBool();
    if (!FIsRegistered)
        return;
    FOutput.SetActive(true);
    if (FEvents.OnClientRegistered)
        FEvents.OnClientRegistered();
}

void TCastSocketClientCustom::HandleAudioFrame(const TCastFrame& frame)
{
    if (frame.Payload.empty())
        return;
    // Clamped before narrowing to 8 bits: a level of 300 becomes 100, where a bare cast would give
    // 44.
    const TAudioDataParam param{0, static_cast<uint8_t>(std::min<uint16_t>(frame.Level, 100)),
                                frame.IsSpeech};
    FOutput.AddEncodedData(frame.Payload, param);
}

void TCastSocketClientCustom::Append(std::vector<uint8_t> frame)
{
    FSendBuffer.insert(FSendBuffer.end(), frame.begin(), frame.end());
    FlushSend();
}

void TCastSocketClientCustom::FlushSend()
{
    // One write runs at a time, as overlapping async_write calls could mix their bytes. A
    // non-empty FInFlight is the sign that one is under way.
    if (!FConnected || !FInFlight.empty() || FSendBuffer.empty())
        return;
    // The bytes being written must not move, while FSendBuffer may reallocate as it grows. Frames
    // appended during a write go out together in the next one.
    FInFlight.swap(FSendBuffer);
    asio::async_write(FSocket, asio::buffer(FInFlight),
                      [this, session = FSession](const std::error_code& error, size_t) {
                          // A late completion from an earlier connection must not clear the buffer
                          // the present one is sending.
                          if (session != FSession)
                              return;
                          FInFlight.clear();
                          // A failed write is reported by the read that fails with it.
                          if (!error)
                              FlushSend();
                      });
}

void TCastSocketClientCustom::CloseSocket()
{
    std::error_code ignored;
    if (FSocket.is_open())
        TMyDebug::DebugOutput("CloseSocket...");
    FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    FSocket.close(ignored);
}

void TCastSocketClientCustom::KeepAliveTick()
{
    if (!FActive)
        return;
    if (FConnected) {
        // Checked once per tick, so a loss shows at the first tick at or past the limit. FActive
        // stays true through CloseSocket, which makes Ended treat the loss as abnormal.
        if (std::chrono::steady_clock::now() - FLastReceived >= SilentIntervalsAllowed * FTimings.KeepAlive) {
            TMyDebug::DebugOutput("Server silent for three keep-alive intervals....");
            CloseSocket(); // the pending read ends and reports the loss
        } else {
            Append(EncodeCommandFrame(cast::CommandPing, {}));
        }
    }
    FKeepAliveTimer.expires_after(FTimings.KeepAlive);
    FKeepAliveTimer.async_wait([this](const std::error_code& error) {
        if (!error)
            KeepAliveTick();
    });
}

void TCastSocketClientCustom::StartReconnectTimer()
{
    // The flag stays set through failed attempts, so a loss during reconnecting does not start a
    // second timer.
    if (FReconnecting)
        return;
    FReconnecting = true;
    FReconnectTimer.expires_after(FTimings.Reconnect);
    FReconnectTimer.async_wait([this](const std::error_code& error) {
        if (!error)
            ReconnectTick();
    });
}

void TCastSocketClientCustom::ReconnectTick()
{
    if (!FReconnecting)
        return;
    // FActive is also true while an attempt is still connecting; that attempt is left to finish.
    // The timer is set again either way, and Connected, arriving in a later handler, cancels it.
    if (!FActive)
        Activate();
    FReconnectTimer.expires_after(FTimings.Reconnect);
    FReconnectTimer.async_wait([this](const std::error_code& error) {
        if (!error)
            ReconnectTick();
    });
}

// Capture runs for a host while the connection is active.
void TCastSocketClientCustom::UpdateCapture()
{
    FInput.SetActive(FActive && FUserType == TUserType::Host);
}

} // namespace sonyx
