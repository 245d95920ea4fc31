/*
 * Gives the host its C entry points: one creates a messenger, the other writes or erases the
 * library's own path in the per-user registry file. Exceptions end as a null pointer or a failure
 * code, so none crosses the C boundary.
 */
#include "untIniFile.h"
#include "untMessenger.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

const QString RegistrySection = QStringLiteral("ZOLCore.Messenger");

QString libraryPath()
{
    Dl_info info{};
    // Looking up the address of a function in this library yields the file it was loaded from.
    if (dladdr(reinterpret_cast<const void*>(&DllInstall), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

} // namespace

extern "C" ZOL_EXPORT IMessenger* ZOLCreateMessenger()
{
    try {
        return new TMessenger();
    } catch (...) {
        return nullptr;
    }
}

extern "C" ZOL_EXPORT ZOLResult DllInstall(bool install, const char* cmdLine)
{
    // Only the per-user registration exists here; there is no machine-wide registry.
    if (!cmdLine || QLatin1String(cmdLine) != QLatin1String("user"))
        return ZOL_E_NOTIMPL;
    try {
        const TIniFile registry(UserRegistryFileName());
        if (!install)
            return registry.EraseSection(RegistrySection) ? ZOL_S_OK : ZOL_E_FAIL;
        const QString path = libraryPath();
        if (path.isEmpty())
            return ZOL_E_FAIL;
        if (registry.WriteString(RegistrySection, QStringLiteral("Library"), path))
            return ZOL_S_OK;
        // A failed write takes the whole section away again, so no half registration stays behind.
        registry.EraseSection(RegistrySection);
        return ZOL_E_FAIL;
    } catch (...) {
        return ZOL_E_FAIL;
    }
}
