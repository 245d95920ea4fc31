#pragma once

#include "AudioBackend.h"
#include "AudioDeviceMonitor.h"
#include "AudioInput.h"
#include "AudioMixerControls.h"
#include "AudioOutput.h"
#include "AudioVolume.h"
#include "CastSocketClient.h"
#include "EventThread.h"
#include "MessageManager.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonyx {

// The host's callbacks. Connection, level and device events run on the event
// thread in the order they happened; the connect failure runs on the network
// thread and the volume changes on the thread that noticed them.
struct TClientEvents
{
    std::function<void()> OnClientConnected;
    std::function<void(bool abnormal)> OnClientDisconnected;
    std::function<void()> OnClientConnectFail;
    std::function<void(int level)> OnAudioOut;
    std::function<void(unsigned volume)> OnAudioOutVolumeChanged;
    std::function<void(int level)> OnAudioIn;
    std::function<void(unsigned volume)> OnAudioInVolumeChanged;
    using TDeviceChanged =
        std::function<void(const std::string& name, int deviceId, const std::vector<std::string>& list)>;
    TDeviceChanged OnAudioInDeviceChanged;
    TDeviceChanged OnAudioOutDeviceChanged;
};

enum TValueChannel
{
    vcEcho = 100,
    vcAGC = 110,
    vcAGCLevel = 111,
    vcDenoise = 120,
    vcDenoiseLevel = 121,
    vcDereverb = 130,
    vcVAD = 140,
    vcBitrate = 150,
    vcCaptureGain = 160,
    vcPlayoutGain = 170,
    vcSpeakerVolume = 180,
    vcMicrophoneVolume = 190,
    vcCaptureMuted = 200,
    vcPlayoutMuted = 210
};

// One participant of a cast room: the cast connection, capture and playout,
// devices and volumes, and the host's callbacks.
class TClientMain
{
public:
    // The cast server when none is given: $SONYX_CAST_HOST, else a built-in name.
    static std::string DefaultServerHost();
    static constexpr uint16_t DefaultServerPort = 9090;

    explicit TClientMain(AudioBackend& backend, TCastTimings timings = {});
    ~TClientMain();
    TClientMain(const TClientMain&) = delete;
    TClientMain& operator=(const TClientMain&) = delete;

    void SetEvents(TClientEvents events);

    // Disconnects when active, then connects in the background and registers in the room.
    void Connect(const std::string& host, uint16_t port, const std::string& roomUid,
                 const std::string& userUid, TUserType userType, bool echoEnabled);
    void Disconnect();
    bool IsConnected() const { return FClient.Active(); }
    bool IsRegistered() const { return FClient.IsRegistered(); }
    TUserType UserType() const { return FClient.UserType(); }
    void SetUserType(TUserType userType);

    TMyAudioInput& AudioInput() { return FInput; }
    TMyAudioOutput& AudioOutput() { return FOutput; }

    // Unknown channels read as false / 0 and ignore writes.
    bool GetValueBool(int channel);
    void SetValueBool(int channel, bool value);
    int GetValueInt(int channel);
    void SetValueInt(int channel, int value);

private:
    void Register();
    void AudioEncoded(std::span<const uint8_t> packet, const TAudioDataParam& param);
    // Zero levels on both sides, after the connection or a switch changed.
    void PostReset();
    void PostDeviceChanged(const TMsgDefaultAudioDeviceChanged& message);
    TClientEvents Events();

    AudioBackend& FBackend;
    asio::io_context FNetwork;
    asio::executor_work_guard<asio::io_context::executor_type> FNetworkWork;
    TMyAudioMessageManager FMessages;
    TMyAudioDeviceMonitor FMonitor;
    TAudioMixerControls FMixer;
    TMyAudioVolume FVolume;
    TMyAudioInput FInput;
    TMyAudioOutput FOutput;
    TEventThread FEventThread;
    TCastSocketClientCustom FClient;
    std::thread FNetworkThread;
    int FDeviceToken = 0;

    std::mutex FLock;
    TClientEvents FEvents;
    std::string FUserUID;
    std::string FRoomUID;
    std::atomic<bool> FAudioEchoEnabled = false;
};

} // namespace sonyx
