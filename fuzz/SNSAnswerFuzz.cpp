// What an outside sign-in provider sends back: the first byte picks the
// provider and whether the rest is its token answer, its profile answer or the
// address its page redirects to ("{state}" there stands for the sign-in's own
// state, so the reading past the state check is reached too).
#include "FuzzSupport.h"
#include "untSNSAuth.h"

#include <array>

namespace {

constexpr int Providers = 5;
std::array<std::unique_ptr<TCustomSNSAuth>, Providers> providers;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    const TSNSProviderConfig config{
        QStringLiteral("https://auth.sns.example"), QStringLiteral("https://token.sns.example"),
        QStringLiteral("https://api.sns.example"), QStringLiteral("client-1"), QStringLiteral("secret-1")};
    for (int type = 0; type < Providers; ++type)
        providers[type] =
            TCustomSNSAuth::Create(TSNSType(type), config, QStringLiteral("https://api.qirra.example"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TCustomSNSAuth& auth = *providers[data[0] % Providers];
    const QByteArrayView rest = fuzz::Bytes(data + 1, size - 1);
    switch (data[0] / Providers % 3) {
    case 0:
        auth.TakeTokenAnswer(rest.toByteArray());
        break;
    case 1:
        auth.TakeProfileAnswer(rest.toByteArray());
        break;
    default: {
        const QUrl redirect(fuzz::Text(rest).replace(QStringLiteral("{state}"), auth.State()));
        (void)auth.IsWatchedAddress(redirect);
        (void)auth.TakeRedirect(redirect);
    }
    }
    return 0;
}
