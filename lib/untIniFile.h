#pragma once

#include <QString>
#include <QStringList>

// An INI file with the Windows profile rules: sections and keys compare without
// regard to case, the first of repeated names wins, values are trimmed and lose
// one pair of enclosing quotes, an empty value is still a value. Nothing is cached:
// every read reads the file and every write rewrites it (atomically), so several
// processes and objects see each other's changes. UTF-8. Writing makes the file
// 0600 and its folder as MakePrivateFolder does.
class TIniFile
{
public:
    explicit TIniFile(const QString& fileName) : FFileName(fileName) {}

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // What ReadString would change (outer blanks, outer quotes) is written quoted,
    // so it reads back as written. A line break in the section, key or value is
    // refused and logged. False when refused or the file could not be written.
    bool WriteString(const QString& section, const QString& key, const QString& value) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;
    bool WriteInteger(const QString& section, const QString& key, qint32 value) const;
    // Any non-zero integer or the word True (any case) is true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool WriteBool(const QString& section, const QString& key, bool value) const;

    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of the section, in file order.
    QStringList ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    bool EraseSection(const QString& section) const;
    bool DeleteKey(const QString& section, const QString& key) const;

private:
    QStringList Load() const;
    bool Save(const QStringList& lines) const;

    QString FFileName;
};

// The per-user registry file: what the Windows programs kept below HKCU.
QString UserRegistryFileName();
