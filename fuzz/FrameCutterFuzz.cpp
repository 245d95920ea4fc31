// Feeds arbitrary bytes, in chunk sizes taken from the input, through the frame
// reader and parses every body.
#include "FuzzSupport.h"
#include "untMessengerProtocol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    TZOLProtocol protocol;
    protocol.SetOnPacket([](TZOLPacket& packet) {
        (void)packet.GetJsonParamValues("roomId");
        (void)packet.JsonParamArray();
        (void)packet.ToString();
    });
    protocol.SetOnError([&protocol](const QString&) { protocol.Clear(); });
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    for (size_t at = 0; at < size - 1; at += chunk)
        protocol.PutData(QByteArrayView(bytes + at, static_cast<qsizetype>(std::min(chunk, size - 1 - at))));
    return 0;
}
