#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The download address of a plug-in file: the text itself when it begins with
// "http", else the file server's download address for that server file.
QString PluginDownloadAddress(const QString& fileOrAddress);
// Where the detached signature of that file is offered: the same address with
// ".sig" after its path (or after the server file's name).
QString PluginSignatureAddress(const QString& fileOrAddress);

// Starts a program that carries a valid signature, with the arguments as given
// (no shell) and its own folder as the working folder; a plug-in's program gets
// a fresh hand-shake nonce. The reason when it was refused; process id 0 (and a
// log line) when it could not start.
struct TPluginStart
{
    qint64 ProcessId = 0;
    std::optional<QString> Refusal;
};
TPluginStart StartSignedProgram(const QString& program, const QStringList& arguments,
                                const QString& pluginId = QString());

// Opens a URL plug-in in its window or starts an EXE plug-in with the main
// window's id as its only argument; Updater installs an EXE plug-in whose
// program is missing. Unknown ids, refused paths and signatures are told on the owner.
void RunPlugin(QWidget* owner, const QString& pid);
// Closes the plug-in's window and ends the program it started in this run.
void ClosePlugin(const QString& pid);
// Every plug-in of the running list, which is emptied.
void CloseAllPlugins();
// Runs the installed plug-ins whose "auto_start" is "1", in list order.
void AutoStartPlugins();
// Asks first when the catalogue offers the plug-in (false when the user says
// no), then closes it, removes its section and runs its own uninstaller.
bool UninstallPlugin(QWidget* owner, const QString& pid);
// The main window's plug-in buttons follow the installed list.
void RebuildPluginButtons();
