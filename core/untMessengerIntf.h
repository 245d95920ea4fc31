#pragma once

#include <QtGlobal>

class TMessengerSocket;
class TZOLPacket;

// Handlers that see every received packet before the host's OnEvent, in the
// order they were registered with the messenger.
class IMessengerProtocolHandler
{
public:
    virtual void ProcessPacket(const TZOLPacket& packet) = 0;

protected:
    ~IMessengerProtocolHandler() = default;
};

// What the command sender needs of the messenger that owns it.
class IMessengerCommandOwner
{
public:
    virtual TMessengerSocket& CurrentSocket() = 0;
    // Signed in as the host sees it, which stays true while the session reconnects.
    virtual bool IsLogin() const = 0;
    // Signed in on the current link: requests may go out now.
    virtual bool IsLinkSignedIn() const = 0;
    virtual int OfflineBufferMaxFrames() const = 0;
    virtual qint64 OfflineBufferMaxBytes() const = 0;

protected:
    ~IMessengerCommandOwner() = default;
};
