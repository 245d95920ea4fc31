// Server addresses from the two outside sources: the arguments (one per line,
// "-host value" or "-host:value") and the same bytes as tessel.ini. Each list
// then goes through the core's list of "host:port[:ssl];..." entries.
#include "FuzzSupport.h"
#include "untAddressConfig.h"
#include "untMessengerServerList.h"

namespace {

QString iniPath;

// Without plain connections allowed, only TLS entries come out, in turn or at random.
void walkServerList(const QString& address)
{
    TServerList list;
    list.SetServerAddress(address);
    for (int turn = 0; turn <= list.Count(); ++turn) {
        for (const bool random : {false, true}) {
            const std::optional<TServerItem> item = list.Next(random, false);
            if (item && !item->UseSSL)
                __builtin_trap();
            (void)list.Next(random, true);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    iniPath = fuzz::Prepare() + QStringLiteral("/tessel.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes = fuzz::Bytes(data, size);
    TAddressConfig switched;
    (void)ApplyHostSwitch(switched, QStringList{QStringLiteral("Qirra")} + fuzz::Text(bytes).split(u'\n'));
    walkServerList(switched.VqsAddress);

    fuzz::WriteFile(iniPath, bytes);
    TAddressConfig configured;
    InitAddressConfig(configured, iniPath);
    if (configured.ApiUrl.endsWith(u'/') || configured.FileUrl.endsWith(u'/'))
        __builtin_trap();
    walkServerList(configured.VqsAddress);
    return 0;
}
