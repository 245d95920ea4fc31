/*
 * Shapes a top-level window after a picture, either by a region cut from the picture or by a
 * translucent window with the picture painted beneath its controls. Settings flow into Apply(),
 * which does nothing while inactive and may be repeated; Undo() takes the effect back and has to
 * run while the old mode and active state are still stored. Masks come in directly or from a
 * label, and are turned into a QRegion row by row. TWindowMover is a separate event filter that
 * lets the frameless window be dragged by its surface.
 */
#include "VqTransparentForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVector>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowFlags FrameHints = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// Changing the flags re-creates the native window, which hides it.
void SetWindowFlagsKeepingVisibility(QWidget& form, Qt::WindowFlags flags)
{
    // Also ends a recursion: in layered mode a Show event calls Apply(), and the show() below
    // raises one; the second pass finds the flags unchanged.
    if (form.windowFlags() == flags)
        return;
    const bool visible = form.isVisible();
    form.setWindowFlags(flags);
    if (visible)
        form.show();
}

// Collects the stretches of kept pixels in one row as rectangles one pixel high, left to right.
// With pixels 1, 2 and 5 kept, the result is x 1 width 2 and x 5 width 1.
template <typename TKept> QVector<QRect> RowRuns(const QRgb* line, int width, int y, const TKept& kept)
{
    QVector<QRect> runs;
    int x = 0;
    while (x < width) {
        while (x < width && !kept(line[x]))
            ++x;
        const int start = x;
        while (x < width && kept(line[x]))
            ++x;
        if (x > start)
            runs.append(QRect(start, y, x - start, 1));
    }
    return runs;
}

// The row's runs continue the last band: same columns, directly below it.
bool ExtendsBand(const QVector<QRect>& rects, qsizetype bandStart, const QVector<QRect>& runs)
{
    // The order of the tests matters: a non-empty row with an equal count proves that both lists
    // have a first element to compare. The bottom test stops a band from continuing across an
    // empty row.
    if (runs.isEmpty() || rects.size() - bandStart != runs.size() ||
        rects[bandStart].bottom() != runs[0].top() - 1)
        return false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QRect& above = rects[bandStart + i];
        if (above.left() != runs[i].left() || above.width() != runs[i].width())
            return false;
    }
    return true;
}

} // namespace

QRegion RegionFromMask(const QImage& mask, TEzTransparentFormMode mode)
{
    if (mask.isNull())
        return {};
    const QImage image = mask.convertToFormat(QImage::Format_ARGB32);
    // In tfmWindowRegion the top-left pixel names the colour to cut out, with alpha ignored; the
    // other modes keep each pixel whose alpha is not 0.
    const QRgb key = image.pixel(0, 0) & RGB_MASK;
    const auto kept = [&](QRgb pixel) {
        return mode == tfmWindowRegion ? (pixel & RGB_MASK) != key : qAlpha(pixel) != 0;
    };
    // Y-X banded, equal neighbouring rows merged: the form QRegion keeps itself in.
    QVector<QRect> rects;
    qsizetype bandStart = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QVector<QRect> runs =
            RowRuns(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(), y, kept);
        // Rows 0 to 2 that each keep columns 2 to 5 end as one rectangle, 4 wide and 3 high, not
        // three.
        if (ExtendsBand(rects, bandStart, runs)) {
            for (qsizetype i = bandStart; i < rects.size(); ++i)
                rects[i].setBottom(y);
        } else if (!runs.isEmpty()) {
            bandStart = rects.size();
            rects.append(runs);
        }
    }
    QRegion region;
    // setRects() takes the list as it is, so the rectangles must already be sorted by row, then
    // column, and must not overlap.
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

TWindowMover::TWindowMover(QWidget* window, QObject* parent) : QObject(parent), FWindow(window) {}

void TWindowMover::Watch(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool TWindowMover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        QWindow* handle = FWindow->windowHandle();
        // Once the window system takes over the drag, no grab offset is stored and later moves
        // pass through untouched.
        if (handle && handle->startSystemMove())
            return true;
        // Fallback drag: a press at (130, 90) on a window at (100, 80) stores (30, 10); a move to
        // (150, 95) then puts the window at (120, 85).
        FGrabOffset = mouse->globalPosition().toPoint() - FWindow->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (FGrabOffset) {
            FWindow->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *FGrabOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FGrabOffset) {
            FGrabOffset.reset();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Works on the top-level window that holds owner, and records its flags and translucency before
// changing them, so Undo() can put them back.
TVqTransparentForm::TVqTransparentForm(QWidget* owner) : QObject(owner), FComponentOwner(owner->window())
{
    FOrgWindowFlags = FComponentOwner->windowFlags();
    FOrgTranslucent = FComponentOwner->testAttribute(Qt::WA_TranslucentBackground);
    FComponentOwner->installEventFilter(this);
    // A form that is being destroyed is not unshaped first.
    connect(FComponentOwner, &QObject::destroyed, this, [this] { FOwnerDestroyed = true; });
}

TVqTransparentForm::~TVqTransparentForm()
{
    // The window emits destroyed() before it deletes its children, so the flag is already set when
    // this object goes down with it.
    if (!FOwnerDestroyed)
        SetActive(false);
}

void TVqTransparentForm::SetMask(const QImage& mask)
{
    FMask = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Apply();
}

void TVqTransparentForm::SetMaskFromImage(QLabel* image)
{
    // Only fetches the picture; the form takes its shape at the next Apply(), for instance through
    // Update().
    FMaskFromImage = image;
    CopyMaskFromImage();
}

void TVqTransparentForm::SetAutoSize(bool value)
{
    FAutoSize = value;
    if (FAutoSize && FActive && FComponentOwner && !FMask.isNull())
        FComponentOwner->resize(FMask.size());
}

void TVqTransparentForm::SetActive(bool value)
{
    if (value == FActive)
        return;
    // Undo() runs before the value changes because it returns at once when FActive is false;
    // Apply() needs the new value.
    Undo();
    FActive = value;
    Apply();
    UpdateMover();
}

void TVqTransparentForm::SetMode(TEzTransparentFormMode value)
{
    if (value == FMode)
        return;
    // Undo() has to see the old mode, since only the layered one resets translucency and opacity.
    Undo();
    FMode = value;
    Apply();
}

void TVqTransparentForm::SetMovableForm(bool value)
{
    FMovableForm = value;
    UpdateMover();
}

void TVqTransparentForm::SetLayeredAlphaValue(int value)
{
    value = qBound(0, value, 255);
    if (value == FLayeredAlphaValue)
        return;
    FLayeredAlphaValue = value;
    if (FMode == tfmLayeredWindow)
        Apply();
}

void TVqTransparentForm::Update()
{
    CopyMaskFromImage();
    Apply();
}

bool TVqTransparentForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool layered = FActive && FMode == tfmLayeredWindow && !FMask.isNull();
    if (layered && watched == FComponentOwner) {
        // The filter sees the event before the form does and lets it through, so the form paints
        // over the picture.
        if (event->type() == QEvent::Paint) {
            // Under the form's own painting and its controls, as the layered picture was.
            QPainter painter(FComponentOwner);
            painter.drawImage(0, 0, FMask);
        } else if (event->type() == QEvent::Show) {
            Apply();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TVqTransparentForm::Apply()
{
    if (!FActive || !FComponentOwner)
        return;
    QWidget& form = *FComponentOwner;
    const bool layered = FMode == tfmLayeredWindow;
    // Set ahead of the flags, so that a native window re-created by them is already translucent.
    if (layered && !FMask.isNull())
        form.setAttribute(Qt::WA_TranslucentBackground);
    SetWindowFlagsKeepingVisibility(form, (form.windowFlags() & ~FrameHints) | Qt::FramelessWindowHint);
    if (layered) {
        if (!FMask.isNull())
            ApplyLayered();
    } else if (FMask.isNull()) {
        // Without a mask the form stays rectangular and loses only its frame.
        form.clearMask();
    } else {
        form.setMask(RegionFromMask(FMask, FMode));
    }
    if (FAutoSize && !FMask.isNull())
        form.resize(FMask.size());
}

void TVqTransparentForm::ApplyLayered()
{
    QWidget& form = *FComponentOwner;
    // Opacity runs from 0 to 1: a value of 204 gives 0.8.
    form.setWindowOpacity(FLayeredAlphaValue / 255.0);
    // Clicks on clear pixels reach the window below, as on a layered window.
    form.setMask(RegionFromMask(FMask, tfmWindowRegionAlphaChannel));
    form.update();
}

// Reverts shape, translucency, opacity and frame, but not a size set through FAutoSize.
void TVqTransparentForm::Undo()
{
    if (!FActive || !FComponentOwner)
        return;
    QWidget& form = *FComponentOwner;
    form.clearMask();
    if (FMode == tfmLayeredWindow) {
        form.setAttribute(Qt::WA_TranslucentBackground, FOrgTranslucent);
        form.setWindowOpacity(1.0);
    }
    SetWindowFlagsKeepingVisibility(form, FOrgWindowFlags);
    form.update();
}

void TVqTransparentForm::CopyMaskFromImage()
{
    if (!FMaskFromImage)
        return;
    const QPixmap picture = FMaskFromImage->pixmap();
    // A label without a picture leaves the previous mask in place.
    if (!picture.isNull())
        FMask = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Keeps a mover only while the form is both active and movable. Deleting it also ends its event
// filter, so dragging stops at once.
void TVqTransparentForm::UpdateMover()
{
    if (FActive && FMovableForm && FComponentOwner) {
        if (!FMover) {
            FMover = std::make_unique<TWindowMover>(FComponentOwner);
            FMover->Watch(FComponentOwner);
        }
    } else {
        FMover.reset();
    }
}
