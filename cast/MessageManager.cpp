/*
 * Keeps two lists of callbacks, one for device changes and one for volume changes, and calls them
 * on the sender's thread. Both lists draw their tokens from one rising counter, so a token names a
 * single subscription across the two maps, and map order is subscription order. A send copies the
 * handlers under FLock and runs the copies after releasing it.
 */
#include "MessageManager.h"

#include <vector>

namespace sonyx {

int TMyAudioMessageManager::SubscribeDeviceChanged(TDeviceHandler handler)
{
    const std::lock_guard guard(FLock);
    FDeviceHandlers.emplace(FNextToken, std::move(handler));
    return FNextToken++;
}

int TMyAudioMessageManager::SubscribeVolumeChanged(TVolumeHandler handler)
{
    const std::lock_guard guard(FLock);
    FVolumeHandlers.emplace(FNextToken, std::move(handler));
    return FNextToken++;
}

// A send that has already copied its handlers still calls the removed one, so a handler can run
// after this returns. An unknown token is ignored.
void TMyAudioMessageManager::Unsubscribe(int token)
{
    const std::lock_guard guard(FLock);
    FDeviceHandlers.erase(token);
    FVolumeHandlers.erase(token);
}

void TMyAudioMessageManager::SendDefeaultAudioDeviceChanged(bool audioInChanged, bool audioOutChanged)
{
    std::vector<TDeviceHandler> handlers;
    {
        const std::lock_guard guard(FLock);
        for (const auto& [token, handler] : FDeviceHandlers)
            handlers.push_back(handler);
    }
    // In subscription order, outside the lock, so a subscriber may subscribe or send itself.
    for (const TDeviceHandler& handler : handlers)
        handler({audioInChanged, audioOutChanged});
}

void TMyAudioMessageManager::SendAudioInVolumeChanged(unsigned volume)
{
    SendVolumeChanged(TAudioSide::In, volume);
}

void TMyAudioMessageManager::SendAudioOutVolumeChanged(unsigned volume)
{
    SendVolumeChanged(TAudioSide::Out, volume);
}

void TMyAudioMessageManager::SendVolumeChanged(TAudioSide side, unsigned volume)
{
    std::vector<TVolumeHandler> handlers;
    {
        const std::lock_guard guard(FLock);
        for (const auto& [token, handler] : FVolumeHandlers)
            handlers.push_back(handler);
    }
    for (const TVolumeHandler& handler : handlers)
        handler(side, volume);
}

} // namespace sonyx
