#pragma once

#include <QString>
#include <QStringList>

// What Updater is asked to do; its first argument.
namespace UpdaterMode {
inline const QString MainUp = QStringLiteral("MAIN_UP");
inline const QString WebView2Up = QStringLiteral("WEBVIEW2_UP");
inline const QString PluginUp = QStringLiteral("PLUGIN_UP");
} // namespace UpdaterMode

// The arguments Updater takes after its mode: the build number, this program's
// file name without folder, this process's id and the download address.
QStringList UpdaterArguments(const QString& mode, qint32 version, const QString& address);

// Starts the Updater of the program folder with those arguments and does not
// wait for it. False when it could not be started.
bool StartUpdater(const QString& mode, qint32 version, const QString& address,
                  const QString& programFolder = QString());
