/*
 * Pure geometry for windows, with no widget or screen access. OwnerPlacement picks a corner beside
 * or over a reference rectangle, tries the other side where the first has no room and finally
 * clamps to the work area; the snapping and border-zone functions stand alone. Right and bottom
 * edges are computed as position plus size, hence exclusive, because QRect's right() and bottom()
 * are one less.
 */
#include "untZOLFormPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Integer halves round towards zero, also for negative values.
int half(int value)
{
    // A 300 pixel window over a 205 pixel owner gives -95 / 2 = -47.
    return value / 2;
}

struct TPlacement
{
    // Held by reference, so the input must outlive this object.
    const TOwnerPlacementInput& In;
    QRect Ref;
    int Left = 0;
    int Top = 0;

    int width() const { return In.Own.width(); }
    int height() const { return In.Own.height(); }
    int workRight() const { return In.WorkArea.x() + In.WorkArea.width(); }
    int workBottom() const { return In.WorkArea.y() + In.WorkArea.height(); }
    // One pixel column stays free between the windows: a reference at x 100, 400 wide, ends before
    // 500 and the window starts at 501.
    int rightSide() const { return Ref.x() + Ref.width() + 1; }
    int leftSide() const { return Ref.x() - width() - 1; }

    void bottomClamp()
    {
        if (Top + height() > workBottom())
            Top = workBottom() - height();
    }

    void rightOverflow()
    {
        if (Left + width() <= workRight())
            return;
        // With a work area from 0 to 1920, a reference at 1500 and 400 wide, and a window 300
        // wide, 1901 + 300 overflows, so the left becomes 1199. If the left side reaches or passes
        // the work area's edge, the window is centred instead.
        Left = leftSide();
        if (Left <= In.WorkArea.x())
            Left = In.WorkArea.x() + half(In.WorkArea.width() - width());
    }

    void leftRule()
    {
        Left = leftSide();
        bottomClamp();
        // The right side is taken without checking its room; the final clamp in OwnerPlacement
        // handles an overflow.
        if (Left < In.WorkArea.x())
            Left = rightSide();
    }
};

} // namespace

QPoint OwnerPlacement(const TOwnerPlacementInput& input)
{
    // Without an owner every direction centres on the screen (a side placement
    // has nothing to stand beside).
    if (!input.Reference)
        return {half(input.Screen.width() - input.Own.width()),
                half(input.Screen.height() - input.Own.height())};

    TPlacement p{input, *input.Reference};
    const QRect& ref = p.Ref;
    switch (input.Direction) {
    case fdRight:
        p.Top = ref.y();
        p.Left = p.rightSide();
        p.bottomClamp();
        p.rightOverflow();
        break;
    case fdCenter:
        p.Left = ref.x() + half(ref.width() - p.width());
        p.Top = ref.y() + half(ref.height() - p.height());
        break;
    case fdLeft:
        p.Top = ref.y();
        p.leftRule();
        break;
    case fdLeftBottom:
        p.Top = ref.y() + ref.height() - p.height();
        p.leftRule();
        break;
    case fdRightBottom:
        p.Top = ref.y() + ref.height() - p.height();
        p.Left = p.rightSide();
        p.bottomClamp();
        p.rightOverflow();
        break;
    }
    // A window beside another stays on that window's screen: what would stand
    // past the work area comes back inside it (to its top-left when too big).
    p.Left = std::clamp(p.Left, input.WorkArea.x(), std::max(input.WorkArea.x(), p.workRight() - p.width()));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A height of 1200 in a work area from 0 to 1040 gives max(0, -160) = 0.
    p.Top = std::clamp(p.Top, input.WorkArea.y(), std::max(input.WorkArea.y(), p.workBottom() - p.height()));
    return {p.Left, p.Top};
}

QPoint SnapToWorkArea(const QRect& wanted, const QRect& workArea, int distance)
{
    // Each axis snaps by itself, the left and top edges taking precedence. With a right edge of
    // 1920, a 300 wide window at 1615 ends 5 pixels short and moves to 1620.
    QPoint at = wanted.topLeft();
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    if (std::abs(wanted.x() - workArea.x()) <= distance)
        at.setX(workArea.x());
    else if (std::abs(wanted.x() + wanted.width() - right) <= distance)
        at.setX(right - wanted.width());
    if (std::abs(wanted.y() - workArea.y()) <= distance)
        at.setY(workArea.y());
    else if (std::abs(wanted.y() + wanted.height() - bottom) <= distance)
        at.setY(bottom - wanted.height());
    return at;
}

TResizeZone ResizeZoneAt(const QRect& frame, const QPoint& point, int width)
{
    const int l = frame.x();
    const int t = frame.y();
    const int r = frame.x() + frame.width();
    const int b = frame.y() + frame.height();
    const int x = point.x();
    const int y = point.y();
    // Corners include their inner limit and have no outer one. For a 100 by 100 frame at the
    // origin and width 4, (4, 4) is TopLeft, but (4, 50) is None and (3, 50) is Left.
    if (x <= l + width && y <= t + width)
        return TResizeZone::TopLeft;
    if (x >= r - width && y <= t + width)
        return TResizeZone::TopRight;
    if (x <= l + width && y >= b - width)
        return TResizeZone::BottomLeft;
    if (x >= r - width && y >= b - width)
        return TResizeZone::BottomRight;
    const bool midX = l + width <= x && x < r - width;
    const bool midY = t + width <= y && y < b - width;
    if (midX && t <= y && y < t + width)
        return TResizeZone::Top;
    if (midX && b - width <= y && y < b)
        return TResizeZone::Bottom;
    if (midY && l <= x && x < l + width)
        return TResizeZone::Left;
    if (midY && r - width <= x && x < r)
        return TResizeZone::Right;
    return TResizeZone::None;
}
