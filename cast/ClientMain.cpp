/*
 * Wires capture, playout, volume control and the cast connection together and turns what happens
 * in them into the host's callbacks. Encoded packets go from FInput through AudioEncoded to
 * FClient, while connection, level and device events become jobs on FEventThread, which look up
 * the callbacks when they run. FLock guards the callbacks and the room and user ids, since the
 * host may write them while another thread reads them. Connect stores the ids before it activates
 * the client, because Register reads them once the connection is up.
 */
#include "ClientMain.h"

#include "MyDebug.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

namespace sonyx {

std::string TClientMain::DefaultServerHost()
{
    // An empty variable counts as unset, so it still gives the built-in name.
    const char* host = std::getenv("SONYX_CAST_HOST");
    return host && *host ? host : "cast.qirra.example";
}

TClientMain::TClientMain(AudioBackend& backend, TCastTimings timings)
    : FBackend(backend), FNetworkWork(asio::make_work_guard(FNetwork)), FMonitor(backend, FMessages),
      FMixer(backend, FMessages), FVolume(FMixer, FMessages), FInput(backend, FMonitor, FMessages, FNetwork),
      FOutput(backend, FMonitor, FMessages),
      FClient(FNetwork, FInput, FOutput, timings,
              {.OnConnected =
                   [this] {
                       // Register is called before the host is told of the connection, and the
                       // zero levels are queued behind OnClientConnected.
                       Register();
                       FEventThread.Post([this] {
                           TMyDebug::DebugOutput("WM_CLIENT_CONNECTED...");
                           if (const auto event = Events().OnClientConnected)
                               event();
                       });
                       PostReset();
                   },
               .OnDisconnected =
                   [this](bool abnormal) {
                       FEventThread.Post([this, abnormal] {
                           TMyDebug::DebugOutput("WM_CLIENT_DISCONNECTED...");
                           if (const auto event = Events().OnClientDisconnected)
                               event(abnormal);
                       });
                       PostReset();
                   },
               .OnConnectFail =
                   [this] {
                       // Called directly and not through FEventThread, so a handler that blocks
                       // here holds up the thread that serves the connection.
                       if (const auto event = Events().OnClientConnectFail)
                           event();
                   },
               .OnClientRegistered =
                   [this] {
                       FEventThread.Post([] { TMyDebug::DebugOutput("WM_CLIENT_REGISTERTED..."); });
                       PostReset();
                   }})
{
    FVolume.SetEvents(
        [this](unsigned volume) {
            if (const auto event = Events().OnAudioOutVolumeChanged)
                event(volume);
        },
        [this](unsigned volume) {
            if (const auto event = Events().OnAudioInVolumeChanged)
                event(volume);
        });
    FInput.SetOnAudioEncode([this](std::span<const uint8_t> packet, const TAudioDataParam& param) {
        AudioEncoded(packet, param);
    });
    FOutput.SetOnAudioOutput([this](uint8_t level) {
        FEventThread.Post([this, level] {
            if (const auto event = Events().OnAudioOut)
                event(level);
        });
    });
    FDeviceToken = FMessages.SubscribeDeviceChanged(
        [this](const TMsgDefaultAudioDeviceChanged& message) { PostDeviceChanged(message); });
    FMonitor.SetActive(true);
    // A device change is only posted here and polled on the network thread; a volume change goes
    // to the mixer on the thread that reports it.
    FBackend.SetNotifications([this] { asio::post(FNetwork, [this] { FMonitor.Poll(); }); },
                              [this](TAudioSide side) { FMixer.VolumeNotified(side); });
    // Started last, when the handlers above are in place. FNetworkWork keeps run() from returning
    // while nothing is queued.
    FNetworkThread = std::thread([this] { FNetwork.run(); });
}

TClientMain::~TClientMain()
{
    // The backend loses its callbacks first, then the network loop is stopped and joined, so the
    // network thread is gone before the members it uses are destroyed. stop() leaves handlers that
    // are still queued unrun.
    FBackend.SetNotifications({}, {});
    FNetworkWork.reset();
    FNetwork.stop();
    FNetworkThread.join();
    FMessages.Unsubscribe(FDeviceToken);
}

void TClientMain::SetEvents(TClientEvents events)
{
    const std::lock_guard guard(FLock);
    FEvents = std::move(events);
}

void TClientMain::Connect(const std::string& host, uint16_t port, const std::string& roomUid,
                          const std::string& userUid, TUserType userType, bool echoEnabled)
{
    // Deactivated first, so server, ids, type and echo change while the client is inactive.
    // Example: an empty host and port 0 give DefaultServerHost() and 9090.
    FClient.SetActive(false);
    FClient.SetServer(host.empty() ? DefaultServerHost() : host, port == 0 ? DefaultServerPort : port);
    {
        const std::lock_guard guard(FLock);
        FRoomUID = roomUid;
        FUserUID = userUid;
    }
    SetUserType(userType);
    SetValueBool(vcEcho, echoEnabled);
    FClient.SetActive(true);
}

void TClientMain::Disconnect()
{
    FClient.SetActive(false);
}

void TClientMain::SetUserType(TUserType userType)
{
    if (FClient.SetUserType(userType))
        PostReset();
}

bool TClientMain::GetValueBool(int channel)
{
    const TCaptureSettings settings = FInput.Settings();
    switch (channel) {
    case vcEcho:
        return FAudioEchoEnabled;
    case vcAGC:
        return settings.AGCEnabled;
    case vcDenoise:
        return settings.DenoiseEnabled;
    case vcDereverb:
        return settings.DereverbEnabled;
    case vcVAD:
        return settings.VADEnabled;
    case vcCaptureMuted:
        return settings.Muted;
    case vcPlayoutMuted:
        return FOutput.Muted();
    default:
        return false;
    }
}

// Changes one field in a copy of the capture settings. Cases that break share the Apply at the
// end, while those that return have done their own work.
void TClientMain::SetValueBool(int channel, bool value)
{
    TCaptureSettings settings = FInput.Settings();
    switch (channel) {
    case vcEcho:
        FAudioEchoEnabled = value;
        PostReset();
        return;
    case vcAGC:
        settings.AGCEnabled = value;
        break;
    case vcDenoise:
        settings.DenoiseEnabled = value;
        break;
    case vcDereverb:
        settings.DereverbEnabled = value;
        break;
    case vcVAD:
        settings.VADEnabled = value;
        break;
    case vcCaptureMuted:
        // A repeated value stops here, so the levels are zeroed only when the mute really changes.
        if (settings.Muted == value)
            return;
        settings.Muted = value;
        FInput.Apply(settings);
        PostReset();
        return;
    case vcPlayoutMuted:
        if (FOutput.Muted() == value)
            return;
        FOutput.SetMuted(value);
        PostReset();
        return;
    default:
        return;
    }
    FInput.Apply(settings);
}

int TClientMain::GetValueInt(int channel)
{
    const TCaptureSettings settings = FInput.Settings();
    switch (channel) {
    case vcAGCLevel:
        return settings.AGCLevel;
    case vcDenoiseLevel:
        return settings.DenoiseLevel;
    case vcBitrate:
        return settings.OutputBitrate;
    case vcCaptureGain:
        return settings.AmpVol;
    case vcPlayoutGain:
        return FOutput.AmpVol();
    case vcSpeakerVolume:
        return static_cast<int>(FMixer.SpkVolume());
    case vcMicrophoneVolume:
        return static_cast<int>(FMixer.MicVolume());
    default:
        return 0;
    }
}

void TClientMain::SetValueInt(int channel, int value)
{
    TCaptureSettings settings = FInput.Settings();
    switch (channel) {
    case vcAGCLevel:
        settings.AGCLevel = value;
        break;
    case vcDenoiseLevel:
        settings.DenoiseLevel = value;
        break;
    case vcBitrate:
        settings.OutputBitrate = value;
        break;
    case vcCaptureGain:
        settings.AmpVol = value;
        break;
    case vcPlayoutGain:
        FOutput.SetAmpVol(value);
        return;
    case vcSpeakerVolume:
        FMixer.SetSpkVolume(static_cast<unsigned>(value));
        return;
    case vcMicrophoneVolume:
        FMixer.SetMicVolume(static_cast<unsigned>(value));
        return;
    default:
        return;
    }
    FInput.Apply(settings);
}

// Builds the register command from the stored ids. User u7 in room r3 gives
// {"UUID":"u7|1","RUID":"r3","DTID":1}.
void TClientMain::Register()
{
    rapidjson::StringBuffer text;
    // ASCII output escapes every non-ASCII character.
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(text);
    std::string user;
    std::string room;
    {
        const std::lock_guard guard(FLock);
        user = FUserUID + "|1";
        room = FRoomUID;
    }
    // A writer call returns false on text it cannot convert, and && stops there; the half-written
    // JSON is then dropped and nothing is sent.
    const bool written = writer.StartObject() && writer.Key("UUID") && writer.String(user.c_str()) &&
                         writer.Key("RUID") && writer.String(room.c_str()) && writer.Key("DTID") &&
                         writer.Int(1) && writer.EndObject();
    if (!written) {
        TMyDebug::DebugOutput("[TClientMain.Register] user or room id is not UTF-8", TMyLogLevel::lvError);
        return;
    }
    FClient.SendProtocol(cast::CommandRegister, text.GetString());
}

void TClientMain::AudioEncoded(std::span<const uint8_t> packet, const TAudioDataParam& param)
{
    // Without an active and registered client the packet is dropped, and the host gets no input
    // level for it either.
    if (!FClient.Active() || !FClient.IsRegistered())
        return;
    FClient.SendAudio(packet, param.PeakVolume, param.IsSpeach, FAudioEchoEnabled);
    // The level is copied into the job, because param is only a reference and may be gone when the
    // job runs.
    FEventThread.Post([this, level = param.PeakVolume] {
        if (const auto event = Events().OnAudioIn)
            event(level);
    });
}

void TClientMain::PostReset()
{
    // Queued like the level events, so the zeros come after levels posted earlier and are not
    // overwritten by them.
    FEventThread.Post([this] {
        const TClientEvents events = Events();
        if (events.OnAudioOut)
            events.OnAudioOut(0);
        if (events.OnAudioIn)
            events.OnAudioIn(0);
    });
}

void TClientMain::PostDeviceChanged(const TMsgDefaultAudioDeviceChanged& message)
{
    FEventThread.Post([this, message] {
        const TClientEvents events = Events();
        const auto report = [](TDeviceSelection& device, const TClientEvents::TDeviceChanged& event) {
            const std::vector<std::string> list = device.GetDeviceList();
            // The first list entry is reported as the name, and the id is always -1. A list of A
            // and B gives name A; an empty list gives an empty name.
            if (event)
                event(list.empty() ? std::string() : list.front(), -1, list);
        };
        if (message.AudioInChanged)
            report(FInput.Device(), events.OnAudioInDeviceChanged);
        if (message.AudioOutChanged)
            report(FOutput.Device(), events.OnAudioOutDeviceChanged);
    });
}

// Hands out a copy, so callbacks are called without FLock held and a callback may itself call
// SetEvents.
TClientEvents TClientMain::Events()
{
    const std::lock_guard guard(FLock);
    return FEvents;
}

} // namespace sonyx
