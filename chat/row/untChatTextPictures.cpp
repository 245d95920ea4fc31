#include "untChatTextPictures.h"

#include "untChatList.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Italic and wide glyphs may reach a little past their cells.
constexpr int GlyphOverhang = 3;

// Only a plain raster canvas shifted by whole pixels shows a blitted picture
// exactly as drawn cells.
bool isCachable(const QPainter& canvas)
{
    const QPaintEngine* engine = canvas.paintEngine();
    const QTransform& transform = canvas.deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster && transform.type() <= QTransform::TxTranslate &&
           transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy());
}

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
        mix(key, quint64(cell.Char()) | quint64(cell.Selected()) << 16 | quint64(cell.IsURL()) << 17 |
                     quint64(cell.IsLink()) << 18 | quint64(cell.IsStock()) << 19 |
                     quint64(cell.IsUserTag()) << 20 | quint64(cell.IsKeyword()) << 21);
        mix(key, quint64(quint16(rect.x())) | quint64(quint16(rect.y())) << 16 |
                     quint64(quint16(rect.width())) << 32 | quint64(quint16(rect.height())) << 48);
    }
    mix(key, rules);
    mix(key, ground);
    mix(key, quint64(cells.Count()));
    mix(key, qHash(canvas.font().key()));
    mix(key, quint64(canvas.device()->devicePixelRatioF() * 1000));
    mix(key, quint64(canvas.device()->logicalDpiX()));
    key ^= key >> 31;
    key *= 0x7FB5D329728EA185ull;
    return key ^ (key >> 27);
}

QRect boundsOf(const TChatList& cells)
{
    QRect bounds;
    for (int i = 0; i < cells.Count(); ++i)
        bounds |= cells[i].Rect();
    return bounds.adjusted(-GlyphOverhang, -GlyphOverhang, GlyphOverhang, GlyphOverhang);
}

// A picture on the ground colour, measuring fonts as the canvas does.
QImage newPicture(const QPainter& canvas, QSize size, QRgb ground)
{
    const QPaintDevice* device = canvas.device();
    const qreal ratio = device->devicePixelRatioF();
    QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
    picture.fill(QColor::fromRgba(ground));
    return picture;
}

} // namespace

TChatTextPictures::TChatTextPictures() : FPictures(MaxKiB) {}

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
        drawCells(inner, -bounds.topLeft());
    }
    canvas.drawImage(origin + bounds.topLeft(), picture);
    const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes() / 1024);
    FPictures.insert(key, new QImage(std::move(picture)), cost);
}
