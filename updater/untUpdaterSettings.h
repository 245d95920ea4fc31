#pragma once

#include <QString>

// Updater reads and writes the settings file Qirra uses: udata/config.ini below
// the data root.
QString UpdaterSettingsFile();
// The installed version, "version" in section "config".
bool WriteInstalledVersion(const QString& version);
// [UPDATE] PublicKey: the key packages must be signed with (64 hex digits).
QString PackagePublicKey();
// [UPDATE] CaFile: a PEM file of authorities trusted beside the system's; empty for none.
QString ExtraCaFile();
