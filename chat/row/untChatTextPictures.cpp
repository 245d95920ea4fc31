/*
 * Paints a run of chat cells or a short label into an off-screen image once and copies that image
 * on later paints. Both drawing methods take the same path: test the canvas, hash what sets the
 * pixels into a 64-bit key, look the key up, and on a miss render, blit and hand the image to the
 * shared cache. The cache compares keys, not contents, so a new input that changes the pixels must
 * also be mixed into the key. A canvas that fails the test is drawn on directly.
 */
#include "untChatTextPictures.h"

#include "untChatList.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Italic and wide glyphs may reach a little past their cells.
constexpr int GlyphOverhang = 3;
// Labels sit 3 pixels from bubbles: their margin stays clear of them.
constexpr int LabelOverhang = 2;
// Keeps label keys apart from text keys.
constexpr quint64 LabelKind = 0x4C4142454Cull;

// Only a plain raster canvas shifted by whole pixels shows a blitted picture
// exactly as drawn cells.
bool isCachable(const QPainter& canvas)
{
    const QPaintEngine* engine = canvas.paintEngine();
    const QTransform& transform = canvas.deviceTransform();
    // Scaling, rotation, a part-pixel shift such as 10.5, opacity below 1 or another blend mode
    // would make copied pixels differ from glyphs drawn in place, so the caller then draws
    // directly.
    return engine && engine->type() == QPaintEngine::Raster && transform.type() <= QTransform::TxTranslate &&
           transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy()) &&
           canvas.opacity() == 1.0 && canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// The one colour a widget fills its background with; 0 for none.
QRgb plainGround(const QPainter& canvas)
{
    const auto* widget = dynamic_cast<const QWidget*>(canvas.device());
    if (!widget || !widget->autoFillBackground())
        return 0;
    const QBrush& brush = widget->palette().brush(widget->backgroundRole());
    return brush.style() == Qt::SolidPattern && brush.isOpaque() ? brush.color().rgba() : 0;
}

void mixDevice(quint64& key, const QPainter& canvas);

void mix(quint64& key, quint64 value)
{
    // FNV-1a over 64-bit words, then a final avalanche below.
    key = (key ^ value) * 0x100000001B3ull;
}

quint64 keyOf(const TChatList& cells, const QPainter& canvas, quint64 rules, QRgb ground)
{
    quint64 key = 0xCBF29CE484222325ull;
    for (int i = 0; i < cells.Count(); ++i) {
        const TChar& cell = cells[i];
        const QRect& rect = cell.Rect();
        // Flags start at bit 16, above a 16-bit character code, and the cluster length at bit 32.
        // Code 0x41 with Selected alone and length 1 packs to 0x100010041.
        mix(key, quint64(cell.Char()) | quint64(cell.Selected()) << 16 | quint64(cell.IsURL()) << 17 |
                     quint64(cell.IsLink()) << 18 | quint64(cell.IsStock()) << 19 |
                     quint64(cell.IsUserTag()) << 20 | quint64(cell.IsKeyword()) << 21 |
                     quint64(quint32(cell.ClusterLength())) << 32);
        // Going through quint16 stops a negative coordinate from sign-extending over its
        // neighbours: x = -1 sets just its own 16 bits to 0xFFFF.
        mix(key, quint64(quint16(rect.x())) | quint64(quint16(rect.y())) << 16 |
                     quint64(quint16(rect.width())) << 32 | quint64(quint16(rect.height())) << 48);
    }
    // The origin stays out of the key, so a row that scrolls keeps its picture. The pen is not
    // mixed in either, unlike in labelKey: a colour drawCells takes from it must be part of rules.
    mix(key, rules);
    mix(key, ground);
    mix(key, quint64(cells.Count()));
    mixDevice(key, canvas);
    // Multiplying carries a difference only toward higher bits; these shifts bring it back down to
    // the low ones.
    key ^= key >> 31;
    key *= 0x7FB5D329728EA185ull;
    return key ^ (key >> 27);
}

// The font and the device's scale: what turns the same text into other pixels.
void mixDevice(quint64& key, const QPainter& canvas)
{
    mix(key, qHash(canvas.font().key()));
    mix(key, quint64(canvas.device()->devicePixelRatioF() * 1000));
    mix(key, quint64(canvas.device()->logicalDpiX()));
}

quint64 labelKey(const QString& text, const QPainter& canvas, QRgb ground)
{
    quint64 key = LabelKind;
    mix(key, qHash(text));
    mix(key, quint64(text.size()));
    mix(key, canvas.pen().color().rgba());
    mix(key, ground);
    mixDevice(key, canvas);
    key ^= key >> 31;
    key *= 0x7FB5D329728EA185ull;
    return key ^ (key >> 27);
}

QRect boundsOf(const TChatList& cells)
{
    QRect bounds;
    for (int i = 0; i < cells.Count(); ++i)
        bounds |= cells[i].Rect();
    // Cells covering 80 by 16 at (0, 0) give a box at (-3, -3) of 86 by 22.
    return bounds.adjusted(-GlyphOverhang, -GlyphOverhang, GlyphOverhang, GlyphOverhang);
}

// A picture on the ground colour, measuring fonts as the canvas does.
QImage newPicture(const QPainter& canvas, QSize size, QRgb ground)
{
    const QPaintDevice* device = canvas.device();
    const qreal ratio = device->devicePixelRatioF();
    QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    // Dots per metre: 96 per inch becomes 3780. Without this a font set in points could get
    // another pixel size here than on the canvas.
    picture.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
    picture.fill(QColor::fromRgba(ground));
    return picture;
}

} // namespace

// The cache's limit is in KiB, so the cost given with each insert must be in KiB too.
TChatTextPictures::TChatTextPictures() : FPictures(MaxKiB) {}

void TChatTextPictures::DrawLabel(QPainter& canvas, QPoint topLeft, const QString& text)
{
    const QFontMetrics metrics(canvas.font(), canvas.device());
    const QRgb ground = plainGround(canvas);
    if (text.isEmpty() || qAlpha(ground) != 255 || !isCachable(canvas)) {
        // drawText takes the baseline, so the ascent is added to reach it from the top-left
        // corner.
        canvas.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
        return;
    }
    const QPoint margin(LabelOverhang, LabelOverhang);
    const quint64 key = labelKey(text, canvas, ground);
    if (const QImage* picture = FPictures.object(key)) {
        canvas.drawImage(topLeft - margin, *picture);
        return;
    }
    QImage picture = newPicture(
        canvas, QSize(metrics.horizontalAdvance(text), metrics.height()) + QSize(2, 2) * LabelOverhang,
        ground);
    {
        QPainter inner(&picture);
        inner.setRenderHints(canvas.renderHints());
        inner.setFont(canvas.font());
        inner.setPen(canvas.pen());
        inner.drawText(QPointF(LabelOverhang, LabelOverhang + metrics.ascent()), text);
    }
    canvas.drawImage(topLeft - margin, picture);
    // At least 1, so that a tiny picture still counts toward the limit; 34 by 19 pixels at 4 bytes
    // each are 2584 bytes, a cost of 2.
    const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes() / 1024);
    FPictures.insert(key, new QImage(std::move(picture)), cost);
}

void TChatTextPictures::Draw(const TChatList& cells, QPainter& canvas, QPoint origin, quint64 rules,
                             QRgb ground, const TDrawCells& drawCells)
{
    if (cells.Count() == 0)
        return;
    if (!isCachable(canvas)) {
        drawCells(canvas, origin);
        return;
    }
    const QRect bounds = boundsOf(cells);
    const quint64 key = keyOf(cells, canvas, rules, ground);
    if (const QImage* picture = FPictures.object(key)) {
        canvas.drawImage(origin + bounds.topLeft(), *picture);
        return;
    }
    QImage picture = newPicture(canvas, bounds.size(), ground);
    {
        QPainter inner(&picture);
        inner.setRenderHints(canvas.renderHints());
        inner.setFont(canvas.font());
        inner.setPen(canvas.pen());
        // Moves the box's corner to the picture's (0, 0): with a corner of (-3, -3) the cells
        // start at (3, 3), and the blit at origin plus the corner undoes the shift.
        drawCells(inner, -bounds.topLeft());
    }
    canvas.drawImage(origin + bounds.topLeft(), picture);
    const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes() / 1024);
    // The cache takes ownership and deletes a picture at once when its cost exceeds the whole
    // limit, so the blit has to come before this.
    FPictures.insert(key, new QImage(std::move(picture)), cost);
}
