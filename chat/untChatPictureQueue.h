#pragma once

#include "untChatTypes.h"
#include "untVqImageList.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class TVqFileControl;
struct TLinkPreviewOptions;

// The picture cache of one chat view and the queue that fills it. A picture is
// taken from the private folder temp/ of the data root when its file is there;
// otherwise it is queued once and fetched one at a time through the file
// downloader, and its file stays in temp/ for later views. Everything runs on
// the owner's thread; reading and decoding happen on the cache's workers.
class TChatPictureQueue : public QObject
{
    Q_OBJECT

public:
    // An answer this long or longer fails as a failed download.
    static constexpr qint32 MaxPictureBytes = 2 * 1024 * 1024;
    // Megabytes one picture's decoding may take.
    static constexpr int AllocationLimitMb = 32;
    // The delay between a request and the queue's start: 0 is the next turn of
    // the event loop, after the paint that asked has queued all its pictures.
    static constexpr int QueueInterval = 0;
    static constexpr int PreviewWidth = 200;
    static constexpr int PreviewHeight = 100;

    explicit TChatPictureQueue(QObject* parent = nullptr);
    ~TChatPictureQueue() override;
    TChatPictureQueue(const TChatPictureQueue&) = delete;
    TChatPictureQueue& operator=(const TChatPictureQueue&) = delete;

    // Whether the row of a message is in the view's list; a message without
    // a row gets no mark under its id.
    std::function<bool(const QString& messageId)> RowLoaded;
    // The row of a message, when loaded, paints again.
    std::function<void(const QString& messageId)> Repaint;
    // The row of a message, when loaded, lays itself out again and paints.
    std::function<void(const QString& messageId)> ForceInvalidate;

    // The painters' cache: keyed by chat id, or chat id + "_" + tile index.
    TImageListEx& Images() { return FImages; }
    const TImageListEx& Images() const { return FImages; }

    // Data root + "/temp/": the pictures there outlive the view.
    static QString LocalPictureFolder();
    // The file name in LocalPictureFolder for a requester's local name: kept
    // when it is an id (letters, digits, "_", "-") with a picture extension
    // (".png", ".jpg", ".jpeg", ".gif", ".bmp", ".img", taken in lower case);
    // any other name becomes its SHA-256 digest with its picture extension, else ".png".
    static QString LocalPictureName(const QString& localName);
    // The middle part of the picture with the aspect ratio 2 : 1 (the middle
    // columns of a wider one, else the middle rows), scaled smoothly to 200 x 100.
    // Null for a picture without such a part.
    static QImage CropPreviewPicture(const QImage& picture);
    // Whether a link preview's picture address may be queued: http or https with
    // a host, and a literal address the link preview would not refuse.
    static bool IsSitePictureAddress(const QString& address, const TLinkPreviewOptions& options);

    // The cache entry of key from its file in LocalPictureFolder when there
    // (status isImage once it is decoded, isNoImage when it cannot be), else the
    // picture's download, queued unless it is queued or being fetched. A key
    // marked isNoImage, or one being loaded, asks for nothing. A local name
    // ending in ".img" is a link preview picture: it is cut to 200 x 100 once it
    // arrives and its file is not kept.
    void RequestChatImage(const QString& messageId, const QString& cacheKey, const QString& localName,
                          const QString& address);
    // The link preview picture of a message (cache key and local name from its
    // id); an address IsSitePictureAddress refuses marks the message isNoImage.
    void RequestSitePicture(const QString& messageId, const QString& address,
                            const TLinkPreviewOptions& options);

    // The pictures waiting to start, in request order.
    const QList<TChatImageFile>& PreviewList() const { return FPreviewList; }
    // The picture being fetched, when one is.
    const std::optional<TChatImageFile>& Current() const { return FCurrent; }
    // True while the queue is being worked off.
    bool Working() const { return FWorking; }
    // Stops the running download and drops the queue (the view's teardown).
    void Stop();

Q_SIGNALS:
    // A picture was fetched, failed, or loaded from temp/; for waiting tests and the bench.
    void PictureSettled(const QString& cacheKey, TImageItemStatus status);

private:
    struct TLoad
    {
        QString MessageId;
        // A link preview picture: cut and its files removed.
        bool Preview = false;
        QString File;
    };

    void TimerPreviewDownloadTimer();
    void PreviewDownloadResult(qint32 eventCode);
    void Completed(const TChatImageFile& entry);
    void MarkNoImage(const QString& messageId, const QString& cacheKey);
    void Load(const QString& cacheKey, const QString& messageId, const QString& file, bool preview);
    void PictureLoaded(const QString& cacheKey, bool loaded);
    void Settle(const QString& cacheKey, const QString& messageId, TImageItemStatus status);

    TImageListEx FImages;
    TVqFileControl* FCPreview;
    QTimer FTimerPreviewDownload;
    QList<TChatImageFile> FPreviewList;
    std::optional<TChatImageFile> FCurrent;
    QHash<QString, TLoad> FLoads;
    bool FWorking = false;
};

// What the reply panel's picture is made of: the replied row's messageType,
// chat id and attachment "thumb_file", and for an emoticon its still picture.
struct TReplyPictureSource
{
    QString MessageType;
    QString ChatID;
    QString ThumbFile;
    QImage Emoticon;
};

// The 36 x 36 picture of the reply panel with corners of radius 6: a picture
// message's cached picture, the "no image" picture, or a grey placeholder while
// the thumbnail is requested (local name chat id + ".png"); an emoticon's still
// picture; empty for other messages.
QImage ReplyPicture(TChatPictureQueue& queue, const TReplyPictureSource& source, const TChatImageData& images,
                    const QString& downloadAddress);
