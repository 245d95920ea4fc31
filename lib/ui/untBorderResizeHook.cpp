/*
 * Lets windows without a system frame be resized from their edges. An event filter on the
 * application picks out mouse moves and presses that arrive at native windows, asks the given test
 * whether the window may be resized, and turns the mouse position into a zone. The zone selects
 * the cursor and, on a left press, the edges handed to the system's own resizing.
 */
#include "untBorderResizeHook.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

class TBorderResizeFilter : public QObject
{
public:
    TBorderResizeFilter(TBorderResizable isResizable, QObject* parent)
        : QObject(parent), FIsResizable(isResizable)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetZoneCursor(QWidget* window, Qt::CursorShape shape);

    TBorderResizable FIsResizable;
    // The window whose cursor was last set or reset here; it turns null by itself when that window
    // is destroyed.
    QPointer<QWidget> FCursorWindow;
    // Above 0 while an event is being handled, so mouse events delivered from inside that handling
    // are ignored. The code between the increment and the decrement must not return early, or the
    // filter would stay off.
    int FDepth = 0;
};

// Watched at the window, so each mouse event is seen once however far it
// propagates. Only mouse moves and left presses change anything; the event is
// never consumed, so the control under the mouse still gets its press.
bool TBorderResizeFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseMove && type != QEvent::MouseButtonPress) || FDepth > 0)
        return false;
    // An application filter also sees the events sent to widgets; the cast keeps those of the
    // native window, and find leads from its id back to the widget.
    auto* handle = qobject_cast<QWindow*>(watched);
    QWidget* window = handle ? QWidget::find(handle->winId()) : nullptr;
    if (!window)
        return false;
    ++FDepth;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (FIsResizable(window)) {
        const TResizeZone zone = ResizeZoneAt(window->frameGeometry(), mouse->globalPosition().toPoint());
        SetZoneCursor(window, ResizeZoneCursor(zone));
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
            zone != TResizeZone::None)
            handle->startSystemResize(ResizeZoneEdges(zone));
    } else if (FCursorWindow) {
        // The mouse is now over a window that does not resize, so the sizing cursor left on the
        // earlier one is taken away.
        SetZoneCursor(FCursorWindow, Qt::ArrowCursor);
    }
    --FDepth;
    return false;
}

void TBorderResizeFilter::SetZoneCursor(QWidget* window, Qt::CursorShape shape)
{
    if (FCursorWindow && FCursorWindow != window)
        FCursorWindow->unsetCursor();
    FCursorWindow = window;
    // The arrow stands for "no zone": the cursor is unset rather than forced to an arrow, so the
    // window falls back to its default.
    if (shape == Qt::ArrowCursor)
        window->unsetCursor();
    else
        window->setCursor(shape);
}

} // namespace

void InstallBorderResizeHook(TBorderResizable isResizable)
{
    static QPointer<TBorderResizeFilter> filter;
    // The filter belongs to the application, so the pointer turns null when that goes. A call made
    // before the application exists does nothing, and a later one can still install the filter.
    if (filter || !qApp)
        return;
    filter = new TBorderResizeFilter(isResizable, qApp);
    qApp->installEventFilter(filter);
}

Qt::Edges ResizeZoneEdges(TResizeZone zone)
{
    switch (zone) {
    case TResizeZone::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case TResizeZone::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case TResizeZone::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case TResizeZone::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case TResizeZone::Top:
        return Qt::TopEdge;
    case TResizeZone::Bottom:
        return Qt::BottomEdge;
    case TResizeZone::Left:
        return Qt::LeftEdge;
    case TResizeZone::Right:
        return Qt::RightEdge;
    case TResizeZone::None:
        break;
    }
    return {};
}

Qt::CursorShape ResizeZoneCursor(TResizeZone zone)
{
    switch (zone) {
    case TResizeZone::Left:
    case TResizeZone::Right:
        return Qt::SizeHorCursor;
    case TResizeZone::Top:
    case TResizeZone::Bottom:
        return Qt::SizeVerCursor;
    // The F diagonal runs from top left to bottom right and the B diagonal from top right to
    // bottom left, so opposite corners share a cursor.
    case TResizeZone::TopLeft:
    case TResizeZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case TResizeZone::TopRight:
    case TResizeZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case TResizeZone::None:
        break;
    }
    return Qt::ArrowCursor;
}
