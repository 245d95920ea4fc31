// A chat message's attachment and trace JSON, read as the timeline and the
// chat handlers read them.
#include "FuzzSupport.h"
#include "untSharedRoutines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString json = fuzz::Text(fuzz::Bytes(data, size));
    (void)GetMediaFileKind(GetAttachmentImageName(json));
    if (GetTraceNo(QStringLiteral("T1"), json).isEmpty())
        __builtin_trap();
    return 0;
}
