#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TVqJSONParser;
class TVqStringItem;
class TVqStringList;
class TZOLPacket;
struct TPluginButtonInfo;

// The three plug-in lists, keyed by "pid", for the whole run: the records of
// the last catalogue answer, the installed plug-ins (the sections of
// plugin.ini) and the EXE plug-ins started in this run ("processId").
TVqStringList& PluginCatalogue();
TVqStringList& InstalledPlugins();
TVqStringList& RunningPlugins();

// The installed record first, else the catalogue's; null when neither has it.
TVqStringItem* FindPlugin(const QString& pid);

// Ids become folder and file names: letters, digits, "_", "." and "-", at most
// 64, beginning with a letter or digit. Records of other ids are not kept.
bool IsValidPluginId(const QString& pid);
// <data root>/plugin, and the folder of one plug-in below it (empty for an invalid id).
QString PluginRootFolder();
QString PluginFolder(const QString& pid);
QString PluginIniPath();
// The menu icon: plugin/<pid>/<pid>.png.
QString PluginIconPath(const QString& pid);

// A path of a record ("%APP%" for the data root with a trailing "/", "\" read
// as "/"): none unless it names a place inside the plug-in's own folder, also
// after every symbolic link on the way is resolved.
std::optional<QString> ResolvePluginPath(const QString& pid, const QString& text);

// "p_extra_data" as an object (text beginning with "{", the two characters
// backslash and n read as a line break); null when it is none.
std::unique_ptr<TVqJSONParser> PluginExtraData(const TVqStringItem& record);
// One member of it, found by the look-up rule; empty when absent.
QString GetPluginExtraValue(const QString& pid, std::string_view name);
bool IsPluginType(const TVqStringItem& record, const QString& type);

// Reads plugin.ini into the installed list; a file that cannot be read leaves it empty.
void LoadInstalledPlugins();
// A 0x110002 answer with "result" "success" replaces the catalogue; any other is ignored.
void LoadServerPluginList(const TZOLPacket& packet);
// Installed plug-ins still in the catalogue take the catalogue's texts (their
// own menu icon address stays); then the installed list is read again.
void UpdatePluginIni();
// The record's section of plugin.ini, line breaks of the comment and the
// extra data written as backslash and n.
bool WritePluginSection(const TVqStringItem& record);
bool ErasePluginSection(const QString& pid);

// The installed plug-ins that get a button, in list order, with their icon when it is there.
QList<TPluginButtonInfo> InstalledPluginButtons();
