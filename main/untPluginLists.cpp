/*
 * Keeps the three plug-in lists the program shares (offered, installed, running) and ties their
 * records to plugin.ini and the plug-in folders. LoadServerPluginList fills the catalogue,
 * WritePluginSection copies one of its records into plugin.ini, and LoadInstalledPlugins reads
 * that file back into the installed list. Writing or erasing a section changes only the file, so a
 * reload has to follow, and record pointers from the installed list must be fetched again after
 * it. Both loaders let in only ids that pass IsValidPluginId, because the id also names the
 * plug-in's folder.
 */
#include "untPluginLists.h"

#include "VqList.h"
#include "VqUtils.h"
#include "untIniFile.h"
#include "untMainScreens.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace {

// The keys of a section in plugin.ini, in the order they are written.
const char* const SectionKeys[] = {"pid",        "p_name",          "p_ver",   "p_type",    "p_data",
                                   "p_icon_url", "p_menu_icon_url", "p_maker", "p_comment", "p_extra_data"};

// These two values may span several lines, while an ini entry is one line, so they are written
// through EscapeLineBreaks. PluginExtraData turns the written backslash-n back into a line break
// before parsing.
bool isEscapedKey(const QString& key)
{
    return key == u"p_comment" || key == u"p_extra_data";
}

// Where a path really leads: its nearest existing ancestor resolved, the rest
// (which does not exist, so holds no link) appended.
QString realPath(const QString& path)
{
    QFileInfo info(path);
    QString rest;
    // Climbs one level per round: if only /d/plugin exists, /d/plugin/a/b.exe leaves rest as
    // "/b.exe", then "/a/b.exe". The root is its own parent, and the test for that keeps the loop
    // from running forever.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return path;
        rest = u'/' + info.fileName() + rest;
        info = QFileInfo(parent);
    }
    return info.canonicalFilePath() + rest;
}

bool isInside(const QString& path, const QString& folder)
{
    // The added slash keeps /plugin/ab from counting as inside /plugin/a, and the folder is not
    // inside itself. An empty folder would otherwise let every absolute path through.
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

} // namespace

TVqStringList& PluginCatalogue()
{
    static TVqStringList list;
    return list;
}

TVqStringList& InstalledPlugins()
{
    static TVqStringList list;
    return list;
}

TVqStringList& RunningPlugins()
{
    static TVqStringList list;
    return list;
}

TVqStringItem* FindPlugin(const QString& pid)
{
    // The installed record wins over the catalogue's, so a key that is not kept in plugin.ini may
    // be missing from the result.
    if (TVqStringItem* installed = InstalledPlugins().GetItem(pid))
        return installed;
    return PluginCatalogue().GetItem(pid);
}

bool IsValidPluginId(const QString& pid)
{
    // The first character must be a letter or digit, so ".." and ".x" fail, and a slash never
    // matches. PluginFolder relies on this when it joins the id to the root.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$"));
    return valid.match(pid).hasMatch();
}

QString PluginRootFolder()
{
    return GetDataRoot() + QStringLiteral("/plugin");
}

QString PluginFolder(const QString& pid)
{
    return IsValidPluginId(pid) ? PluginRootFolder() + u'/' + pid : QString();
}

QString PluginIniPath()
{
    return PluginRootFolder() + QStringLiteral("/plugin.ini");
}

QString PluginIconPath(const QString& pid)
{
    const QString folder = PluginFolder(pid);
    return folder.isEmpty() ? QString() : folder + u'/' + pid + QStringLiteral(".png");
}

std::optional<QString> ResolvePluginPath(const QString& pid, const QString& text)
{
    const QString folder = PluginFolder(pid);
    if (folder.isEmpty() || text.trimmed().isEmpty())
        return std::nullopt;
    QString path = text.trimmed();
    path.replace(u'\\', u'/');
    // The first %APP% becomes the data root with a slash: with the root /d,
    // "%APP%\plugin\abc\run.exe" turns into "/d//plugin/abc/run.exe", and cleanPath removes the
    // doubled slash.
    const qsizetype app = path.indexOf(QStringLiteral("%APP%"));
    if (app >= 0)
        path.replace(app, 5, GetDataRoot() + u'/');
    // A ".." segment is refused before cleanPath could fold it away; a name such as "a..b" is
    // still allowed. Relative paths are refused too.
    if (!QDir::isAbsolutePath(path) || path.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    path = QDir::cleanPath(path);
    if (!isInside(path, folder))
        return std::nullopt;
    // Links anywhere on the way count where they lead, the folder's own included.
    const QString realFolder = realPath(folder);
    const QString realPlace = realPath(path);
    if (!isInside(realPlace, realFolder) || !isInside(realFolder, realPath(PluginRootFolder())))
        return std::nullopt;
    // The path comes back as written, not as its links resolve, and it need not exist, so callers
    // test for the file themselves.
    return path;
}

std::unique_ptr<TVqJSONParser> PluginExtraData(const TVqStringItem& record)
{
    const QString text = record.GetValues(u"p_extra_data").trimmed();
    if (!text.startsWith(u'{'))
        return nullptr;
    QString json = text;
    // Between JSON tokens a backslash-n is an error but a real line break is plain white space, so
    // the escaped form is undone before parsing.
    json.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    std::unique_ptr<TVqJSONParser> parser = ParseJsonText(json);
    if (!parser->HasTree() || !parser->JSON()->IsObject())
        return nullptr;
    return parser;
}

QString GetPluginExtraValue(const QString& pid, std::string_view name)
{
    const TVqStringItem* record = FindPlugin(pid);
    const std::unique_ptr<TVqJSONParser> extra = record ? PluginExtraData(*record) : nullptr;
    return extra ? extra->GetString(name) : QString();
}

bool IsPluginType(const TVqStringItem& record, const QString& type)
{
    return record.GetValues(u"p_type").compare(type, Qt::CaseInsensitive) == 0;
}

void LoadInstalledPlugins()
{
    TVqStringList& installed = InstalledPlugins();
    // Cleared before reading, so after an exception the list holds only the sections read up to
    // then, and none if the file could not be opened.
    installed.Clear();
    try {
        const TIniFile ini(PluginIniPath());
        for (const QString& section : ini.ReadSections()) {
            // Of two sections with the same id the first stays; the same goes for repeated names
            // within a section.
            if (!IsValidPluginId(section) || installed.GetItem(section)) {
                Logger().e(QStringLiteral("plugin.ini: section skipped: ") + section);
                continue;
            }
            TStringListEx& items = installed.Add(section).Items();
            for (const QString& line : ini.ReadSectionValues(section)) {
                if (items.IndexOfName(line.section(u'=', 0, 0)) < 0)
                    items.Add(line);
            }
        }
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("plugin.ini"), error);
    }
}

void LoadServerPluginList(const TZOLPacket& packet)
{
    const TJsonValue* params = packet.JsonParamArray();
    // A failed answer returns before the list is cleared, so the catalogue from the last good one
    // stays in use.
    if (packet.Json().GetString("result") != u"success" || !params)
        return;
    TVqStringList& catalogue = PluginCatalogue();
    catalogue.Clear();
    for (const TJsonValue& element : params->GetArray()) {
        if (!element.IsObject())
            continue;
        const QString pid = JsonObjectValue(&element, "pid");
        if (!IsValidPluginId(pid) || catalogue.GetItem(pid)) {
            Logger().e(QStringLiteral("plug-in catalogue: entry skipped: ") + pid.left(80));
            continue;
        }
        TStringListEx& items = catalogue.Add(pid).Items();
        // Every member is kept, also those outside SectionKeys; p_install_data is one of them, and
        // the install needs it from here.
        for (const auto& member : element.GetObject()) {
            const QString name = QString::fromUtf8(member.name.GetString(), member.name.GetStringLength());
            if (items.IndexOfName(name) < 0)
                items.Add(name + u'=' + JsonValueText(member.value));
        }
    }
}

void UpdatePluginIni()
{
    if (InstalledPlugins().Count() == 0)
        LoadInstalledPlugins();
    const TIniFile ini(PluginIniPath());
    const TVqStringList& installed = InstalledPlugins();
    for (int i = 0; i < installed.Count(); ++i) {
        const TVqStringItem* own = installed.GetData(i);
        const TVqStringItem* offered = PluginCatalogue().GetItem(own->Key());
        if (!offered)
            continue;
        for (const char* key : SectionKeys) {
            const QString name = QString::fromLatin1(key);
            // Left as it was written at registration, which is also the only time the icon is
            // fetched.
            if (name == u"p_menu_icon_url")
                continue;
            const QString value = offered->GetValues(name);
            ini.WriteString(own->Key(), name, isEscapedKey(name) ? EscapeLineBreaks(value) : value);
        }
    }
    LoadInstalledPlugins();
}

bool WritePluginSection(const TVqStringItem& record)
{
    const TIniFile ini(PluginIniPath());
    bool written = true;
    for (const char* key : SectionKeys) {
        const QString name = QString::fromLatin1(key);
        const QString value = record.GetValues(name);
        // WriteString stands before the && so that it runs for each key even after an earlier one
        // failed; the result is true only when all were written.
        written = ini.WriteString(record.Key(), name, isEscapedKey(name) ? EscapeLineBreaks(value) : value) &&
                  written;
    }
    return written;
}

bool ErasePluginSection(const QString& pid)
{
    // The installed list in memory still holds the plug-in until LoadInstalledPlugins runs.
    return TIniFile(PluginIniPath()).EraseSection(pid);
}

QList<TPluginButtonInfo> InstalledPluginButtons()
{
    if (InstalledPlugins().Count() == 0)
        LoadInstalledPlugins();
    QList<TPluginButtonInfo> buttons;
    const TVqStringList& installed = InstalledPlugins();
    for (int i = 0; i < installed.Count(); ++i) {
        const TVqStringItem* record = installed.GetData(i);
        const QString icon = PluginIconPath(record->Key());
        // The icon path is left empty when no such file exists, for instance after a failed icon
        // download.
        buttons.append(
            {record->Key(), record->GetValues(u"p_name"), QFileInfo(icon).isFile() ? icon : QString()});
    }
    return buttons;
}
