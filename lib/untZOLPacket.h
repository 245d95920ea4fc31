#pragma once

#include "untVqJSON.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

// One received packet with its parsed JSON body. The frame fields are filled by
// the frame cutter; the host's dispatcher fills only PTG, PTC and the body.
class TZOLPacket
{
public:
    QString Header() const { return FHeader; }
    void SetHeader(const QString& header) { FHeader = header; }
    qint32 Version() const { return FVersion; }
    void SetVersion(qint32 version) { FVersion = version; }
    qint16 Channel() const { return FChannel; }
    void SetChannel(qint16 channel) { FChannel = channel; }
    qint32 PacketID() const { return FPacketID; }
    void SetPacketID(qint32 packetId) { FPacketID = packetId; }
    quint8 EncMode() const { return FEncMode; }
    void SetEncMode(quint8 encMode) { FEncMode = encMode; }
    quint8 BodyType() const { return FBodyType; }
    void SetBodyType(quint8 bodyType) { FBodyType = bodyType; }
    qint32 PTG() const { return FPTG; }
    void SetPTG(qint32 ptg) { FPTG = ptg; }
    qint32 PTC() const { return FPTC; }
    void SetPTC(qint32 ptc) { FPTC = ptc; }

    QString Body() const { return QString::fromUtf8(FBody); }
    // The body's bytes, valid as long as this packet lives; copy them to keep them.
    QByteArrayView BodyUtf8() const { return FBody; }
    // Who keeps the body's bytes alive: a packet built from this one shares them
    // instead of copying.
    const std::shared_ptr<const void>& BodyOwner() const { return FBodyOwner; }
    // Takes the text; it is parsed when first read (handlers that only look at the
    // codes never pay for it). A text that is no JSON gives a reader without a tree.
    void SetBody(QByteArray utf8);
    void SetBody(const QString& text) { SetBody(text.toUtf8()); }
    // Borrows bytes that owner keeps alive.
    void SetBody(QByteArrayView utf8, std::shared_ptr<const void> owner);

    // The reader over the body; without a body (or with one that is no JSON) it
    // holds no tree and its getters raise.
    const TVqJSONParser& Json() const;
    // "params" as an object / as an array; null when it is not one.
    const TJsonValue* JsonParam() const;
    const TJsonValue* JsonParamArray() const;
    bool JsonParamIsExist() const { return JsonParam() != nullptr; }
    QString GetJsonParamValues(std::string_view name) const;
    // The body's "result" is "success"; false without a body.
    bool IsSuccess() const;
    // The room the packet is about: the body\'s "roomId", else the one in "params".
    QString RoomID() const;

    // "PTG:0x00050000, PTC:0x00050006\r\nBODY:..." for log lines.
    QString ToString() const;

private:
    const TJsonValue* Params() const;

    QString FHeader;
    qint32 FVersion = 0;
    qint16 FChannel = 0;
    qint32 FPacketID = 0;
    quint8 FEncMode = 0;
    quint8 FBodyType = 0;
    qint32 FPTG = 0;
    qint32 FPTC = 0;
    std::shared_ptr<const void> FBodyOwner;
    QByteArrayView FBody;
    mutable std::unique_ptr<TVqJSONParser> FJS; // null until the body is first read
};
