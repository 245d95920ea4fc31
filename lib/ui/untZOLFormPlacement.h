#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Placement code of ShowOwner.
enum TFormDirection
{
    fdRight = 0,
    fdCenter = 1,
    fdLeft = 2,
    fdLeftBottom = 3,
    fdRightBottom = 4
};

// What ShowOwner needs to know of the desktop: pure data, so placement is
// tested without a display.
struct TOwnerPlacementInput
{
    QSize Own;                      // the window to place
    std::optional<QRect> Reference; // the owner (or the main window for the embedded chat view)
    QRect WorkArea;                 // of the monitor the reference stands on
    QSize Screen;                   // the primary screen, where a window without reference is centred
    TFormDirection Direction = fdRight;
};

// Top-left corner for the window beside its owner, always inside the work area.
QPoint OwnerPlacement(const TOwnerPlacementInput& input);

// Where a window dragged to `wanted` lands when its edges come within `distance`
// pixels of the work area's edges (magnetic snapping).
QPoint SnapToWorkArea(const QRect& wanted, const QRect& workArea, int distance = 10);

// The border zone under a point: the outer `width` pixels of a window frame,
// corners first. Right and bottom of `frame` are exclusive here, as in a
// window rectangle (left, top, left + width, top + height).
enum class TResizeZone
{
    None,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Top,
    Bottom,
    Left,
    Right
};
TResizeZone ResizeZoneAt(const QRect& frame, const QPoint& point, int width = 4);
