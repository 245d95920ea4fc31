/*
 * Shows a QMenu as a self-drawn popup window. Popup lets the form update its actions, copies them
 * into FItems, sizes and places the window and shows it. The window keeps no items itself: it
 * passes painting and mouse events to its TVqPopupMenuEx, which tracks, hit-tests and draws by the
 * ItemRect stored during layout. Hidden items are copied as well, so an index into FItems is also
 * the index of the action to trigger. Layout must therefore run after copying and before the
 * window is shown.
 */
#include "untVqPopupMenuEx.h"

#include "untUiFonts.h"

#include <QAction>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int SeparatorHeight = 5;

int ItemHeightOf(const TVqPopupMenuItem& item, int itemHeight)
{
    return item.IsSeparator() ? SeparatorHeight : itemHeight;
}

} // namespace

QSize PopupMenuClientSize(const std::vector<TVqPopupMenuItem>& items, const QFontMetrics& metrics,
                          int itemHeight, const QMargins& padding, int minWidth)
{
    int widest = 0;
    int height = 0;
    for (const TVqPopupMenuItem& item : items) {
        if (!item.Visible)
            continue;
        height += ItemHeightOf(item, itemHeight);
        if (!item.IsSeparator())
            widest = qMax(widest, metrics.horizontalAdvance(item.Caption));
    }
    // The 2 is the one-pixel frame on both sides. A widest caption of 100 with side paddings of 15
    // gives 132.
    int width = widest + padding.left() + padding.right() + 2;
    if (minWidth > 0)
        width = qMax(width, minWidth);
    // Two items of 26 and a separator make 57; with paddings of 3 and the frame the height is 65.
    return {width, height + padding.top() + padding.bottom() + 2};
}

void LayoutPopupMenuItems(std::vector<TVqPopupMenuItem>& items, int clientWidth, int itemHeight,
                          const QMargins& padding)
{
    // With a top padding of 3 the first item starts at 4, below the frame line. A separator after
    // a 26 pixel item then starts at 30 and the next item at 35.
    int top = padding.top() + 1;
    for (TVqPopupMenuItem& item : items) {
        if (!item.Visible)
            continue;
        const int height = ItemHeightOf(item, itemHeight);
        // One pixel is left free on each side so that the track colour does not cover the frame.
        // Hidden items get no new rectangle, which is why users of ItemRect test Visible first.
        item.ItemRect = QRect(1, top, clientWidth - 2, height);
        top += height;
    }
}

QPoint PopupMenuPosition(QPoint point, QSize size, const QRect& workArea)
{
    QPoint position = point;
    // Adds position and height because QRect::bottom() is one less than the edge. With a work area
    // 1040 high, a 65 pixel popup at y 1000 would end at 1065, so it moves up to 935.
    if (point.y() + size.height() > workArea.y() + workArea.height())
        position.setY(point.y() - size.height());
    if (point.x() + size.width() > workArea.x() + workArea.width())
        position.setX(workArea.x() + workArea.width() - size.width());
    return position;
}

TVqPopupMenuFormEx::TVqPopupMenuFormEx(TVqPopupMenuEx& ownerControl, QWidget* ownerForm)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      FOwnerControl(&ownerControl)
{
    // Without it move events arrive only while a button is held, and items would not light up
    // under the cursor.
    setMouseTracking(true);
    // Keeps the popup with its form where the window system places popups by their parent.
    if (ownerForm && ownerForm->windowHandle()) {
        // windowHandle() is null until the native window exists, so it is created before the
        // parent is set.
        createWinId();
        windowHandle()->setTransientParent(ownerForm->windowHandle());
    }
}

void TVqPopupMenuFormEx::paintEvent(QPaintEvent*)
{
    if (!FOwnerControl)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), FOwnerControl->Color());
    painter.setPen(FOwnerControl->BorderColor());
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle, hence the
    // smaller one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    FOwnerControl->DrawItems(painter, width());
}

void TVqPopupMenuFormEx::mouseMoveEvent(QMouseEvent* event)
{
    if (!FOwnerControl)
        return;
    FOwnerControl->TrackAt(event->position().toPoint());
    update();
}

void TVqPopupMenuFormEx::leaveEvent(QEvent*)
{
    if (!FOwnerControl)
        return;
    FOwnerControl->UntrackAll();
    update();
}

void TVqPopupMenuFormEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FOwnerControl || event->button() != Qt::LeftButton)
        return;
    // A release over a separator, a disabled item or the padding gives no index and leaves the
    // popup open. ChooseItem gives up this window while the handler is still running, which works
    // because its deletion is deferred.
    if (const auto index = FOwnerControl->ItemAt(event->position().toPoint()))
        FOwnerControl->ChooseItem(*index);
}

void TVqPopupMenuFormEx::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The owner lets go of the window only if it is still its current one, so closing a replaced
    // popup leaves the newer one alone.
    if (FOwnerControl)
        FOwnerControl->PopupFormClosed(this);
}

void TVqPopupMenuEx::TLaterDeleter::operator()(QWidget* window) const
{
    // The window may be inside one of its own event handlers.
    window->hide();
    window->deleteLater();
}

TVqPopupMenuEx::TVqPopupMenuEx(QWidget* ownerForm, QObject* parent)
    : QObject(parent), FOwnerForm(ownerForm), FFont(KoreanFontFamily(), 9)
{
}

TVqPopupMenuEx::~TVqPopupMenuEx() = default;

void TVqPopupMenuEx::Popup(QMenu* popupMenu, int x, int y)
{
    Popup(popupMenu, QPoint(x, y));
}

void TVqPopupMenuEx::Popup(QMenu* popupMenu, QPoint point)
{
    if (!popupMenu)
        return;
    FPopupMenu = popupMenu;
    FPopupPoint = point;
    // The form enables, hides and captions its items now, before they are copied.
    Q_EMIT popupMenu->aboutToShow();
    if (!FPopupMenu)
        return;
    CopyItems(*popupMenu);

    // A popup still open from an earlier call is hidden and deleted later by this reset.
    FPopupForm.reset(new TVqPopupMenuFormEx(*this, FOwnerForm));
    FPopupForm->setObjectName(QStringLiteral("PopupMenuFormEx_") + popupMenu->objectName());
    const QSize size = PopupMenuClientSize(FItems, QFontMetrics(FFont), FItemHeight, FPadding, FMinWidth);
    // Needs the final width, which the minimum width may have raised above that of the captions.
    LayoutPopupMenuItems(FItems, size.width(), FItemHeight, FPadding);
    FPopupForm->setGeometry(QRect(PopupMenuPosition(point, size, WorkAreaAt(point)), size));
    FPopupForm->show();
    FPopupForm->raise();
}

void TVqPopupMenuEx::CopyItems(const QMenu& menu)
{
    // A plain QMenu fails this cast and is then drawn without handlers.
    const auto* ownerDrawn = qobject_cast<const TPopupMenuEx*>(&menu);
    FOwnerDraw = ownerDrawn && ownerDrawn->OwnerDraw();
    FItems.clear();
    // No action is skipped, not even a hidden one, since ChooseItem uses the position in this list
    // to find the action.
    for (QAction* action : menu.actions()) {
        TVqPopupMenuItem item;
        item.Caption = action->isSeparator() ? QStringLiteral("-") : action->text();
        item.Visible = action->isVisible();
        item.Checked = action->isChecked();
        item.Enabled = action->isEnabled();
        item.Tag = action->data();
        if (ownerDrawn)
            item.DrawHandler = ownerDrawn->DrawItemHandler(action);
        FItems.push_back(std::move(item));
    }
}

QRect TVqPopupMenuEx::WorkAreaAt(QPoint point) const
{
    // A tray popup uses the primary screen wherever the point lies; so does a point outside every
    // screen.
    QScreen* screen = FTrayPopup ? nullptr : QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void TVqPopupMenuEx::TrackAt(QPoint point)
{
    // Disabled items are tracked too: DrawItems gives them no track colour, but their draw handler
    // is told.
    for (TVqPopupMenuItem& item : FItems)
        item.Tracked = item.Visible && item.ItemRect.contains(point);
}

void TVqPopupMenuEx::UntrackAll()
{
    for (TVqPopupMenuItem& item : FItems)
        item.Tracked = false;
}

std::optional<int> TVqPopupMenuEx::ItemAt(QPoint point) const
{
    for (int index = 0; index < int(FItems.size()); ++index) {
        const TVqPopupMenuItem& item = FItems[index];
        // Laid-out items do not overlap, so the first hit settles the answer, even when it is an
        // item that cannot be chosen.
        if (item.Visible && item.ItemRect.contains(point))
            return item.Enabled && !item.IsSeparator() ? std::optional<int>(index) : std::nullopt;
    }
    return std::nullopt;
}

void TVqPopupMenuEx::ChooseItem(int index)
{
    const QPointer<QMenu> menu = FPopupMenu;
    // The popup goes away before the action runs, so it does not stay open over whatever the
    // action shows.
    FPopupForm.reset();
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    // Runs last, because a handler may call Popup again and replace both the items and the window.
    if (index >= 0 && index < actions.size())
        actions.at(index)->trigger();
}

void TVqPopupMenuEx::DrawItems(QPainter& painter, int clientWidth) const
{
    painter.setFont(FFont);
    for (const TVqPopupMenuItem& item : FItems) {
        if (!item.Visible)
            continue;
        const QRect& rect = item.ItemRect;
        if (item.IsSeparator()) {
            painter.setPen(FLineColor);
            // Row 2 is the middle of the separator's five. A client width of 132 with side
            // paddings of 15 gives a line from x 15 to 116.
            painter.drawLine(FPadding.left(), rect.top() + 2, clientWidth - FPadding.right() - 1,
                             rect.top() + 2);
        } else {
            if (item.Enabled && item.Tracked)
                painter.fillRect(rect, FItemTrackColor);
            painter.setPen(item.Enabled ? FFontColor : FDisableFontColor);
            painter.drawText(rect.adjusted(FPadding.left(), 0, -FPadding.right(), 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                             item.Caption);
        }
        // Called after the standard drawing so that the handler paints on top; separators with a
        // handler get the call too.
        if (FOwnerDraw && item.DrawHandler)
            item.DrawHandler(item, painter, rect, item.Tracked);
    }
}

TPopupMenuEx::TPopupMenuEx(QWidget* ownerForm)
    : QMenu(ownerForm), FPopupMenuEx(new TVqPopupMenuEx(ownerForm ? ownerForm->window() : nullptr, this))
{
}

void TPopupMenuEx::Popup()
{
    Popup(QCursor::pos());
}

void TPopupMenuEx::Popup(QPoint point)
{
    FPopupMenuEx->Popup(this, point);
}

void TPopupMenuEx::Popup(int x, int y)
{
    Popup(QPoint(x, y));
}

void TPopupMenuEx::Popup(int x, int y, bool trayPopup)
{
    // Set first, as placing the popup reads it. The value stays for later calls of the other
    // overloads.
    FPopupMenuEx->SetTrayPopup(trayPopup);
    Popup(QPoint(x, y));
}

TPopupDrawItemHandler TPopupMenuEx::DrawItemHandler(QAction* action) const
{
    for (const auto& [owner, handler] : FDrawHandlers) {
        if (owner == action)
            return handler;
    }
    // An empty handler, which DrawItems tests for before calling.
    return {};
}

void TPopupMenuEx::SetDrawItemHandler(QAction* action, TPopupDrawItemHandler handler)
{
    // Drops the action's former handler along with entries of destroyed actions, so an action has
    // at most one entry and the lookup finds the latest.
    std::erase_if(FDrawHandlers,
                  [action](const auto& entry) { return !entry.first || entry.first == action; });
    FDrawHandlers.emplace_back(action, std::move(handler));
}
