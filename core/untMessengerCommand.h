#pragma once

#include "untMessengerIntf.h"
#include "untZOLObject.h"

#include <QByteArray>

// Writes request frames and applies the send rule: now on a signed-in link, into
// the offline buffer while signed in but between links, otherwise tried anyway.
class TMessengerCommand final : public TZOLObject<IMessengerCommand>, public IMessengerProtocolHandler
{
public:
    explicit TMessengerCommand(IMessengerCommandOwner& owner) : FOwner(&owner) {}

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
    ZOLResult ApplySendRule(int32_t ptg, int32_t ptc, const QByteArray& frame);
    ZOLResult SendNow(int32_t ptg, int32_t ptc, const QByteArray& frame);
    ZOLResult BufferFrame(int32_t ptg, int32_t ptc, const QByteArray& frame);

    IMessengerCommandOwner* FOwner;
    QByteArray FSendBuffer;
    int FBufferedFrames = 0;
};
