#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;

// The skinned frame's title bar: caption, minimise and close buttons, and
// dragging the window with magnetic snapping to the work area's edges. It
// knows its window only as a widget; the window listens to ObjectMouseUp.
class TSkinTitleBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BarHeight = 30;
    static constexpr int SnapDistance = 10;

    TSkinTitleBar(QWidget& window, bool dialogStyle);

    void SetCaption(const QString& caption);
    QToolButton* CloseButton() const { return FClose; }
    QToolButton* MinimizeButton() const { return FMinimize; }

Q_SIGNALS:
    // A mouse button was released over one of the bar's objects; the close
    // button closes the window afterwards unless a listener freed it.
    void ObjectMouseUp(const QString& objectName, const QPoint& at, const QRect& objectRect,
                       Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* MakeButton(const QString& objectName, const QString& iconName);

    QWidget& FWindow;
    QLabel* FCaption;
    QToolButton* FMinimize = nullptr;
    QToolButton* FClose;
    QPoint FDragOffset;
    bool FDragging = false;
};
