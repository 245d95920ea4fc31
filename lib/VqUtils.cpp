#include "VqUtils.h"

#include <QDir>
#include <QStandardPaths>

#include <charconv>

namespace {

template <typename Int>
std::optional<Int> parseDecimal(QStringView text)
{
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    if (text.isEmpty() || text.size() > 24)
        return std::nullopt;
    char ascii[32];
    qsizetype length = 0;
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii[length++] = static_cast<char>(c.unicode());
    }
    const char* begin = ascii;
    if (*begin == '+' && length > 1 && begin[1] != '-')
        ++begin;
    Int value{};
    const auto [end, error] = std::from_chars(begin, ascii + length, value);
    if (error != std::errc() || end != ascii + length)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<qint32> TryStrToInt(QStringView text) { return parseDecimal<qint32>(text); }
std::optional<qint64> TryStrToInt64(QStringView text) { return parseDecimal<qint64>(text); }
qint32 StrToIntDef(QStringView text, qint32 defaultValue) { return TryStrToInt(text).value_or(defaultValue); }
qint64 StrToInt64Def(QStringView text, qint64 defaultValue)
{
    return TryStrToInt64(text).value_or(defaultValue);
}

QString GetDataRoot()
{
    const QString home = qEnvironmentVariable("QIRRA_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/qirra"));
}

QString TStringListEx::Names(int index) const
{
    const QString& line = FLines.at(index);
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString TStringListEx::ValueFromIndex(int index) const
{
    const QString& line = FLines.at(index);
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int TStringListEx::IndexOfName(QStringView name) const
{
    for (int i = 0; i < FLines.size(); ++i) {
        const QString& line = FLines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringListEx::Values(QStringView name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? QString() : ValueFromIndex(index);
}

void TStringListEx::SetValues(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    if (value.isEmpty()) {
        if (index >= 0)
            FLines.removeAt(index);
        return;
    }
    const QString line = name + u'=' + value;
    if (index >= 0)
        FLines[index] = line;
    else
        FLines.append(line);
}

qint32 TStringListEx::GetInteger(QStringView name, qint32 defaultValue) const
{
    const int index = IndexOfName(name);
    return index < 0 ? defaultValue : StrToIntDef(ValueFromIndex(index), defaultValue);
}
