#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;
class TZOLForm;

// The skinned frame's title bar: caption, minimise and close buttons, and
// dragging the window with magnetic snapping to the work area's edges.
class TSkinTitleBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BarHeight = 30;
    static constexpr int SnapDistance = 10;

    TSkinTitleBar(TZOLForm& form, bool dialogStyle);

    void SetCaption(const QString& caption);
    QToolButton* CloseButton() const { return FClose; }
    QToolButton* MinimizeButton() const { return FMinimize; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* MakeButton(const QString& objectName, const QString& iconName);

    TZOLForm& FForm;
    QLabel* FCaption;
    QToolButton* FMinimize = nullptr;
    QToolButton* FClose;
    QPoint FDragOffset;
    bool FDragging = false;
};
