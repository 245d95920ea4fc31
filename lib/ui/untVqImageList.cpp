/*
 * Loads picture files into a keyed list of entries, either at once or on a pool thread. A load
 * copies the file under its extension, decodes the copy and carries the outcome in a TPictureLoad,
 * which ApplyLoad puts into the entry. The worker touches no list state: it gets copies of what it
 * needs and posts its outcome back as a queued call. A serial number per key decides there whether
 * the outcome is still wanted.
 */
#include "untVqImageList.h"

#include "VqUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace {

// The file name with its extension (after the last dot of the name) replaced.
QString ChangeFileExt(const QString& fileName, const QString& ext)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // The dot counts only after the last slash: "/a.b/pic" with ".png" becomes "/a.b/pic.png", not
    // "/a.png".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? fileName.left(dot) : fileName) + ext;
}

bool CopyOver(const QString& source, const QString& target)
{
    // Must come before the removal below, which would otherwise delete the only copy.
    if (source == target)
        return QFile::exists(source);
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    return QFile::copy(source, target);
}

// Decodes by the extension only, as the file's name says it is.
QImage DecodeByExtension(const QString& fileName, const QString& ext, int allocationLimitMb)
{
    // An empty extension or a lone dot names no format.
    if (ext.size() < 2)
        return QImage();
    QImageReader reader(fileName, ext.mid(1).toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (allocationLimitMb > 0)
        reader.setAllocationLimit(allocationLimitMb);
    return reader.read();
}

} // namespace

TPictureLoad LoadPictureCopy(const QString& fileName, const QString& ext, int allocationLimitMb)
{
    TPictureLoad load;
    load.Ext = ext;
    try {
        if (load.Ext.isEmpty())
            load.Ext = DetectImageExtension(fileName);
    } catch (const std::exception&) {
        // Ext is still empty here, so a later load of the entry detects it again.
        return load;
    }
    const QString copy = ChangeFileExt(fileName, load.Ext);
    if (!CopyOver(fileName, copy))
        return load;
    load.Picture = DecodeByExtension(copy, load.Ext, allocationLimitMb);
    if (!load.Picture.isNull())
        load.FileName = copy;
    return load;
}

TImageItem::TImageItem(const QString& key) : FKey(key) {}

void TImageItem::SetPicture(const QImage& picture)
{
    FPicture = picture;
    FIsCacheImage = false;
}

void TImageItem::LoadFromFile(const QString& fileName)
{
    ApplyLoad(LoadPictureCopy(fileName, FExt));
}

void TImageItem::ApplyLoad(const TPictureLoad& load)
{
    // Taken from a failed load too; the next load of this entry then skips detection when it is
    // not empty.
    FExt = load.Ext;
    if (load.Picture.isNull())
        return;
    SetPicture(load.Picture);
    FFileName = load.FileName;
}

TImageListEx::TImageListEx(QObject* parent) : QObject(parent) {}

TImageListEx::~TImageListEx() = default;

TImageItem* TImageListEx::Add(const QString& key)
{
    // The lookup itself inserts an empty pointer for a new key, which is filled at once so that
    // GetItem finds an object behind every key.
    std::unique_ptr<TImageItem>& entry = FList[key];
    if (!entry)
        entry = std::make_unique<TImageItem>(key);
    return entry.get();
}

TImageItem* TImageListEx::GetItem(const QString& key) const
{
    const auto found = FList.find(key);
    return found == FList.end() ? nullptr : found->second.get();
}

const QImage* TImageListEx::GetPicture(const QString& key) const
{
    const TImageItem* item = GetItem(key);
    return item && item->Status() == isImage ? &item->Picture() : nullptr;
}

void TImageListEx::Delete(const QString& key)
{
    FPendingLoads.remove(key);
    FList.erase(key);
}

void TImageListEx::Clear()
{
    FPendingLoads.clear();
    FList.clear();
}

void TImageListEx::LoadFromFileAsync(const QString& key, const QString& fileName)
{
    const quint64 serial = ++FLoadSerial;
    FPendingLoads.insert(key, serial);
    // Extension and limit are read here because the worker must not touch the entry, which may be
    // deleted meanwhile.
    const QString ext = Add(key)->Ext();
    const int limit = FAllocationLimit;
    // The pointer is made and read on this thread only; the worker merely carries it.
    QPointer<TImageListEx> self(this);
    QThreadPool::globalInstance()->start([self, key, fileName, ext, serial, limit]() mutable {
        TPictureLoad load = LoadPictureCopy(fileName, ext, limit);
        // Posted to the application object, since the list may be gone by the time decoding ends.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), key, serial, load = std::move(load)]() {
                if (self)
                    self->finishLoad(key, serial, load);
            },
            Qt::QueuedConnection);
    });
}

void TImageListEx::finishLoad(const QString& key, quint64 serial, const TPictureLoad& load)
{
    // Serials start at 1 and a missing key gives 0, so a deleted key never matches. After loads 1
    // and 2 of one key, result 1 meets 2 and is dropped.
    if (FPendingLoads.value(key) != serial)
        return;
    FPendingLoads.remove(key);
    TImageItem* item = GetItem(key);
    if (!item)
        return;
    item->ApplyLoad(load);
    // Comes last, so handlers see the updated entry and may start another load of the key. The
    // status is left to them.
    Q_EMIT OnPictureLoaded(key, !load.Picture.isNull());
}
