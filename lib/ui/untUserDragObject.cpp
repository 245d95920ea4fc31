/*
 * Packs a dragged user into mime data and paints the picture that follows the cursor. CreateDrag
 * asks the object for its picture, which is painted once from the photo lookup and the names, and
 * then hands the object to the QDrag. The lookup is shared by all drag objects.
 */
#include "untUserDragObject.h"

#include "VqGDIUtil.h"
#include "VqUtils.h"
#include "untUiFonts.h"

#include <QDrag>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>

namespace {

TUserDragObject::TPhotoLookup& photoLookup()
{
    static TUserDragObject::TPhotoLookup lookup;
    return lookup;
}

QImage centredSquare(const QImage& photo)
{
    // A 100 x 60 photo gives the 60 x 60 square that starts at x = 20, so scaling to the square
    // area does not distort it.
    const int side = std::min(photo.width(), photo.height());
    return photo.copy((photo.width() - side) / 2, (photo.height() - side) / 2, side, side);
}

} // namespace

void TUserDragObject::SetPhotoLookup(TPhotoLookup lookup)
{
    photoLookup() = std::move(lookup);
}

TUserDragObject::TUserDragObject(QWidget& control, const QString& displayText, const QString& userId)
    : FControl(&control), FDisplayText(displayText)
{
    SetUserID(userId);
}

void TUserDragObject::SetUserID(const QString& value)
{
    FUserID = value;
    // The id is kept twice, as a member and as mime data, so it must change through this setter to
    // stay equal in both.
    setData(MimeType, FUserID.toUtf8());
}

const QPixmap& TUserDragObject::GetDragImages()
{
    // The picture is kept after the first call, so the user id and UserIDNames must be set before
    // it; later changes do not repaint it.
    if (!FDragImages.isNull())
        return FDragImages;
    QImage image(DragImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor::fromRgb(ColorToARGB(13158600)));
    painter.setBrush(Qt::white);
    // A one-pixel outline falls one pixel beyond the rectangle's right and bottom, so the
    // rectangle is made smaller to keep it inside the image.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));

    // Both corners belong to the rectangle, so the photo is 36 x 36 pixels, from 5 to 40.
    const QRect photoArea(QPoint(5, 5), QPoint(40, 40));
    drawPhoto(painter, photoArea);

    FDisplayText = FUserIDNames;
    QFont font(KoreanFontFamily(), 9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The text starts at 40 + 1 + 10 = 51 and runs to 149, which leaves 99 pixels before the name
    // is elided.
    const QRect textArea(QPoint(photoArea.right() + 1 + 10, 4),
                         QPoint(image.width() - 1, image.height() - 5));
    const QString shown = painter.fontMetrics().elidedText(FDisplayText, Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.end();
    FDragImages = QPixmap::fromImage(image);
    return FDragImages;
}

void TUserDragObject::drawPhoto(QPainter& painter, const QRect& area) const
{
    // Without a lookup, or when it has no photo yet, the default profile picture is drawn instead.
    const QImage photo = photoLookup() ? photoLookup()(FUserID) : QImage();
    if (photo.isNull()) {
        QSvgRenderer(ShippedDataPath(QStringLiteral("skin/default/프로필42.svg"))).render(&painter, area);
        return;
    }
    // The lists show photos round; the brush keeps the edge antialiased.
    const QImage scaled =
        centredSquare(photo).scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBrush brush(scaled);
    // A texture brush starts at the painter's origin, not at the shape, so without the shift the
    // photo would sit 5 pixels off inside its circle.
    brush.setTransform(QTransform::fromTranslate(area.left(), area.top()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(area);
    painter.restore();
}

QDrag* TUserDragObject::CreateDrag(std::unique_ptr<TUserDragObject> object)
{
    auto* drag = new QDrag(object->Control());
    drag->setPixmap(object->GetDragImages());
    drag->setHotSpot(object->HotSpot());
    // Comes last: release() empties the pointer, and the picture and hot spot are read through it
    // above.
    drag->setMimeData(object.release());
    return drag;
}
