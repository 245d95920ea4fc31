#pragma once

#include "ZOLPacketCodes.h"
#include "untZOLPacket.h"

#include <QString>
#include <QTime>

// Each push is newer than the last, from another member, so it always counts
// and moves; its time is a second after the last one's, as the server writes it.
inline TZOLPacket pushOf(const QString& room, qint64 cId)
{
    const QString sentAt = QTime(0, 0).addSecs(int(cId % 86400)).toString(QStringLiteral("HH:mm:ss"));
    const QString fields = QStringLiteral(R"("roomId":"%1","cId":"%2","chatId":"c-%2","senderId":"u-other",)"
                                          R"("chatType":"0","messageType":"0","title":"새 메시지 %2",)"
                                          R"("message":"새 메시지","regDate":"2025-06-01 %3")")
                               .arg(room)
                               .arg(cId)
                               .arg(sentAt);
    TZOLPacket packet;
    packet.SetPTG(PTG_IMS_CHAT);
    packet.SetPTC(PTC_IMS_CHAT_RECV_MSG);
    packet.SetBody(QStringLiteral("{%1,\"params\":{%1}}").arg(fields).toUtf8());
    return packet;
}
