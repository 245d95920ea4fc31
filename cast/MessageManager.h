#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace sonyx {

// Which sides of the device lists changed.
struct TMsgDefaultAudioDeviceChanged
{
    bool AudioInChanged = false;
    bool AudioOutChanged = false;
};

enum class TAudioSide
{
    In,
    Out
};

// The library's hub for audio notifications. Sending is synchronous: every
// subscriber runs on the sender's thread before the call returns.
class TMyAudioMessageManager
{
public:
    using TDeviceHandler = std::function<void(const TMsgDefaultAudioDeviceChanged&)>;
    using TVolumeHandler = std::function<void(TAudioSide side, unsigned volume)>;

    int SubscribeDeviceChanged(TDeviceHandler handler);
    int SubscribeVolumeChanged(TVolumeHandler handler);
    void Unsubscribe(int token);

    void SendDefeaultAudioDeviceChanged(bool audioInChanged, bool audioOutChanged);
    void SendAudioInVolumeChanged(unsigned volume);
    void SendAudioOutVolumeChanged(unsigned volume);

private:
    void SendVolumeChanged(TAudioSide side, unsigned volume);

    std::mutex FLock;
    int FNextToken = 1;
    std::map<int, TDeviceHandler> FDeviceHandlers;
    std::map<int, TVolumeHandler> FVolumeHandlers;
};

} // namespace sonyx
