/*
 * Hands a fake core event to the handler's OnEvent and checks two things at once: the packet a
 * case receives points at the event's own bytes, and the event is held by one extra reference
 * while the case runs. The case records what it saw in locals, which are compared once OnEvent has
 * returned.
 */
#include "untMainHandler.h"
#include "untMessengerClient.h"
#include "untZOLPacket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The core's event data as the host sees it: counted references over its bytes.
class TFakeData final : public IZOLData
{
public:
    explicit TFakeData(std::string body) : FBody(std::move(body)) {}
    uint32_t AddRef() noexcept override { return ++FRefCount; }
    // Releasing only counts down and frees nothing, because the test keeps this object on the
    // stack and reads the count afterwards.
    uint32_t Release() noexcept override { return --FRefCount; }
    int32_t PTG() noexcept override { return PTG_IMS_CHAT; }
    int32_t PTC() noexcept override { return PTC_IMS_CHAT_RECV_MSG; }
    std::string Body() noexcept override { return FBody; }
    std::string_view BodyView() noexcept override { return FBody; }

    uint32_t References() const { return FRefCount; }

private:
    std::string FBody;
    uint32_t FRefCount = 1;
};

} // namespace

// The dispatcher reads the core's bytes in place and lets them go after the dispatch.
TEST(MainHandlerReceive, DispatchesTheCoreBytesWithoutCopyingThem)
{
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    TFakeData data(R"({"params":{"roomId":"r-1","msg":"hi"}})");
    const char* seenBytes = nullptr;
    QString seenRoom;
    uint32_t referencesDuringDispatch = 0;
    handler.SetCase(PTC_IMS_CHAT_RECV_MSG, [&](const TZOLPacket& packet) {
        seenBytes = packet.BodyUtf8().data();
        seenRoom = packet.GetJsonParamValues("roomId");
        referencesDuringDispatch = data.References();
        return TDispatchFlow::End;
    });

    handler.OnEvent(&data);

    EXPECT_EQ(seenBytes, data.BodyView().data());
    EXPECT_EQ(seenRoom, QStringLiteral("r-1"));
    // One reference from the creator plus one held during the dispatch.
    EXPECT_EQ(referencesDuringDispatch, 2u);
    EXPECT_EQ(data.References(), 1u);
}
