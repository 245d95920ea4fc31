/*
 * Draws, crops, fits and recolours pictures held as QImage, for painters and image controls.
 * Scaling is done here with smooth filtering, and the controls receive the finished picture.
 * LoadSquareImage chains reading, cropping and scaling, and touches the control only once decoding
 * has succeeded.
 */
#include "untImageRoutines.h"

#include "VqButton.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <stdexcept>

void StretchDrawBitmap(QPainter& canvas, const QRect& rect, const QImage& bitmap)
{
    // Saved and restored so that the smoothing hint does not stay on the caller's painter.
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(rect, bitmap);
    canvas.restore();
}

QImage CropBitmapToSquare(const QImage& bitmap)
{
    if (bitmap.width() == bitmap.height())
        return bitmap;
    const int side = std::min(bitmap.width(), bitmap.height());
    // A 100 x 61 picture is cut from x = 19, so the odd spare pixel falls on the right.
    return bitmap.copy((bitmap.width() - side) / 2, (bitmap.height() - side) / 2, side, side);
}

bool LoadSquareImage(TImageCustom& image, QSize pictureSize, const QString& fileName, bool center)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // The format is named to the decoder, so the first two bytes decide and no other format is
    // tried.
    const char* format = data.startsWith("\xFF\xD8") ? "JPG" : data.startsWith("\x89\x50") ? "PNG" : nullptr;
    QImage picture;
    if (!format || !picture.loadFromData(data, format))
        return false;
    image.SetPicture(
        CropBitmapToSquare(picture).scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (center && image.parentWidget())
        image.move((image.parentWidget()->width() - image.width()) / 2, image.y());
    return true;
}

void FitImageToControl(TImageCustom& image)
{
    const QImage picture = image.Picture();
    // Keeps zero out of the divisions below.
    if (picture.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // A 400 x 300 picture in a 200 x 100 control becomes 200 x 150 and overlaps at top and bottom;
    // in a 100 x 100 control it becomes 133 x 100.
    const bool toWidth = double(image.width()) / image.height() >= double(picture.width()) / picture.height();
    const QSize size =
        toWidth ? QSize(image.width(), qRound(double(picture.height()) * image.width() / picture.width()))
                : QSize(qRound(double(picture.width()) * image.height() / picture.height()), image.height());
    // The picture already has its final size, so the control must not scale it again.
    image.SetStretch(false);
    image.SetProportional(false);
    image.SetCenter(true);
    image.SetPicture(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ReplaceBitmapColor(QImage& bitmap, QRgb oldColor, QRgb newColor)
{
    // A null image has depth 0 and throws too.
    if (bitmap.depth() != 24 && bitmap.depth() != 32)
        throw std::invalid_argument("Bitmap must be 24-bit or 32-bit format!");
    constexpr QRgb Rgb = 0x00FFFFFF;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb pixel = bitmap.pixel(x, y);
            // Alpha is left out of the comparison: replacing red by green turns 0x80FF0000 into
            // 0x8000FF00.
            if ((pixel & Rgb) == (oldColor & Rgb))
                bitmap.setPixel(x, y, (pixel & ~Rgb) | (newColor & Rgb));
        }
    }
}
