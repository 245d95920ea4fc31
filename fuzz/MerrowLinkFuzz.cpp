// The command line of a second start, one argument per line: the switch reader
// over all of them and the link readers over each.
#include "FuzzSupport.h"
#include "untProgramStartup.h"
#include "untSharedRoutines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList arguments =
        QStringList{QStringLiteral("Qirra")} + fuzz::Text(fuzz::Bytes(data, size)).split(u'\n');
    (void)HasMultiSwitch(arguments);
    for (const QString& argument : arguments) {
        (void)GetJoinLinkParam(argument);
        // A password-reset link carries these; the reset screen reads them.
        for (const char* name : {"userid", "token", "mode"})
            (void)GetUrlQueryValue(argument, QLatin1String(name));
    }
    return 0;
}
