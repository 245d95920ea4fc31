/*
 * Fills a picture cache from files on disk or from one download at a time, and tells the rows when
 * a picture is ready or has failed. A request either goes straight to Load or waits in
 * FPreviewList, from which the timer's method moves it to FCurrent and starts the downloader. The
 * downloader's event starts the next entry and passes the finished file through Completed to Load.
 * FLoads remembers what each decoding was for until PictureLoaded crops, cleans up and settles it.
 * ReplyPicture draws from the same cache and queues what it lacks.
 */
#include "untChatPictureQueue.h"

#include "VqFileControl.h"
#include "VqGDIUtil.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untChatLinkPreview.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace {

// RequestChatImage looks for the name without this suffix, so a file still being fetched is not
// taken for a finished picture.
const QString DownloadSuffix = QStringLiteral(".download");

bool IsPictureExtension(const QString& ext)
{
    static const QStringList known = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                      QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".img")};
    return known.contains(ext);
}

bool IsPreviewFile(const QString& path)
{
    return path.endsWith(QLatin1String(".img"), Qt::CaseInsensitive);
}

// The path without its extension: LoadPictureCopy leaves its copy there with the
// extension it detected.
QString WithoutExtension(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

} // namespace

TChatPictureQueue::TChatPictureQueue(QObject* parent) : QObject(parent), FCPreview(new TVqFileControl(this))
{
    FImages.SetAllocationLimit(AllocationLimitMb);
    FCPreview->SetMaxSize(MaxPictureBytes);
    // A lost picture is fetched again; a sync per thumbnail would double the queue's time.
    FCPreview->SetSyncFile(false);
    FTimerPreviewDownload.setInterval(QueueInterval);
    FTimerPreviewDownload.setSingleShot(true);
    connect(&FTimerPreviewDownload, &QTimer::timeout, this, &TChatPictureQueue::TimerPreviewDownloadTimer);
    connect(FCPreview, &TVqFileControl::OnEvent, this,
            [this](qint32 eventCode, const QString&) { PreviewDownloadResult(eventCode); });
    connect(&FImages, &TImageListEx::OnPictureLoaded, this, &TChatPictureQueue::PictureLoaded);
}

TChatPictureQueue::~TChatPictureQueue()
{
    // The downloader is a child and is destroyed only after this object's members, so it is
    // stopped while they still exist.
    Stop();
}

QString TChatPictureQueue::LocalPictureFolder()
{
    return GetDataRoot() + QStringLiteral("/temp/");
}

QString TChatPictureQueue::LocalPictureName(const QString& localName)
{
    // No slash or dot is allowed before the extension. "photo.PNG" becomes "photo.png", while
    // "../a.png" and "a.b.png" fail the pattern and become a digest with ".png".
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const qsizetype dot = localName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : localName.mid(dot).toLower();
    const bool known = IsPictureExtension(ext);
    if (known && id.match(localName.left(dot)).hasMatch())
        return localName.left(dot) + ext;
    const QByteArray digest =
        QCryptographicHash::hash(localName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest) + (known ? ext : QStringLiteral(".png"));
}

QImage TChatPictureQueue::CropPreviewPicture(const QImage& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    QRect part;
    // A 500 x 100 picture keeps the 200 columns from x = 150; a 300 x 300 one goes to the other
    // branch and keeps the 150 rows from y = 75.
    if (width > 2 * height) {
        part = QRect((width - 2 * height) / 2, 0, 2 * height, height);
    } else {
        const int used = width / 2;
        part = QRect(0, (height - used) / 2, width, used);
    }
    // Empty for a null picture and also for one a single pixel wide, where half the width rounds
    // down to 0.
    if (part.isEmpty())
        return QImage();
    return picture.copy(part).scaled(PreviewWidth, PreviewHeight, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
}

bool TChatPictureQueue::IsSitePictureAddress(const QString& address, const TLinkPreviewOptions& options)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    // QHostAddress stays null for a host name, so the address ranges are tested only when the host
    // is written as an address.
    const QHostAddress literal(url.host());
    return literal.isNull() || options.AllowLocalAddress || !IsForbiddenPreviewAddress(literal);
}

void TChatPictureQueue::RequestChatImage(const QString& messageId, const QString& cacheKey,
                                         const QString& localName, const QString& address)
{
    if (messageId.isEmpty() || cacheKey.isEmpty())
        return;
    // Painting may ask for the same key again and again, so a settled or loading key leaves here
    // before the disk is looked at. An entry with status isNone still counts as not asked for.
    const TImageItem* item = FImages.GetItem(cacheKey);
    if ((item && item->Status() != isNone) || FLoads.contains(cacheKey))
        return;
    const QString path = LocalPictureFolder() + LocalPictureName(localName);
    if (QFileInfo::exists(path)) {
        Load(cacheKey, messageId, path, IsPreviewFile(path));
        return;
    }
    const QString download = path + DownloadSuffix;
    // The file name is compared as well as the key: another key for the same file is not queued
    // while that file is being fetched.
    if (FCurrent && (FCurrent->LocalFileName == download || FCurrent->ImageKeyID == cacheKey))
        return;
    for (const TChatImageFile& queued : FPreviewList) {
        if (queued.ImageKeyID == cacheKey)
            return;
    }
    FPreviewList.append({messageId, cacheKey, address, download});
    // During a run PreviewDownloadResult takes the next entry itself; only an idle queue needs the
    // timer.
    if (!FTimerPreviewDownload.isActive() && !FWorking)
        FTimerPreviewDownload.start();
}

void TChatPictureQueue::RequestSitePicture(const QString& messageId, const QString& address,
                                           const TLinkPreviewOptions& options)
{
    if (!IsSitePictureAddress(address, options)) {
        MarkNoImage(messageId, messageId);
        return;
    }
    // The ".img" ending is what marks the file as a preview for IsPreviewFile, and
    // LocalPictureName keeps it even when it hashes the id.
    RequestChatImage(messageId, messageId, messageId + QStringLiteral(".img"), address);
}

void TChatPictureQueue::Stop()
{
    FTimerPreviewDownload.stop();
    FCPreview->Stop();
    FPreviewList.clear();
    // With FCurrent empty, PreviewDownloadResult ignores an event that still arrives. FLoads is
    // not cleared, so a decoding already begun still settles.
    FCurrent.reset();
    FWorking = false;
}

void TChatPictureQueue::TimerPreviewDownloadTimer()
{
    FTimerPreviewDownload.stop();
    // Reached by the timer and by each finished download; an empty list ends the run, and the next
    // request has to start the timer again.
    if (FPreviewList.isEmpty()) {
        FWorking = false;
        return;
    }
    // The download's temporary file is made beside its target; once per run of the queue.
    if (!FWorking)
        MakePrivateFolder(LocalPictureFolder());
    FWorking = true;
    FCurrent = FPreviewList.takeFirst();
    FCPreview->SetOriginalFileName(FCurrent->LocalFileName);
    FCPreview->SetFileName1(FCurrent->ServerFileName);
    FCPreview->SetFileName2(FCurrent->MessageID);
    FCPreview->Download();
}

void TChatPictureQueue::PreviewDownloadResult(qint32 eventCode)
{
    if (!FCurrent)
        return;
    // Copied out because starting the next download below overwrites FCurrent.
    const TChatImageFile entry = *FCurrent;
    FCurrent.reset();
    // The next download starts before this one's file is taken: one turn of the
    // event loop per picture would add a fifth to a thumbnail's time.
    TimerPreviewDownloadTimer();
    try {
        if (eventCode == TVqFileControl::ecCompleted)
            Completed(entry);
        else
            MarkNoImage(entry.MessageID, entry.ImageKeyID);
    } catch (const std::exception&) {
        // One broken picture never stops the queue.
    }
}

void TChatPictureQueue::Completed(const TChatImageFile& entry)
{
    QString path = entry.LocalFileName;
    if (path.endsWith(DownloadSuffix)) {
        const QString target = path.chopped(DownloadSuffix.size());
        // A file already of the target's name stays: the rename refuses to replace it.
        if (!QFile::rename(path, target)) {
            // The fresh download is dropped when the rename fails. If the target exists, that file
            // is loaded instead; only without it does the picture count as failed.
            QFile::remove(path);
            if (!QFileInfo::exists(target)) {
                MarkNoImage(entry.MessageID, entry.ImageKeyID);
                return;
            }
        }
        path = target;
    }
    // Under the key asked for: a bundle's tiles would all land on their message's id.
    Load(entry.ImageKeyID, entry.MessageID, path, IsPreviewFile(path));
}

void TChatPictureQueue::MarkNoImage(const QString& messageId, const QString& cacheKey)
{
    // Under the key asked for too, so a failed tile is not queued on every paint.
    FImages.Add(cacheKey)->SetStatus(isNoImage);
    // A failed tile "m1_2" marks "m1" as well, but only while the row is in the list. An unset
    // RowLoaded counts as no row.
    if (RowLoaded && RowLoaded(messageId)) {
        FImages.Add(messageId)->SetStatus(isNoImage);
        CallHook(ForceInvalidate, messageId);
    }
    Q_EMIT PictureSettled(cacheKey, isNoImage);
}

void TChatPictureQueue::Load(const QString& cacheKey, const QString& messageId, const QString& file,
                             bool preview)
{
    // Entered before the load starts, since PictureLoaded ignores a key it does not find here and
    // RequestChatImage uses the entry to turn away repeats.
    FLoads.insert(cacheKey, {messageId, preview, file});
    FImages.LoadFromFileAsync(cacheKey, file);
}

void TChatPictureQueue::PictureLoaded(const QString& cacheKey, bool loaded)
{
    const auto found = FLoads.constFind(cacheKey);
    if (found == FLoads.constEnd())
        return;
    // Copied before the erase, which invalidates the iterator.
    const TLoad load = *found;
    FLoads.erase(found);
    TImageItem* item = FImages.GetItem(cacheKey);
    if (!item)
        return;
    if (loaded && load.Preview) {
        const QImage preview = CropPreviewPicture(item->Picture());
        // A picture that decoded can still fail here: when the crop is null it takes the same path
        // as a file that could not be decoded.
        loaded = !preview.isNull();
        item->SetPicture(preview);
    }
    if (load.Preview || !loaded) {
        // A preview is held in the cache only; a file that does not decode is fetched again by a later view.
        QFile::remove(load.File);
        // The second file is the copy under the detected extension, such as "m1.png" beside
        // "m1.img". The entry's file name is then cleared so that it does not point to a deleted
        // file.
        QFile::remove(WithoutExtension(load.File) + item->Ext());
        item->SetFileName(QString());
    }
    if (!loaded) {
        MarkNoImage(load.MessageId, cacheKey);
        return;
    }
    Settle(cacheKey, load.MessageId, isImage);
}

void TChatPictureQueue::Settle(const QString& cacheKey, const QString& messageId, TImageItemStatus status)
{
    // Set before the hook and the signal, so whoever reacts to them reads the new status; a
    // preview has already been replaced by its crop at this point.
    FImages.Add(cacheKey)->SetStatus(status);
    if (RowLoaded && RowLoaded(messageId))
        CallHook(Repaint, messageId);
    Q_EMIT PictureSettled(cacheKey, status);
}

QImage ReplyPicture(TChatPictureQueue& queue, const TReplyPictureSource& source, const TChatImageData& images,
                    const QString& downloadAddress)
{
    constexpr int Side = 36;
    constexpr int Radius = 6;
    QImage bitmap;
    NewPremultipliedBitmap(bitmap, Side, Side);
    const QRect rect(0, 0, Side, Side);
    QPainter canvas(&bitmap);
    if (source.MessageType == u"2") {
        const TImageItem* item = queue.Images().GetItem(source.ChatID);
        if (item && item->Status() == isImage) {
            // A copy: the first rounded drawing would keep this size in the row's entry.
            TImageItem copy = *item;
            DrawImageItemRound(copy, canvas, rect, Radius);
        } else if (item && item->Status() == isNoImage) {
            DrawGraphicRound(images.NoImage, canvas, rect, Radius);
        } else {
            FillRoundRect(canvas, rect, TCornerRadii::Uniform(Radius), qRgb(245, 245, 245));
            // The local name ends in ".png", so the thumbnail is neither cropped nor deleted after
            // loading; ".img" appears only in the query. The image returned now keeps its grey
            // square: the caller has to call again once the picture has settled.
            queue.RequestChatImage(source.ChatID, source.ChatID, source.ChatID + QStringLiteral(".png"),
                                   downloadAddress + QStringLiteral("?type=1&savefile=") +
                                       HTTPEncode(source.ChatID + QStringLiteral(".img")) +
                                       QStringLiteral("&serverfile=") + HTTPEncode(source.ThumbFile));
        }
    } else if (source.MessageType == u"1" && !source.Emoticon.isNull()) {
        DrawGraphicRound(source.Emoticon, canvas, rect, Radius);
    }
    // Ended by hand because the painter would otherwise still be active on the bitmap when it is
    // returned.
    canvas.end();
    return bitmap;
}
