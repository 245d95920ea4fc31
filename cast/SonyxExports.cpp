// The library's C interface over one process-wide client.
#include "sonyx.h"

#include "ClientMain.h"
#include "PulseAudioBackend.h"

#include <memory>
#include <mutex>

namespace {

using sonyx::TClientMain;

// Backend is declared first because Client is built on it; members are destroyed in reverse order,
// so Client goes before the backend.
struct TLibraryClient
{
    sonyx::PulseAudioBackend Backend;
    TClientMain Client{Backend};
};

std::mutex LibraryLock;
// Shared so that a call under way keeps the client alive through SonyxFinalize.
std::shared_ptr<TLibraryClient> Library;

// Creates the client on first use, under the lock, so that simultaneous first calls share one. Any
// exported function that gets here after SonyxFinalize, even a getter, starts a new client without
// the earlier callbacks.
std::shared_ptr<TLibraryClient> Current()
{
    const std::lock_guard guard(LibraryLock);
    if (!Library)
        Library = std::make_shared<TLibraryClient>();
    return Library;
}

std::string Text(const char* text)
{
    return text ? text : "";
}

// TArgs are the event's argument types and must be named by the caller, since nothing in the call
// lets them be deduced. The function and context pointers are copied, so the init record may go
// away after SonyxInit, but what context points to must outlive the events. A null proc yields a
// callable that does nothing.
template <typename TProc, typename... TArgs> auto Bind(TProc proc, void* context)
{
    return [proc, context](TArgs... args) {
        if (proc)
            proc(context, args...);
    };
}

// Unlike Bind, a null proc gives an empty function here. The name pointers borrow from the event's
// strings, so the receiver must copy what it wants to keep.
sonyx::TClientEvents::TDeviceChanged BindDeviceChanged(SonyxDeviceChangedProc proc, void* context)
{
    if (!proc)
        return {};
    return [proc, context](const std::string& name, int deviceId, const std::vector<std::string>& list) {
        std::vector<const char*> names;
        for (const std::string& entry : list)
            names.push_back(entry.c_str());
        proc(context, name.c_str(), deviceId, names.data(), static_cast<int32_t>(names.size()));
    };
}

// Returns 1 once proc has been called, even with an empty list, and 0 without a proc. The pointers
// are valid only during the call.
int32_t ReportDeviceList(const std::vector<std::string>& list, SonyxDeviceListProc proc, void* context)
{
    if (!proc)
        return 0;
    std::vector<const char*> names;
    for (const std::string& entry : list)
        names.push_back(entry.c_str());
    proc(context, names.data(), static_cast<int32_t>(names.size()));
    return 1;
}

} // namespace

extern "C" {

// A null record hands over an event set without callbacks. The client is created here if there is
// none yet, and the result is 0 in either case.
int32_t SonyxInit(const SonyxInitRecord* record)
{
    sonyx::TClientEvents events;
    if (record) {
        const SonyxInitRecord& r = *record;
        events.OnClientConnected = Bind<SonyxNotifyProc>(r.OnClientConnected, r.OnClientConnectedContext);
        events.OnClientDisconnected =
            Bind<SonyxDisconnectedProc, bool>(r.OnClientDisconnected, r.OnClientDisconnectedContext);
        events.OnClientConnectFail =
            Bind<SonyxNotifyProc>(r.OnClientConnectFail, r.OnClientConnectFailContext);
        events.OnAudioOut = Bind<SonyxLevelProc, int>(r.OnAudioOut, r.OnAudioOutContext);
        events.OnAudioOutVolumeChanged =
            Bind<SonyxVolumeProc, unsigned>(r.OnAudioOutVolumeChanged, r.OnAudioOutVolumeChangedContext);
        events.OnAudioIn = Bind<SonyxLevelProc, int>(r.OnAudioIn, r.OnAudioInContext);
        events.OnAudioInVolumeChanged =
            Bind<SonyxVolumeProc, unsigned>(r.OnAudioInVolumeChanged, r.OnAudioInVolumeChangedContext);
        events.OnAudioInDeviceChanged =
            BindDeviceChanged(r.OnAudioInDeviceChanged, r.OnAudioInDeviceChangedContext);
        events.OnAudioOutDeviceChanged =
            BindDeviceChanged(r.OnAudioOutDeviceChanged, r.OnAudioOutDeviceChangedContext);
    }
    Current()->Client.SetEvents(std::move(events));
    return 0;
}

// Takes the client out under the lock but lets go of it after the lock is released, so its
// teardown does not block other threads in Current(). If another call still holds the client, it
// is destroyed when that call ends.
void SonyxFinalize(void)
{
    std::shared_ptr<TLibraryClient> client;
    {
        const std::lock_guard guard(LibraryLock);
        client.swap(Library);
    }
}

// Null strings are passed on as empty ones, and any userType other than SONYX_HOST counts as a
// plain user.
void SonyxConnect(const char* host, uint16_t port, const char* roomUid, const char* userUid, uint8_t userType,
                  int32_t echoEnabled)
{
    Current()->Client.Connect(Text(host), port, Text(roomUid), Text(userUid),
                              userType == SONYX_HOST ? sonyx::TUserType::Host : sonyx::TUserType::User,
                              echoEnabled != 0);
}

void SonyxDisconnect(void)
{
    Current()->Client.Disconnect();
}

int32_t SonyxIsConnected(void)
{
    return Current()->Client.IsConnected() ? 1 : 0;
}

uint8_t SonyxGetUserType(void)
{
    return static_cast<uint8_t>(Current()->Client.UserType());
}

void SonyxSetUserType(uint8_t userType)
{
    Current()->Client.SetUserType(userType == SONYX_HOST ? sonyx::TUserType::Host : sonyx::TUserType::User);
}

int32_t SonyxAudioInGetDeviceList(SonyxDeviceListProc proc, void* context)
{
    // Checked before Current(), so a call without a proc does not create a client.
    if (!proc)
        return 0;
    return ReportDeviceList(Current()->Client.AudioInput().Device().GetDeviceList(), proc, context);
}

int32_t SonyxAudioInGetDeviceId(void)
{
    return Current()->Client.AudioInput().Device().DeviceId();
}

const char* SonyxAudioInGetDeviceName(void)
{
    // The buffer belongs to the calling thread, so the returned pointer holds until that thread
    // calls this function again or ends.
    thread_local std::string name;
    name = Current()->Client.AudioInput().Device().DeviceName();
    return name.c_str();
}

void SonyxAudioInSetDeviceId(int32_t deviceId)
{
    Current()->Client.AudioInput().SetDeviceId(deviceId);
}

void SonyxAudioInSetDeviceByName(const char* name)
{
    Current()->Client.AudioInput().SetDeviceName(Text(name));
}

int32_t SonyxAudioOutGetDeviceList(SonyxDeviceListProc proc, void* context)
{
    if (!proc)
        return 0;
    return ReportDeviceList(Current()->Client.AudioOutput().Device().GetDeviceList(), proc, context);
}

int32_t SonyxAudioOutGetDeviceId(void)
{
    return Current()->Client.AudioOutput().Device().DeviceId();
}

const char* SonyxAudioOutGetDeviceName(void)
{
    // Separate from the capture name's buffer, so a caller can hold both names at once.
    thread_local std::string name;
    name = Current()->Client.AudioOutput().Device().DeviceName();
    return name.c_str();
}

void SonyxAudioOutSetDeviceId(int32_t deviceId)
{
    Current()->Client.AudioOutput().SetDeviceId(deviceId);
}

void SonyxAudioOutSetDeviceByName(const char* name)
{
    Current()->Client.AudioOutput().SetDeviceName(Text(name));
}

int32_t SonyxAudioGetValueBool(int32_t channel)
{
    return Current()->Client.GetValueBool(channel) ? 1 : 0;
}

// Any nonzero value counts as true, while SonyxAudioGetValueBool gives back exactly 1 or 0.
void SonyxAudioSetValueBool(int32_t channel, int32_t value)
{
    Current()->Client.SetValueBool(channel, value != 0);
}

int32_t SonyxAudioGetValueInt(int32_t channel)
{
    return Current()->Client.GetValueInt(channel);
}

void SonyxAudioSetValueInt(int32_t channel, int32_t value)
{
    Current()->Client.SetValueInt(channel, value);
}

} // extern "C"
