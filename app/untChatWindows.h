#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class ITileArea;
class QWidget;

// The open chat windows: which one stands for a room, their rooms, their placement.

// The active window; in tile mode the embedded chat view instead of the main
// window when it shows the room.
QWidget* GetRoomActiveWindow(const QString& roomId, const ITileArea& tile);
// The rooms of the open chat windows, in the order of the window registry.
QStringList GetOpenChatRoomIds();

enum class TArrangeMode
{
    Cascade = 1,
    Tile = 2
};

// The bounds of count chat windows of 350 x 500 arranged on the monitor.
QList<QRect> ChatWindowBounds(const QRect& monitor, qsizetype count, TArrangeMode mode);
// Every open chat window, restored and brought to the front, on the monitor of the given one.
void ArrangeChatWindows(QWidget* chatWindow, TArrangeMode mode);
// Asks for the user's attention for count flashes of 500 ms.
void FlashTaskbarButton(QWidget* window, bool start, int count);
