/*
 * Draws pictures and plain fills clipped to rectangles with a separate radius for each corner. A
 * picture is rounded by painting the shape into a mask, drawing the picture into an opaque buffer
 * and joining that colour with the mask's alpha, which keeps the edges smooth. Image items store
 * the rounded result in themselves and reuse it, while plain images are rounded again at each
 * call. The path builder and the colour conversion also serve other drawing code.
 */
#include "VqGDIUtil.h"

#include "untVqImageList.h"

#include <QPainter>

namespace {

enum class TRoundFit
{
    // The whole picture is stretched to the rectangle, whatever its proportions.
    Scale,
    // The picture keeps its proportions and loses what doesn't fit.
    Fill
};

constexpr QRgb WhiteARGB = 0xFFFFFFFF;

// Undoes premultiplication as color * 255 / alpha, rounding halves to the even value. Colour 64 at
// alpha 128 is 127.5 and becomes 128; colour 1 at alpha 102 is 2.5 and becomes 2. A colour above
// its alpha is capped at 255.
int UnpremultiplyChannel(int color, int alpha)
{
    // Alpha 0 would divide by zero; here 0 stays 0 and anything higher becomes 255.
    if (alpha == 0)
        return qMin(color * 255, 255);
    const int scaled = color * 255;
    int value = scaled / alpha;
    const int twiceRest = 2 * (scaled % alpha);
    if (twiceRest > alpha || (twiceRest == alpha && value % 2 == 1))
        ++value;
    return qMin(value, 255);
}

// Fill: the centred part of the picture with rect's aspect ratio.
QRect SourceRect(const QImage& picture, const QRect& rect, TRoundFit fit)
{
    if (fit == TRoundFit::Scale)
        return picture.rect();
    // Both widths must be non-zero, which CanRound checks before this is reached. A 200 by 100
    // picture for a 50 by 50 rectangle has ratios 0.5 and 1, so the full height is kept and the
    // source is 100 wide starting at x = 50.
    const double pictureAspect = double(picture.height()) / picture.width();
    const double rectAspect = double(rect.height()) / rect.width();
    if (rectAspect > pictureAspect) {
        const int width = int(picture.height() / rectAspect);
        return QRect((picture.width() - width) / 2, 0, width, picture.height());
    }
    const int height = int(picture.width() * rectAspect);
    return QRect(0, (picture.height() - height) / 2, picture.width(), height);
}

// Colour from the picture, alpha from a mask of the rounded shape.
QImage RoundedPicture(const QImage& picture, const QRect& rect, const TCornerRadii& radii, TRoundFit fit)
{
    QImage mask;
    NewPremultipliedBitmap(mask, rect.width(), rect.height());
    {
        // The inner scope ends the painter before the mask is read; the colour buffer below does
        // the same.
        QPainter painter(&mask);
        FillRoundRect(painter, mask.rect(), radii, WhiteARGB);
    }
    QImage rounded = BitmapToAlphaPng(mask);
    // The buffer starts with the mask's colours, so translucent parts of the picture blend onto
    // white inside the shape. The picture's own alpha isn't carried into the result.
    QImage colors = rounded.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&colors);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(colors.rect()), picture, QRectF(SourceRect(picture, rect, fit)));
    }
    for (int y = 0; y < rounded.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(rounded.scanLine(y));
        const auto* colorLine = reinterpret_cast<const QRgb*>(colors.constScanLine(y));
        for (int x = 0; x < rounded.width(); ++x)
            line[x] = (line[x] & 0xFF000000) | (colorLine[x] & 0x00FFFFFF);
    }
    return rounded;
}

bool CanRound(const QImage& picture, const QRect& rect)
{
    return !picture.isNull() && rect.width() > 0 && rect.height() > 0;
}

void DrawItemRounded(TImageItem& item, QPainter& canvas, const QRect& rect, const TCornerRadii& radii,
                     TRoundFit fit)
{
    // The rounded image replaces the item's picture, so the first rectangle, radii and fit are
    // baked in. While the flag stays set, later calls take only the position from rect. If
    // rounding isn't possible yet, nothing is cached and a later call tries again.
    if (!item.IsCacheImage()) {
        if (!CanRound(item.Picture(), rect))
            return;
        item.SetPicture(RoundedPicture(item.Picture(), rect, radii, fit));
        item.SetIsCacheImage(true);
    }
    canvas.drawImage(rect.topLeft(), item.Picture());
}

void DrawGraphicRounded(const QImage& graphic, QPainter& canvas, const QRect& rect, const TCornerRadii& radii,
                        TRoundFit fit)
{
    if (CanRound(graphic, rect))
        canvas.drawImage(rect.topLeft(), RoundedPicture(graphic, rect, radii, fit));
}

} // namespace

QPainterPath RoundRectPath(const QRect& rect, const TCornerRadii& radii)
{
    // Gives the side of the arc's box, twice the radius. A radius below 1 gets a box of 1, which
    // is nearly square.
    const auto side = [](int radius) { return radius < 1 ? 1.0 : 2.0 * radius; };
    const double left = rect.x();
    const double top = rect.y();
    // QRect::right() would be one less than this true edge.
    const double right = rect.x() + rect.width();
    const double bottom = rect.y() + rect.height();
    const double topLeft = side(radii.TopLeft);
    const double topRight = side(radii.TopRight);
    const double bottomRight = side(radii.BottomRight);
    const double bottomLeft = side(radii.BottomLeft);
    // Qt counts angles counter-clockwise, so each quarter sweeps -90 degrees.
    QPainterPath path;
    path.arcMoveTo(left, top, topLeft, topLeft, 180);
    // arcTo joins each arc to the previous one with a straight line, which forms the sides. For a
    // 105 by 25 rectangle at the origin with radius 10, the top side runs from x = 10 to 95.
    path.arcTo(left, top, topLeft, topLeft, 180, -90);
    path.arcTo(right - topRight, top, topRight, topRight, 90, -90);
    path.arcTo(right - bottomRight, bottom - bottomRight, bottomRight, bottomRight, 0, -90);
    path.arcTo(left, bottom - bottomLeft, bottomLeft, bottomLeft, 270, -90);
    path.closeSubpath();
    return path;
}

QPainterPath RoundRectPathUniform(const QRect& rect, int radius)
{
    return RoundRectPath(rect, TCornerRadii::Uniform(radius));
}

void FillRoundRect(QPainter& canvas, const QRect& rect, const TCornerRadii& radii, QRgb color)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // fromRgba keeps the alpha of the colour, which the QColor constructor taking a QRgb would
    // drop.
    canvas.fillPath(RoundRectPath(rect, radii), QColor::fromRgba(color));
    canvas.restore();
}

void DrawRoundRect(QPainter& canvas, const QRect& rect, const TCornerRadii& radii, QRgb fillColor,
                   QRgb lineColor)
{
    if (fillColor == lineColor) {
        FillRoundRect(canvas, rect, radii, fillColor);
        return;
    }
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Shifting by half a pixel puts the 1 pixel pen on whole pixels. The outline then covers one
    // pixel more than the rectangle's size: a width of 10 from x = 0 fills pixels 0 to 10.
    canvas.translate(0.5, 0.5);
    const QPainterPath path = RoundRectPath(rect, radii);
    canvas.fillPath(path, QColor::fromRgba(fillColor));
    canvas.strokePath(path, QPen(QColor::fromRgba(lineColor), 1));
    canvas.restore();
}

void NewPremultipliedBitmap(QImage& bitmap, int width, int height)
{
    bitmap = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
}

// Returns straight-alpha pixels in memory; nothing is encoded. Premultiplied input is first
// brought to one 32-bit layout so its rows can be read as QRgb.
QImage BitmapToAlphaPng(const QImage& bitmap)
{
    if (bitmap.pixelFormat().premultiplied() != QPixelFormat::Premultiplied)
        return bitmap.convertToFormat(QImage::Format_ARGB32);
    const QImage source = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage png(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(png.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int alpha = qAlpha(from[x]);
            to[x] = qRgba(UnpremultiplyChannel(qRed(from[x]), alpha),
                          UnpremultiplyChannel(qGreen(from[x]), alpha),
                          UnpremultiplyChannel(qBlue(from[x]), alpha), alpha);
        }
    }
    return png;
}

// Takes red from the low byte and ignores the top one; the result is opaque. 0x0000FF becomes
// 0xFFFF0000, pure red.
QRgb ColorToARGB(quint32 color)
{
    return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void DrawImageItemRound(TImageItem& item, QPainter& canvas, const QRect& rect, int radius)
{
    DrawItemRounded(item, canvas, rect, TCornerRadii::Uniform(radius), TRoundFit::Scale);
}

void DrawImageItemRoundFill(TImageItem& item, QPainter& canvas, const QRect& rect, const TCornerRadii& radii)
{
    DrawItemRounded(item, canvas, rect, radii, TRoundFit::Fill);
}

void DrawGraphicRound(const QImage& graphic, QPainter& canvas, const QRect& rect, int radius)
{
    DrawGraphicRounded(graphic, canvas, rect, TCornerRadii::Uniform(radius), TRoundFit::Scale);
}

// The source image is left untouched, so a caller that repaints often pays for the rounding each
// time, unlike with DrawImageItemRoundFill.
void DrawGraphicRoundFill(const QImage& graphic, QPainter& canvas, const QRect& rect,
                          const TCornerRadii& radii)
{
    DrawGraphicRounded(graphic, canvas, rect, radii, TRoundFit::Fill);
}
