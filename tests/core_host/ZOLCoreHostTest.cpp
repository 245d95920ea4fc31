// A host that knows ZOLCore only through its public header and the library file.
#include "ZOLCore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Owns the library handle for one scope. Objects obtained from the library must be released before
// this one ends, because dlclose may unmap the code they run.
class LoadedLibrary
{
public:
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
    // not at its first call; RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    LoadedLibrary() : FHandle(dlopen(ZOLCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    template <typename Function> Function Symbol(const char* name) const
    {
        return reinterpret_cast<Function>(dlsym(FHandle, name));
    }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    void* FHandle;
};

// An unreadable file gives an empty string, so the check after unregistering holds whether the
// entry or the whole file is gone.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ZOLCoreHost, CreatesTheMessengerThroughTheExportedFunction)
{
    LoadedLibrary library;
    ASSERT_TRUE(library) << dlerror();
    const auto create = library.Symbol<ZOLCreateMessengerFunc>("ZOLCreateMessenger");
    ASSERT_NE(create, nullptr);
    {
        // The messenger and command pointers live in this inner block, so they are released while
        // the library is still loaded and the event loop can still run its code.
        ZOLPtr<IMessenger> messenger = ZOLPtr<IMessenger>::Adopt(create());
        ASSERT_TRUE(messenger);
        EXPECT_EQ(messenger->Info(), "ZOL Core Library / Version 1.0");
        struct Sink : IMessengerEvents
        {
            int tests = 0;
            void OnTest() override { ++tests; }
        } sink;
        messenger->Advise(&sink);
        messenger->Test();
        EXPECT_EQ(sink.tests, 1);
        ZOLPtr<IMessengerCommand> command = messenger->Command();
        EXPECT_TRUE(command);
        EXPECT_EQ(messenger->UserList()->Count(), 0);
        EXPECT_EQ(messenger->Close(), ZOL_S_OK);
    }
    // Objects released above are deleted by the event loop.
    QCoreApplication::processEvents();
}

TEST(ZOLCoreHost, PerUserRegistrationRecordsTheLibraryPath)
{
    QTemporaryDir config;
    // Set before DllInstall runs, so the registry file lands in the temporary folder and not in
    // the user's own configuration.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    LoadedLibrary library;
    ASSERT_TRUE(library);
    const auto install = library.Symbol<ZOLResult (*)(bool, const char*)>("DllInstall");
    const QString registry = config.path() + "/qirra/registry.ini";

    EXPECT_EQ(install(true, "user"), ZOL_S_OK);
    EXPECT_TRUE(readAll(registry).contains(QStringLiteral("Library=") + QString::fromUtf8(ZOLCORE_LIBRARY)));
    EXPECT_EQ(install(false, "user"), ZOL_S_OK);
    EXPECT_FALSE(readAll(registry).contains(QStringLiteral("Library=")));
    EXPECT_EQ(install(true, ""), ZOL_E_NOTIMPL);
    qunsetenv("XDG_CONFIG_HOME");
}
