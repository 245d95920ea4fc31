#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

// The room INFO keys a chat view keeps its settings under.
namespace ChatInfoKey {
inline const QString Position = QStringLiteral("position");
inline const QString AlphaBlend = QStringLiteral("alphablend");
inline const QString Message = QStringLiteral("message");
inline const QString BgColor = QStringLiteral("bgcolor");
inline const QString EmptyNotice = QStringLiteral("info_chat_empty");
} // namespace ChatInfoKey

constexpr int ChatWindowWidth = 400;
constexpr int ChatWindowHeight = 650;
constexpr int ChatWindowMinWidth = 350;
constexpr int ChatWindowMinHeight = 350;
// The transparency slider's range; 255 is opaque.
constexpr int MinAlphaBlend = 50;
constexpr int MaxAlphaBlend = 255;
// "bgcolor" is stored as a colour value with red in the low byte: $00D6CECC.
constexpr int DefaultChatColorValue = 0x00D6CECC;

// The input box's limit when the server setting "max_msg_size" gives none.
constexpr int DefaultMaxMsgSize = 30000;

// The saved values read back; whatever cannot be read gives the default.
int ReadAlphaBlend(const QString& value);
QColor ReadBgColor(const QString& value);
QString BgColorText(const QColor& color);
// The room's empty-room notice is still wanted ("1", missing or unreadable).
bool ReadEmptyNoticeWanted(const QString& value);
// The server setting "max_msg_size"; the default for a missing one, one that is
// no number or one of no characters at all.
int ReadMaxMsgSize(const QString& value);

// "left,top,width,height".
QString PositionText(const QRect& placement);
// 400 x 650 centred on the monitor.
QRect DefaultChatPlacement(const QRect& monitor);
// The saved placement when it can be read and its top-left corner lies on one
// of the monitors, else the default placement on the main window's monitor.
QRect ChatWindowPlacement(const QString& position, const QRect& mainMonitor, const QList<QRect>& monitors);
