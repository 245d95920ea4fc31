/*
 * Manages the desktop session's autostart entry; the query and both changes work on the same entry
 * name.
 */
#include "untConfigAutoStart.h"

#include "VqUtils.h"
#include "untProgramStartup.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString EntryName = QStringLiteral("qirra");

} // namespace

bool IsAutoStartRegistered()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/autostart/") + EntryName + QStringLiteral(".desktop");
    // Only the file's presence counts; its contents are not read, so an entry marked Hidden=true
    // still reports as registered.
    return QFileInfo(path).isFile();
}

bool SetAutoStart(bool enabled)
{
    if (enabled)
        return SetAutoRunValue(EntryName, GetExeFolder() + QStringLiteral("Qirra"), QString());
    return DeleteAutoRunValue(EntryName);
}
