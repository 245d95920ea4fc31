/*
 * Reads and edits INI text as a list of lines. Each query loads the whole file, finds the
 * section's line range and then works inside it; each edit changes the lines it concerns and saves
 * the list, so comments, blank lines and unknown text elsewhere survive. The integer and boolean
 * methods go through ReadString and WriteString and so share their quoting and line-break rules.
 * No lock spans the load and the save, so of two edits made at once the later save wins.
 */
#include "untIniFile.h"

#include "VqUtils.h"
#include "untVqLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace {

struct TSectionRange
{
    int header = -1; // index of the "[name]" line, -1 when absent
    int end = -1;    // one past the section's last line
};

// Blanks inside the brackets are dropped too, so "[ Main ]" names Main. A line without the closing
// bracket is no header and counts as part of the section around it.
std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool isComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Key and raw value of a "key=value" line.
std::optional<std::pair<QString, QString>> keyValue(const QString& line)
{
    if (isComment(line))
        return std::nullopt;
    // Only the first equals sign separates: "a=b=c" is key a with value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return std::make_pair(line.left(eq).trimmed(), line.mid(eq + 1));
}

// Trims first and strips quotes second, so blanks inside the quotes survive. The size check keeps
// a lone quote, which would otherwise match itself and vanish.
QString unquote(const QString& raw)
{
    const QString value = raw.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A value the reader would change (outer blanks, a pair of outer quotes) is
// written inside one more pair of quotes, so it reads back as written.
QString quoted(const QString& value)
{
    return unquote(value) == value ? value : u'"' + value + u'"';
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Takes the first header with the name and ends at the next header of any name. For the lines [A],
// x=1, [B], section A gives header 0 and end 2. An absent section leaves both at -1.
TSectionRange findSection(const QStringList& lines, const QString& section)
{
    TSectionRange range;
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionName(lines.at(i));
        if (!name)
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = lines.size();
    return range;
}

// The first match wins. The search starts below the header and stops before the next one, so it
// meets no header lines.
int findKey(const QStringList& lines, const TSectionRange& range, const QString& key)
{
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto pair = keyValue(lines.at(i));
        if (pair && sameName(pair->first, key))
            return i;
    }
    return -1;
}

} // namespace

QStringList TIniFile::Load() const
{
    // A file that cannot be opened reads as no lines, so queries on it give their defaults.
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(u'\n');
    // The final line feed leaves an empty last piece. Save writes that line feed again, so keeping
    // the piece would add a blank line on every rewrite.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

bool TIniFile::Save(const QStringList& lines) const
{
    if (!MakePrivateFolder(QFileInfo(FFileName).path()))
        return false;
    // QSaveFile collects the text in a temporary file and replaces the real one only in commit.
    // Any earlier return leaves the old file as it was, and commit also reports a failed write.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || !MakePrivateFile(file))
        return false;
    file.write(lines.join(u'\n').toUtf8());
    file.write("\n");
    return file.commit();
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QStringList lines = Load();
    const TSectionRange range = findSection(lines, section);
    if (range.header < 0)
        return defaultValue;
    const int index = findKey(lines, range, key);
    return index < 0 ? defaultValue : unquote(keyValue(lines.at(index))->second);
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    // A line break would start a line of its own: a new key or section.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        Logger().e(QStringLiteral("%1: a line break in [%2] %3 was refused")
                       .arg(FFileName, EscapeLineBreaks(section), EscapeLineBreaks(key)));
        return false;
    }
    QStringList lines = Load();
    const QString line = key + u'=' + quoted(value);
    TSectionRange range = findSection(lines, section);
    if (range.header < 0) {
        // One blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(line);
        return Save(lines);
    }
    const int index = findKey(lines, range, key);
    if (index >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling but keeps its place.
        lines[index] = line;
        return Save(lines);
    }
    // Steps back over the blank lines that end the section, so the new key joins the others and
    // the gap before the next header stays. With [A], x=1, a blank line and [B], end is 3 and the
    // key goes in at 2. The bound stops the walk just below the header.
    int insertAt = range.end;
    while (insertAt > range.header + 1 && lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    lines.insert(insertAt, line);
    return Save(lines);
}

qint32 TIniFile::ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const
{
    return StrToIntDef(ReadString(section, key, QString()).trimmed(), defaultValue);
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, qint32 value) const
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // A missing key gives empty text here, so it takes the same path as text that is no number.
    const QString text = ReadString(section, key, QString()).trimmed();
    if (sameName(text, QStringLiteral("true")))
        return true;
    const std::optional<qint32> number = TryStrToInt(text);
    return number ? *number != 0 : defaultValue;
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) const
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSections() const
{
    QStringList sections;
    for (const QString& line : Load()) {
        const std::optional<QString> name = sectionName(line);
        // Repeated sections are listed once, in the spelling of the first.
        if (name && !sections.contains(*name, Qt::CaseInsensitive))
            sections.append(*name);
    }
    return sections;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    // A key never contains an equals sign, as keyValue cuts at the first one, so everything before
    // it is the key.
    for (const QString& line : ReadSectionValues(section))
        keys.append(line.left(line.indexOf(u'=')));
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    const QStringList lines = Load();
    const TSectionRange range = findSection(lines, section);
    QStringList values;
    QStringList seen;
    for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        const auto pair = keyValue(lines.at(i));
        // Skips later repeats of a key, in line with findKey: "a=1" followed by "A=2" lists only
        // "a=1".
        if (!pair || pair->first.isEmpty() || seen.contains(pair->first, Qt::CaseInsensitive))
            continue;
        seen.append(pair->first);
        values.append(pair->first + u'=' + unquote(pair->second));
    }
    return values;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return findSection(Load(), section).header >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    const QStringList lines = Load();
    const TSectionRange range = findSection(lines, section);
    return range.header >= 0 && findKey(lines, range, key) >= 0;
}

// Removes the first section of that name, the one the reads see, with the comments and blank lines
// up to the next header. An absent section counts as success and the file is not rewritten.
bool TIniFile::EraseSection(const QString& section) const
{
    QStringList lines = Load();
    const TSectionRange range = findSection(lines, section);
    if (range.header < 0)
        return true;
    lines.erase(lines.begin() + range.header, lines.begin() + range.end);
    return Save(lines);
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) const
{
    QStringList lines = Load();
    const TSectionRange range = findSection(lines, section);
    const int index = range.header < 0 ? -1 : findKey(lines, range, key);
    // Nothing to delete is success, without touching the file.
    if (index < 0)
        return true;
    lines.removeAt(index);
    return Save(lines);
}

QString UserRegistryFileName()
{
    // An unset and an empty variable are treated alike.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    // Folds the double slash that a base ending in "/" would leave.
    return QDir::cleanPath(base + QStringLiteral("/qirra/registry.ini"));
}
