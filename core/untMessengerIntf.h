#pragma once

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
