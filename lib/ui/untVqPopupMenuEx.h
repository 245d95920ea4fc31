#pragma once

#include "untVqPopupMenu.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QFontMetrics;
class TVqPopupMenuEx;

// Client size of the popup for its items: the widest caption plus the side
// padding and the frame, at least minWidth when that is positive; the heights
// of the visible items (5 for a separator) plus the top and bottom padding and the frame.
QSize PopupMenuClientSize(const std::vector<TVqPopupMenuItem>& items, const QFontMetrics& metrics,
                          int itemHeight, const QMargins& padding, int minWidth);
// Stacks the visible items inside the frame from the top padding down and
// records each one's ItemRect.
void LayoutPopupMenuItems(std::vector<TVqPopupMenuItem>& items, int clientWidth, int itemHeight,
                          const QMargins& padding);
// The popup's top-left corner for a screen point: above the point when it would
// pass the work area's bottom, pushed left to end at the work area's right edge.
QPoint PopupMenuPosition(QPoint point, QSize size, const QRect& workArea);

// The popup window: draws the copied items and reports the chosen one.
class TVqPopupMenuFormEx : public QWidget
{
    Q_OBJECT

public:
    TVqPopupMenuFormEx(TVqPopupMenuEx& ownerControl, QWidget* ownerForm);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The popup may outlive its owner by a turn of the event loop.
    QPointer<TVqPopupMenuEx> FOwnerControl;
};

// The settings and the copied items of the owner-drawn popup.
class TVqPopupMenuEx : public QObject
{
    Q_OBJECT

public:
    explicit TVqPopupMenuEx(QWidget* ownerForm, QObject* parent = nullptr);
    ~TVqPopupMenuEx() override;

    // Nothing without a menu.
    void Popup(QMenu* popupMenu, int x, int y);
    void Popup(QMenu* popupMenu, QPoint point);

    QWidget* OwnerForm() const { return FOwnerForm; }
    void SetOwnerForm(QWidget* value) { FOwnerForm = value; }
    QPoint PopupPoint() const { return FPopupPoint; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value) { FColor = value; }
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& value) { FBorderColor = value; }
    QColor ItemTrackColor() const { return FItemTrackColor; }
    void SetItemTrackColor(const QColor& value) { FItemTrackColor = value; }
    QColor LineColor() const { return FLineColor; }
    void SetLineColor(const QColor& value) { FLineColor = value; }
    QColor DisableFontColor() const { return FDisableFontColor; }
    void SetDisableFontColor(const QColor& value) { FDisableFontColor = value; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value) { FItemHeight = value; }
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int value) { FMinWidth = value; }
    QMargins Padding() const { return FPadding; }
    void SetPadding(const QMargins& value) { FPadding = value; }
    QFont Font() const { return FFont; }
    void SetFont(const QFont& value) { FFont = value; }
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& value) { FFontColor = value; }
    bool TrayPopup() const { return FTrayPopup; }
    void SetTrayPopup(bool value) { FTrayPopup = value; }

    const std::vector<TVqPopupMenuItem>& Items() const { return FItems; }
    TVqPopupMenuFormEx* PopupForm() const { return FPopupForm.get(); }

    // The mouse is at the point (window coordinates): the items under it are tracked.
    void TrackAt(QPoint point);
    void UntrackAll();
    // The first visible, enabled item under the point.
    std::optional<int> ItemAt(QPoint point) const;
    // Closes the popup, then runs the form's own menu item of that index.
    void ChooseItem(int index);
    void DrawItems(QPainter& painter, int clientWidth) const;

private:
    friend class TVqPopupMenuFormEx;

    struct TLaterDeleter
    {
        void operator()(QWidget* window) const;
    };

    void CopyItems(const QMenu& menu);
    QRect WorkAreaAt(QPoint point) const;
    void PopupFormClosed(const TVqPopupMenuFormEx* form)
    {
        if (FPopupForm.get() == form)
            FPopupForm.reset();
    }

    QPointer<QWidget> FOwnerForm;
    std::unique_ptr<TVqPopupMenuFormEx, TLaterDeleter> FPopupForm;
    QPointer<QMenu> FPopupMenu;
    QPoint FPopupPoint;
    std::vector<TVqPopupMenuItem> FItems;
    bool FOwnerDraw = false;
    QColor FColor{0xFF, 0xFF, 0xFF};
    QColor FBorderColor{0xB5, 0xB5, 0xB5};
    QColor FItemTrackColor{0xF5, 0xF5, 0xF5};
    QColor FLineColor{0xE0, 0xE0, 0xE0};
    QColor FDisableFontColor{0xC0, 0xC0, 0xC0};
    int FItemHeight = 26;
    int FMinWidth = 80;
    QMargins FPadding{15, 3, 15, 3};
    QFont FFont;
    QColor FFontColor = Qt::black;
    bool FTrayPopup = false;
};

// A form's popup menu: designed with ordinary actions, shown as the owner-drawn popup.
// The menu's aboutToShow signal is its on-popup handler.
class TPopupMenuEx : public QMenu
{
    Q_OBJECT

public:
    explicit TPopupMenuEx(QWidget* ownerForm = nullptr);

    TVqPopupMenuEx& PopupMenuEx() const { return *FPopupMenuEx; }
    // At the mouse cursor.
    void Popup();
    void Popup(QPoint point);
    void Popup(int x, int y);
    // The tray icon's menu pops up this way.
    void Popup(int x, int y, bool trayPopup);

    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool value) { FOwnerDraw = value; }
    TPopupDrawItemHandler DrawItemHandler(QAction* action) const;
    void SetDrawItemHandler(QAction* action, TPopupDrawItemHandler handler);

private:
    TVqPopupMenuEx* FPopupMenuEx;
    bool FOwnerDraw = false;
    // A menu holds a handful of items; an action that is gone drops out by itself.
    std::vector<std::pair<QPointer<QAction>, TPopupDrawItemHandler>> FDrawHandlers;
};
