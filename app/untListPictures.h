#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;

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
// The same with a mask of its own; the plain square when the mask is null.
QPixmap MaskedPhoto(const QImage& photo, const QImage& mask);
// The photo cache's picture of a user (in a room) or of a photo key; null when
// the cache has none yet or there is no cache.
QImage CachedPhoto(const QString& userId, const QString& roomId = QString());

// The photo in the mask's shape, or the default picture without a photo, at
// its own size with its top-left corner at `at`; the rectangle it took.
QRect DrawPhotoOrDefault(QPainter& canvas, const QPoint& at, const QImage& photo, int mask, int fallback);

// The masks and default pictures of a member composite: one member is drawn
// large, two to four small.
struct TCompositeLooks
{
    int OneMask;
    int OneDefault;
    int ManyMask;
    int ManyDefault;
};
// Up to four members' photos in one square: one at the top-left corner; two
// across the diagonal; three as two above one; four in the corners. Later
// photos cover earlier ones where they overlap; five or more draw nothing.
// The photos come from the cache in one call, which queues the missing ones.
void DrawMemberComposite(QPainter& canvas, const QStringList& ids, const QRect& rect,
                         const TCompositeLooks& looks);
