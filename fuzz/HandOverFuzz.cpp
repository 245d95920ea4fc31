// A message a second start sends to the running instance (the bytes after the
// length), read as the instance reads it.
#include "FuzzSupport.h"
#include "untProgramStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<THandOverRecord> record =
        HandOverWire::DecodeHandOver(fuzz::Bytes(data, size).toByteArray());
    if (!record)
        return 0;
    // What was read, sent again, reads the same.
    const std::optional<THandOverRecord> again =
        HandOverWire::DecodeHandOver(HandOverWire::EncodeHandOver(*record));
    if (!again || again->Kind != record->Kind || again->Text != record->Text)
        __builtin_trap();
    return 0;
}
