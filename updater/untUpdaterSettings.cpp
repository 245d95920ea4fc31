/*
 * Reads and writes the updater's settings in one INI file below the data root. Each call builds
 * its own TIniFile, so no value is kept here between calls.
 */
#include "untUpdaterSettings.h"

#include "VqUtils.h"
#include "untIniFile.h"
#include "untSettingDefaults.h"

namespace {

const QString UpdateSection = QStringLiteral("UPDATE");

} // namespace

QString UpdaterSettingsFile()
{
    return GetDataRoot() + QStringLiteral("/udata/config.ini");
}

bool WriteInstalledVersion(const QString& version)
{
    return TIniFile(UpdaterSettingsFile())
        .WriteString(QStringLiteral("config"), QStringLiteral("version"), version);
}

QString PackagePublicKey()
{
    // The built-in key is passed as the default for a settings file that names none.
    return TIniFile(UpdaterSettingsFile())
        .ReadString(UpdateSection, QStringLiteral("PublicKey"), QString::fromLatin1(PackagePublicKeyDefault));
}

QString ExtraCaFile()
{
    return TIniFile(UpdaterSettingsFile()).ReadString(UpdateSection, QStringLiteral("CaFile"), QString());
}
