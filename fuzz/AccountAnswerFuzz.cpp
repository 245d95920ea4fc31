// A delivered answer of the API server's account routes, read as the sign-up,
// find and reset windows read it.
#include "FuzzSupport.h"
#include "untAccountApi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TAccountAnswer answer(true, fuzz::Bytes(data, size).toByteArray());
    (void)answer.Result();
    (void)answer.Reason();
    for (const std::string_view name : {"userid", "token", "sms_token"})
        (void)answer.Text(name);
    return 0;
}
