/*
 * Renders the pictures the lists use and cuts user photos into shape. Each static table names SVG
 * drawings and sizes; the first call of its accessor renders the whole table, which is read by
 * index or name from then on. A photo takes another path: it is cropped to a square, scaled to a
 * mask, composed with it and kept in QPixmapCache. The drawing functions at the end join both
 * paths and use a default picture where there is no photo. Indexes are positions in the tables, so
 * reordering entries changes what callers get.
 */
#include "untListPictures.h"

#include "VqUtils.h"
#include "untPhotoControl.h"
#include "untSharedRoutines.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// A set item: its name, the drawing it is made from and its size (0: the drawing's own).
struct TPictureSource
{
    const char16_t* Name;
    const char* File;
    int Width;
    int Height;
};

constexpr TPictureSource ProfileSources[] = {
    {u"프로필20", "profile", 20, 20},     {u"프로필42", "profile", 42, 42},
    {u"프로필48", "profile", 48, 48},     {u"프로필88", "profile", 88, 88},
    {u"프로필100", "profile", 100, 100},  {u"채널30", "channel", 30, 30},
    {u"채널40", "channel", 40, 40},       {u"채널42", "channel", 42, 42},
    {u"채널48", "channel", 48, 48},       {u"종목40", "stock", 40, 40},
    {u"종목42", "stock", 42, 42},         {u"종목48", "stock", 48, 48},
    {u"그룹쪽지40", "groupnote", 40, 40}, {u"그룹쪽지42", "groupnote", 42, 42},
    {u"그룹쪽지48", "groupnote", 48, 48}, {u"그룹 1431", "group", 42, 42},
    {u"chnl_88", "channel", 88, 88},      {u"group_88", "group", 88, 88},
    {u"stock_88", "stock", 88, 88},       {u"채널20", "channel", 20, 20},
    {u"챗봇_30", "chatbot", 30, 30},      {u"챗봇_42", "chatbot", 42, 42},
    {u"챗봇_40", "chatbot", 40, 40},      {u"챗봇_48", "chatbot", 48, 48},
};

// MaskedPhoto takes a position in this table, which also decides the size of the finished photo: 0
// gives 20 pixels, 3 gives 42, 6 gives 100.
constexpr TPictureSource MaskSources[] = {
    {u"20", "mask", 20, 20}, {u"30", "mask", 30, 30}, {u"40", "mask", 40, 40},    {u"42", "mask", 42, 42},
    {u"48", "mask", 48, 48}, {u"88", "mask", 88, 88}, {u"100", "mask", 100, 100},
};

constexpr TPictureSource IconSources[] = {
    {u"chatlist_alarm_off", "alarm_off", 0, 0},
    {u"chatlist_anchor", "anchor", 0, 0},
    {u"vcheck", "vcheck", 0, 0},
    {u"plusid", "plusid", 0, 0},
    {u"group_collapse", "group_collapse", 0, 0},
    {u"group_expand", "group_expand", 0, 0},
    {u"friendplus", "friendplus", 0, 0},
    {u"그룹 1432", "me_mark", 0, 0},
    {u"number_badge", "number_badge", 0, 0},
    {u"number_badge_double", "number_badge_double", 0, 0},
    {u"more20", "more", 0, 0},
    {u"chatlist_chnl", "chatlist_chnl", 0, 0},
    {u"chatlist_mychat", "chatlist_mychat", 0, 0},
    {u"next", "next", 0, 0},
    {u"close", "close", 0, 0},
    {u"icon", "plus", 0, 0},
};

// A missing drawing still gives a transparent picture of the size, so rows keep their layout.
QImage renderPicture(const TPictureSource& source)
{
    QSvgRenderer renderer(
        ShippedDataPath(QStringLiteral("skin/default/list/%1.svg").arg(QLatin1String(source.File))));
    // A width of 0 selects the drawing's default size. If such a drawing does not load, that size
    // is invalid and the picture becomes one transparent pixel.
    const QSize size = source.Width > 0 ? QSize(source.Width, source.Height) : renderer.defaultSize();
    QImage picture(size.isValid() ? size : QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so whatever the drawing leaves uncovered must be cleared
    // first.
    picture.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&picture);
        renderer.render(&painter);
    }
    return picture;
}

// Taking the array by reference lets the compiler deduce its length. Items are appended in table
// order, which keeps index and table position equal.
template <std::size_t Count> TPngCollection buildSet(const TPictureSource (&sources)[Count])
{
    TPngCollection set;
    set.reserve(Count);
    for (const TPictureSource& source : sources)
        set.append({QString::fromUtf16(source.Name), renderPicture(source)});
    return set;
}

QImage pictureAt(const TPngCollection& set, int index)
{
    return index >= 0 && index < set.size() ? set.at(index).Png : QImage();
}

} // namespace

const TPngCollection& ImglProfile()
{
    // The set is never changed after this, so pointers that FindPngByName returns into it stay
    // valid.
    static const TPngCollection set = buildSet(ProfileSources);
    return set;
}

const TPngCollection& ImglProfileMask()
{
    static const TPngCollection set = buildSet(MaskSources);
    return set;
}

const TPngCollection& ImglIcon()
{
    static const TPngCollection set = buildSet(IconSources);
    return set;
}

QImage GetProfileImage(int index)
{
    return pictureAt(ImglProfile(), index);
}

QImage GetProfileMaskImage(int index)
{
    return pictureAt(ImglProfileMask(), index);
}

QImage GetIconImage(int index)
{
    return pictureAt(ImglIcon(), index);
}

const QImage* FindPngByName(const TPngCollection& collection, const QString& name)
{
    for (const TPngItem& item : collection) {
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &item.Png;
    }
    return nullptr;
}

// The cache key follows the photo's data: a new photo of the same user is a new picture.
QPixmap MaskedPhoto(const QImage& photo, int maskIndex)
{
    // A bad index must stop here: passed on, its null mask would select the plain square instead
    // of a null pixmap.
    const QImage mask = GetProfileMaskImage(maskIndex);
    if (mask.isNull())
        return QPixmap();
    return MaskedPhoto(photo, mask);
}

namespace {

QImage shapePhoto(const QImage& photo, const QImage& mask)
{
    if (mask.isNull())
        return CropBitmapToSquare(photo);
    QImage shaped = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shaped);
    // SourceIn keeps the photo only where the picture already has alpha, so the mask has to be
    // there first. Where the mask is transparent nothing appears, at half alpha the photo is half
    // transparent, and the mask's own colours vanish.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawImage(
        0, 0,
        CropBitmapToSquare(photo).scaled(shaped.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return shaped;
}

} // namespace

QPixmap MaskedPhoto(const QImage& photo, const QImage& mask)
{
    if (photo.isNull())
        return QPixmap();
    // One photo under the 42 and the 48 pixel mask gives two entries. The sets hand out implicitly
    // shared copies, so a mask keeps its key from one paint to the next.
    const QString key = QStringLiteral("qirra.masked/%1/%2").arg(photo.cacheKey()).arg(mask.cacheKey());
    QPixmap masked;
    // The cache may drop entries when it is full; the picture is then simply made again.
    if (QPixmapCache::find(key, &masked))
        return masked;
    masked = QPixmap::fromImage(shapePhoto(photo, mask));
    QPixmapCache::insert(key, masked);
    return masked;
}

QImage CachedPhoto(const QString& userId, const QString& roomId)
{
    TPhotoControl* photos = PhotoControl();
    QImage photo;
    if (!photos || userId.trimmed().isEmpty() || photos->GetUserPhoto(userId, roomId, photo) != psPhoto)
        return QImage();
    return photo;
}

QRect DrawPhotoOrDefault(QPainter& canvas, const QPoint& at, const QImage& photo, int mask, int fallback)
{
    // A null photo and a bad mask index both give a null pixmap, so both end at the default
    // picture.
    const QPixmap masked = MaskedPhoto(photo, mask);
    if (!masked.isNull()) {
        canvas.drawPixmap(at, masked);
        return QRect(at, masked.size());
    }
    const QImage picture = GetProfileImage(fallback);
    canvas.drawImage(at, picture);
    return QRect(at, picture.size());
}

void DrawMemberComposite(QPainter& canvas, const QStringList& ids, const QRect& rect,
                         const TCompositeLooks& looks)
{
    if (ids.isEmpty() || ids.size() > 4)
        return;
    // Position in this array equals position in ids; the member lambda relies on it.
    TUserPhotoArray photos(ids.size());
    for (qsizetype index = 0; index < ids.size(); ++index)
        photos[index].SetUser(ids.at(index).trimmed());
    if (TPhotoControl* cache = PhotoControl())
        cache->GetUserPhotos(photos, QString());
    const bool one = ids.size() == 1;
    const int w = rect.width();
    const int h = rect.height();
    const auto member = [&](int index, int x, int y) {
        DrawPhotoOrDefault(canvas, rect.topLeft() + QPoint(x, y), photos.at(index).Jpeg,
                           one ? looks.OneMask : looks.ManyMask, one ? looks.OneDefault : looks.ManyDefault);
    };
    switch (ids.size()) {
    case 1:
        member(0, 0, 0);
        break;
    // In a 42 pixel square, member 1 goes to (0, 21) and member 0 to (21, 0). Member 0 is drawn
    // last and lies on top.
    case 2:
        member(1, 0, h / 2);
        member(0, w / 2, 0);
        break;
    // With 42 pixels the places are (0, 0), (23, 0) and (10, 21), the third centred below the
    // others.
    case 3:
        member(0, 0, 0);
        member(1, w / 2 + 2, 0);
        member(2, w / 4, h / 2);
        break;
    // Member 0 is drawn last so that it covers its neighbours. With 42 pixels the right column and
    // the lower row start at 23.
    default:
        member(1, w / 2 + 2, 0);
        member(3, w / 2 + 2, h / 2 + 2);
        member(2, 0, h / 2 + 2);
        member(0, 0, 0);
        break;
    }
}
