/*
 * Turns the texts a chat view saves for its room, and one server setting, into usable values, and
 * writes colour and placement back as text. The readers share readInt and fall back to a default,
 * so callers need no check for a missing or damaged value. Nothing is kept between calls.
 */
#include "untChatWindowSettings.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

std::optional<int> readInt(const QString& value)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// A saved placement with any part missing or not a number is no placement.
std::optional<QRect> readPosition(const QString& position)
{
    const QStringList parts = position.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int index = 0; index < 4; ++index) {
        const std::optional<int> value = readInt(parts[index]);
        if (!value)
            return std::nullopt;
        values[index] = *value;
    }
    // Only the size is corrected: "10,20,100,900" gives 350 x 900 at 10,20. Left and top may be
    // negative, as on a monitor left of the main one.
    return QRect(values[0], values[1], std::max(values[2], ChatWindowMinWidth),
                 std::max(values[3], ChatWindowMinHeight));
}

} // namespace

int ReadAlphaBlend(const QString& value)
{
    // Below the slider's range the window would all but vanish.
    return std::clamp(readInt(value).value_or(MaxAlphaBlend), MinAlphaBlend, MaxAlphaBlend);
}

QColor ReadBgColor(const QString& value)
{
    const int color = readInt(value).value_or(DefaultChatColorValue);
    // The default 0x00D6CECC splits into red 0xCC, green 0xCE and blue 0xD6; bits above the low 24
    // are ignored.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QString BgColorText(const QColor& color)
{
    return QString::number(color.red() | (color.green() << 8) | (color.blue() << 16));
}

bool ReadEmptyNoticeWanted(const QString& value)
{
    return readInt(value).value_or(1) == 1;
}

int ReadMaxMsgSize(const QString& value)
{
    const int size = readInt(value).value_or(DefaultMaxMsgSize);
    return size > 0 ? size : DefaultMaxMsgSize;
}

QString PositionText(const QRect& placement)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(placement.left())
        .arg(placement.top())
        .arg(placement.width())
        .arg(placement.height());
}

QRect DefaultChatPlacement(const QRect& monitor)
{
    // On a 1920 x 1080 monitor at 0,0 this gives left 760 and top 215.
    return QRect(monitor.left() + (monitor.width() - ChatWindowWidth) / 2,
                 monitor.top() + (monitor.height() - ChatWindowHeight) / 2, ChatWindowWidth,
                 ChatWindowHeight);
}

QRect ChatWindowPlacement(const QString& position, const QRect& mainMonitor, const QList<QRect>& monitors)
{
    const std::optional<QRect> saved = readPosition(position);
    if (saved && std::any_of(monitors.begin(), monitors.end(),
                             [&saved](const QRect& monitor) { return monitor.contains(saved->topLeft()); }))
        return *saved;
    return DefaultChatPlacement(mainMonitor);
}
