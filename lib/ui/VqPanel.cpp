/*
 * Paints a panel in one of five looks from stored settings: each setter stores its value and
 * requests a repaint, and paintEvent() hands one painter to the method of the current mode.
 * PaintStandard() doubles as the fallback for a missing picture and as the first layer of the
 * see-through look, so the caption appears in those cases too, but not in the flat or round look.
 * The two free functions hold the picture geometry and need no widget.
 */
#include "VqPanel.h"

#include "VqUtilsGui.h"
#include "untUiFonts.h"

#include <QPainter>
#include <QPainterPath>

// Relies on TImageAlign running row by row, three to a row. iaCenterRight is 5, so column 2 and
// row 1; a 20x10 picture in a 100x40 panel then goes to (80, 15).
QPoint PanelImagePosition(TImageAlign align, QSize panel, QSize picture)
{
    const int column = int(align) % 3;
    const int row = int(align) / 3;
    // A picture larger than the panel makes free negative, so centring cuts it on both sides and
    // right or bottom alignment cuts its start.
    const auto offset = [](int place, int free) { return place == 0 ? 0 : place == 1 ? free / 2 : free; };
    return {offset(column, panel.width() - picture.width()), offset(row, panel.height() - picture.height())};
}

QList<QPoint> PanelTilePositions(QSize panel, QSize picture)
{
    QList<QPoint> tiles;
    // A zero width or height would keep the loops below from advancing.
    if (picture.isEmpty())
        return tiles;
    // A 30x30 picture in a 100x40 panel gives x 0, 30, 60, 90 and y 0, 30: eight tiles, the outer
    // ones cut off by the panel's edge.
    for (int y = 0; y < panel.height(); y += picture.height()) {
        for (int x = 0; x < panel.width(); x += picture.width())
            tiles.append(QPoint(x, y));
    }
    return tiles;
}

TVqPanel::TVqPanel(QWidget* parent) : QWidget(parent)
{
    setFont(QFont(KoreanFontFamily(), 9));
    resize(185, 40);
}

void TVqPanel::SetMode(TPanelMode value)
{
    fPanelMode = value;
    update();
}

void TVqPanel::SetImageKind(TImageKind value)
{
    fImageKind = value;
    update();
}

void TVqPanel::SetImageAlign(TImageAlign value)
{
    fImageAlign = value;
    update();
}

void TVqPanel::SetPicture(const QImage& picture)
{
    fPicture = picture;
    fPanelMode = pmImage;
    update();
}

void TVqPanel::SetColor(const QColor& value)
{
    FColor = value;
    update();
}

void TVqPanel::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TVqPanel::SetBorderColor(const QColor& value)
{
    fBorderColor = value;
    update();
}

void TVqPanel::SetRoundColor(const QColor& value)
{
    fRoundColor = value;
    update();
}

void TVqPanel::SetRoundRadius(int value)
{
    fRoundRadius = value;
    update();
}

void TVqPanel::SetRoundShadow(bool value)
{
    fRoundShadow = value;
    update();
}

void TVqPanel::SetTransparentAlpha(int value)
{
    // The range keeps 255 - fTransparentAlpha, used in PaintTransparent(), within 0 to 255.
    fTransparentAlpha = qBound(0, value, 255);
    update();
}

void TVqPanel::SetTransparentBrightness(int value)
{
    fTransparentBrightness = value;
    update();
}

void TVqPanel::SetBGOwner(QWidget* value)
{
    FBGOwner = value;
    update();
}

void TVqPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (fPanelMode) {
    case pmStandard:
        PaintStandard(painter);
        break;
    case pmImage:
        PaintImage(painter);
        break;
    case pmTransParent:
        PaintTransparent(painter);
        break;
    case pmFlat:
        PaintFlat(painter);
        break;
    case pmRound:
        PaintRound(painter);
        break;
    }
}

void TVqPanel::PaintStandard(QPainter& painter) const
{
    painter.fillRect(rect(), FColor);
    if (FCaption.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}

void TVqPanel::PaintImage(QPainter& painter) const
{
    if (fPicture.isNull()) {
        PaintStandard(painter);
        return;
    }
    switch (fImageKind) {
    case imStandard:
        // Only this kind fills behind the picture; with the other two, clear pixels show what lies
        // under the panel.
        painter.fillRect(rect(), FColor);
        painter.drawImage(PanelImagePosition(fImageAlign, size(), fPicture.size()), fPicture);
        break;
    case imStretch:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), fPicture);
        break;
    case imTile:
        for (const QPoint& tile : PanelTilePositions(size(), fPicture.size()))
            painter.drawImage(tile, fPicture);
        break;
    }
}

void TVqPanel::PaintTransparent(QPainter& painter) const
{
    QWidget* owner = FBGOwner ? FBGOwner.data() : parentWidget();
    if (fTransparentAlpha == 255 || !owner)
        return;
    // The panel's own look is drawn first and the owner's background is blended over it, so a
    // higher fTransparentAlpha weakens the background: 55 blends it with 200.
    QImage own(size(), QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::transparent);
    QPainter ownPainter(&own);
    PaintStandard(ownPainter);
    // The owner paints itself alone: its children, this panel among them, stay out.
    QImage background(owner->size(), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::transparent);
    owner->render(&background, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    DrawBitmapAlpha(background.copy(QRect(pos(), size())), ownPainter, 0, 0, 255 - fTransparentAlpha);
    // Painting on the image has to end before the image is read below.
    ownPainter.end();
    painter.drawImage(0, 0, fTransparentBrightness ? BrightenBitmap(own, fTransparentBrightness) : own);
}

void TVqPanel::PaintFlat(QPainter& painter) const
{
    painter.fillRect(rect(), FColor);
    painter.setPen(fBorderColor);
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle; one less
    // in each direction keeps them inside the panel.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TVqPanel::PaintRound(QPainter& painter) const
{
    painter.fillRect(rect(), FColor);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(rect());
    if (fRoundShadow) {
        QPainterPath shadow;
        shadow.addRoundedRect(shape, fRoundRadius, fRoundRadius);
        painter.fillPath(shadow, QColor(0, 0, 0, 0x0A));
        // The face is one pixel smaller on each side, which leaves a rim of the faint shadow
        // visible around it.
        shape.adjust(1, 1, -1, -1);
    }
    QPainterPath face;
    face.addRoundedRect(shape, fRoundRadius, fRoundRadius);
    painter.fillPath(face, fRoundColor);
}
