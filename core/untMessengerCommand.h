#pragma once

#include "untMessengerIntf.h"
#include "untZOLObject.h"

#include <QByteArray>

class TMessenger;

// Writes request frames and applies the send rule: now when connected, into the
// offline buffer while signed in but reconnecting, otherwise tried anyway.
class TMessengerCommand final : public TZOLObject<IMessengerCommand>, public IMessengerProtocolHandler
{
public:
    explicit TMessengerCommand(TMessenger& owner) : FOwner(&owner) {}

    ZOLResult SendCommand(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept override;
    ZOLResult SignUp(const std::string& body) noexcept override;
    ZOLResult SendCommandJson(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept override;

    void ProcessPacket(const TZOLPacket&) override {}

    // After a successful login answer: everything buffered goes out in one send.
    void SendBuffer();
    void ClearSendBuffer();
    int BufferedFrames() const { return FBufferedFrames; }

    // Close of the messenger: later calls fail instead of reaching it.
    void Detach() { FOwner = nullptr; }

    // A request body with the caller's JSON object (or an empty one) as "params".
    static QByteArray WrapParams(const std::string& body);

private:
    void ApplySendRule(const QByteArray& frame);
    void BufferFrame(const QByteArray& frame);

    TMessenger* FOwner;
    QByteArray FSendBuffer;
    int FBufferedFrames = 0;
};
