#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRgb>

class QPainter;
class TImageItem;

struct TCornerRadii
{
    int TopLeft = 0;
    int TopRight = 0;
    int BottomRight = 0;
    int BottomLeft = 0;

    static TCornerRadii Uniform(int radius) { return {radius, radius, radius, radius}; }
};

// Colours are ARGB (QRgb) unless ColorToARGB made them from a 0x00BBGGRR value.

// A closed path of four quarter arcs, each in a square of twice its radius in its
// corner; a radius below 1 gives a square of side 1.
QPainterPath RoundRectPath(const QRect& rect, const TCornerRadii& radii);
QPainterPath RoundRectPathUniform(const QRect& rect, int radius);
void FillRoundRect(QPainter& canvas, const QRect& rect, const TCornerRadii& radii, QRgb color);
// Outlined with a 1-pixel pen when the colours differ; the outline then sits on whole
// pixels, so the shape moves half a pixel right and down.
void DrawRoundRect(QPainter& canvas, const QRect& rect, const TCornerRadii& radii, QRgb fillColor,
                   QRgb lineColor);

// A premultiplied 32-bit bitmap of the size, every pixel transparent black.
void NewPremultipliedBitmap(QImage& bitmap, int width, int height);
// Straight (not premultiplied) ARGB of the bitmap. Premultiplied colours are divided
// by alpha, rounded half to even; a value beyond 255 (colour above alpha) is 255.
QImage BitmapToAlphaPng(const QImage& bitmap);
QRgb ColorToARGB(quint32 color);

// The entry's picture with rounded, transparent corners in rect. The first drawing
// keeps the rounded picture in the entry; later ones draw it unscaled at rect's
// top-left corner, whatever rect's size.
void DrawImageItemRound(TImageItem& item, QPainter& canvas, const QRect& rect, int radius);
// The same, cropped to rect's aspect ratio around the picture's centre instead of scaled.
void DrawImageItemRoundFill(TImageItem& item, QPainter& canvas, const QRect& rect, const TCornerRadii& radii);
void DrawGraphicRound(const QImage& graphic, QPainter& canvas, const QRect& rect, int radius);
void DrawGraphicRoundFill(const QImage& graphic, QPainter& canvas, const QRect& rect,
                          const TCornerRadii& radii);
