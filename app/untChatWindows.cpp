/*
 * Finds the open chat windows among the registered forms, lists their rooms, lays them out on a
 * monitor and asks for the user's attention. The room list and the arranging both go through
 * openChatWindows, so they share the registry's order. Placement is worked out apart from the
 * widgets: ChatWindowBounds yields one rectangle per window, and ArrangeChatWindows applies them
 * by index.
 */
#include "untChatWindows.h"

#include "untChatView.h"
#include "untChatViewServices.h"
#include "untZOLForm.h"

#include <QApplication>
#include <QScreen>

namespace {

// The registered chat windows; the embedded view is not registered.
QList<TZOLForm*> openChatWindows()
{
    QList<TZOLForm*> windows;
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        // A form destroyed since the snapshot's source recorded it has a null QPointer, and
        // casting null gives null, so dead forms drop out together with those that are not chat
        // views.
        if (dynamic_cast<IChatView*>(form.data()))
            windows.append(form.data());
    }
    return windows;
}

} // namespace

QWidget* GetRoomActiveWindow(const QString& roomId, const ITileArea& tile)
{
    QWidget* active = QApplication::activeWindow();
    IChatView* frame = ChatFrame();
    // The test for null matters while none of the program's windows is active: a null active
    // window would otherwise equal a missing main form.
    if (active && active == MainForm() && tile.IsTileMode() && frame && frame->RoomID() == roomId)
        return frame->Widget();
    return active;
}

QStringList GetOpenChatRoomIds()
{
    QStringList ids;
    for (TZOLForm* window : openChatWindows()) {
        const QString roomId = dynamic_cast<IChatView*>(window)->RoomID();
        if (!roomId.isEmpty())
            ids.append(roomId);
    }
    return ids;
}

// The offsets count from the monitor's own corner, so windows stay on a monitor
// that is not the first one.
QList<QRect> ChatWindowBounds(const QRect& monitor, qsizetype count, TArrangeMode mode)
{
    constexpr int Width = 350;
    constexpr int Height = 500;
    const int left = monitor.left();
    const int top = monitor.top();
    // Computed from the width because QRect::right() is one pixel less than left plus width.
    const int right = left + monitor.width();
    const int bottom = top + monitor.height();
    QList<QRect> bounds;
    int x = left;
    int y = top;
    int c = 0;
    int d = 0;
    for (qsizetype i = 0; i < count; ++i) {
        bounds.append(QRect(x, y, Width, Height));
        if (mode == TArrangeMode::Cascade) {
            x += 60;
            y += 30;
            // On a 1920 x 1080 monitor at 0,0 the 21st window would get y = 600 and end at 1100,
            // so it starts a new run at 140,0. A run that passes the right edge goes back to the
            // corner.
            if (y + Height > bottom) {
                c += 140;
                x = left + c;
                y = top;
            }
            if (x + Width > right) {
                c = 0;
                x = left;
                y = top;
            }
        } else {
            x += Width;
            // On the same monitor five windows fit in a row and two rows fit, so the 11th window
            // starts over at 50,50 instead of hiding the first.
            if (x + Width > right) {
                x = left;
                y += Height;
            }
            if (y + Height > bottom) {
                c += 50;
                d += 50;
                x = left + c;
                y = top + d;
            }
        }
    }
    return bounds;
}

void ArrangeChatWindows(QWidget* chatWindow, TArrangeMode mode)
{
    if (!chatWindow || !chatWindow->screen())
        return;
    const QList<TZOLForm*> windows = openChatWindows();
    const QList<QRect> bounds = ChatWindowBounds(chatWindow->screen()->geometry(), windows.size(), mode);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        TZOLForm* window = windows.at(i);
        if (window->isMinimized())
            window->showNormal();
        window->setGeometry(bounds.at(i));
        // Raised in list order, so each cascaded window lies over the one before it.
        window->BringToFront();
    }
}

// The window system ends the request when the window is activated, which is
// when the callers stop it; there is nothing to stop otherwise.
void FlashTaskbarButton(QWidget* window, bool start, int count)
{
    constexpr int FlashRateMs = 500;
    // Five flashes ask for 2500 ms; a count of 0 makes Qt keep the alert until the window is
    // activated.
    if (window && start)
        QApplication::alert(window, count * FlashRateMs);
}
