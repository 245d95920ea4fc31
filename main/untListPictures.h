#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

// One picture of a picture set, found by index or by name.
struct TPngItem
{
    QString Name;
    QImage Png;
};

using TPngCollection = QList<TPngItem>;

// The main window's picture sets, drawn once from data/skin/default/list/ on first use.
// ImglProfile: default pictures (1 the 42-pixel person); ImglProfileMask: photo
// shapes, the number in the name is the size; ImglIcon: row icons.
const TPngCollection& ImglProfile();
const TPngCollection& ImglProfileMask();
const TPngCollection& ImglIcon();

// The picture of that index of the set; a null picture outside it.
QImage GetProfileImage(int index);
QImage GetProfileMaskImage(int index);
QImage GetIconImage(int index);
// The first item whose name equals the name, case ignored; null when none does.
const QImage* FindPngByName(const TPngCollection& collection, const QString& name);

// The photo cut to a centred square and stretched into the shape of a mask of
// ImglProfileMask, at the mask's size. Made once per photo and mask, so painting
// a row never scales a photo; a null pixmap for a null photo or a bad index.
QPixmap MaskedPhoto(const QImage& photo, int maskIndex);
// The photo cache's picture of a user (in a room) or of a photo key; null when
// the cache has none yet or there is no cache.
QImage CachedPhoto(const QString& userId, const QString& roomId = QString());
