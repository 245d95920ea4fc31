#pragma once

#include "untZOLPacket.h"

#include <QString>

// A packet as the server sends it: its group is the upper half of its code.
inline TZOLPacket PacketOf(qint32 ptc, const QString& body = QString())
{
    TZOLPacket packet;
    packet.SetPTG(ptc & ~0xFFFF);
    packet.SetPTC(ptc);
    packet.SetBody(body);
    return packet;
}
