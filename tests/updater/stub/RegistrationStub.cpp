// A library to register: its DllInstall records the call in the file named by
// QIRRA_TEST_REGISTRATION.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int DllInstall(bool install, const char* cmdLine)
{
    const char* record = std::getenv("QIRRA_TEST_REGISTRATION");
    if (!record)
        return -1;
    std::FILE* file = std::fopen(record, "w");
    if (!file)
        return -1;
    std::fprintf(file, "%d %s", install ? 1 : 0, cmdLine ? cmdLine : "");
    std::fclose(file);
    return 0;
}
