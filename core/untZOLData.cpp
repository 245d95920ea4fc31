#include "untZOLData.h"

#include "untZOLPacket.h"

TZOLData::TZOLData(const TZOLPacket& packet) : FPTG(packet.PTG()), FPTC(packet.PTC())
{
    // A body of white space only is handed over as empty text.
    const QByteArrayView body = packet.BodyUtf8();
    if (body.trimmed().isEmpty())
        return;
    FBodyOwner = packet.BodyOwner();
    FBody = std::string_view(body.data(), static_cast<size_t>(body.size()));
}
