#include "untMessengerProtocol.h"
#include "untZOLData.h"
#include "untZOLObject.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Cuts one frame and hands the packet to the host as the messenger does.
ZOLPtr<TZOLData> ReceiveOne(const QByteArray& body, const char** packetBytes = nullptr)
{
    TZOLProtocol protocol;
    ZOLPtr<TZOLData> data;
    protocol.SetOnPacket([&](TZOLPacket& packet) {
        if (packetBytes)
            *packetBytes = packet.BodyUtf8().data();
        data = MakeZOL<TZOLData>(packet);
    });
    protocol.PutData(TZOLProtocol::MakePacket(PTG_IMS_CHAT, PTC_IMS_CHAT_RECV_MSG, QByteArrayView(body)));
    return data;
}

} // namespace

TEST(ZOLData, SharesThePacketBodyAndKeepsItAfterThePacketIsGone)
{
    const QByteArray body = R"({"params":{"msg":"안녕하세요"}})";
    const char* packetBytes = nullptr;
    const ZOLPtr<TZOLData> data = ReceiveOne(body, &packetBytes);
    ASSERT_TRUE(data);
    // The packet is gone here; the event data still holds the very same bytes.
    EXPECT_EQ(data->BodyView().data(), packetBytes);
    EXPECT_EQ(data->BodyView(), body.toStdString());
    EXPECT_EQ(data->Body(), body.toStdString());
    EXPECT_EQ(data->PTC(), PTC_IMS_CHAT_RECV_MSG);
}

TEST(ZOLData, BodyOfWhiteSpaceOnlyIsHandedOverEmpty)
{
    for (const QByteArray& body : {QByteArray(" \r\n\t"), QByteArray()}) {
        const ZOLPtr<TZOLData> data = ReceiveOne(body);
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->BodyView().empty());
        EXPECT_TRUE(data->Body().empty());
    }
}
