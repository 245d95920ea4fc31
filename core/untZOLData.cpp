#include "untZOLData.h"

#include "untZOLPacket.h"

TZOLData::TZOLData(const TZOLPacket& packet) : FPTG(packet.PTG()), FPTC(packet.PTC())
{
    // A body of white space only is handed over as empty text.
    if (!packet.BodyUtf8().trimmed().isEmpty())
        FBody = packet.BodyUtf8().toStdString();
}
