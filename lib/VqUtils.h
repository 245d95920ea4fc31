#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Decimal integer text as the settings files and the protocol write it:
// optional blanks, an optional sign and digits; anything else is no number.
std::optional<qint32> TryStrToInt(QStringView text);
std::optional<qint64> TryStrToInt64(QStringView text);
qint32 StrToIntDef(QStringView text, qint32 defaultValue);
qint64 StrToInt64Def(QStringView text, qint64 defaultValue);

// Folder that holds the user's data (udata, logs, mst, temp, plugin, resource):
// $QIRRA_HOME when set, else $XDG_DATA_HOME/qirra (~/.local/share/qirra).
QString GetDataRoot();

// A list of "name=value" lines; names compare case-insensitively and the first
// line of a name wins. Setting an empty value removes the line.
class TStringListEx
{
public:
    int Count() const { return static_cast<int>(FLines.size()); }
    bool IsEmpty() const { return FLines.isEmpty(); }
    const QString& Strings(int index) const { return FLines.at(index); }
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    int IndexOfName(QStringView name) const;

    QString Values(QStringView name) const;
    void SetValues(const QString& name, const QString& value);
    qint32 GetInteger(QStringView name, qint32 defaultValue) const;
    qint32 ValueInt(QStringView name) const { return GetInteger(name, 0); }
    void SetValueInt(const QString& name, qint32 value) { SetValues(name, QString::number(value)); }

    void Add(const QString& line) { FLines.append(line); }
    void Delete(int index) { FLines.removeAt(index); }
    void Clear() { FLines.clear(); }
    const QStringList& Lines() const { return FLines; }

private:
    QStringList FLines;
};
