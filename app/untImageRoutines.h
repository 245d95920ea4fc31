#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

class QPainter;
class TImageCustom;

// Pictures: drawing, cutting, fitting and recolouring.

// The whole bitmap stretched into the rectangle, smoothly.
void StretchDrawBitmap(QPainter& canvas, const QRect& rect, const QImage& bitmap);
// A non-square picture cut to a centred square of its shorter side.
QImage CropBitmapToSquare(const QImage& bitmap);
// A JPEG or PNG file (told by its first bytes) cut square and stretched to the
// size becomes the control's picture; with center the control is centred
// horizontally in its parent. False when the file is neither or unreadable.
bool LoadSquareImage(TImageCustom& image, QSize pictureSize, const QString& fileName, bool center);
// The picture scaled with its aspect ratio kept to cover the whole control, centred.
void FitImageToControl(TImageCustom& image);
// Every pixel of the old RGB colour gets the new one, its alpha kept. Throws
// std::invalid_argument for pictures that are not 24 or 32 bits deep.
void ReplaceBitmapColor(QImage& bitmap, QRgb oldColor, QRgb newColor);
