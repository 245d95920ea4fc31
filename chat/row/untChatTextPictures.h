#pragma once

#include <QCache>
#include <QImage>
#include <QRect>

#include <functional>

class QPainter;
class TChatList;

// Message texts and row labels drawn once and blitted after. A picture is found by everything
// that sets its pixels (each cell's character, place and marks, the selection,
// the font, the caller's colour rules and the pixel ratio), so a row whose text,
// layout, marks or selection changed simply misses. Bounded in bytes: the
// pictures used least recently go first. Raster canvases only; others get the
// cells drawn as they are. Main thread.
class TChatTextPictures
{
public:
    static constexpr qsizetype MaxKiB = 24 * 1024;
    // Draws the cells with their top-left corner of the text box at origin.
    using TDrawCells = std::function<void(QPainter& canvas, QPoint origin)>;

    TChatTextPictures();
    TChatTextPictures(const TChatTextPictures&) = delete;
    TChatTextPictures& operator=(const TChatTextPictures&) = delete;

    // The cells at origin (the text box's top-left corner on the canvas): from
    // their picture when there is one, else through drawCells, into a new
    // picture where the canvas allows. rules: whatever else drawCells colours
    // by; ground: the plain colour under the text box (a bubble), 0 for none.
    // Text drawn on its own ground looks as text drawn on the canvas does.
    void Draw(const TChatList& cells, QPainter& canvas, QPoint origin, quint64 rules, QRgb ground,
              const TDrawCells& drawCells);

    // A short text (a time, a count, a name) with its top-left corner at
    // topLeft, on the plain ground of the widget painted (one that fills its
    // background with one colour); drawn as it is on any other canvas.
    void DrawLabel(QPainter& canvas, QPoint topLeft, const QString& text);

    qsizetype Count() const { return FPictures.count(); }

private:
    QCache<quint64, QImage> FPictures;
};
