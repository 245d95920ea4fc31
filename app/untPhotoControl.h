#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class QTimer;
class TSqlStore;
class TVqFileControl;

enum TPhotoStatus
{
    psNoPhoto = 0,      // the user has no photo
    psDownloadWait = 1, // not available yet; a download is queued or running
    psPhoto = 2
};

struct TUserPhotoRec
{
    QString UserID;
    QImage Jpeg;

    void SetUser(const QString& userId)
    {
        UserID = userId;
        Jpeg = QImage();
    }
};

using TUserPhotoArray = QList<TUserPhotoRec>;

// The download requests: photo keys, case-sensitive, each once. An entry stays
// until its download has finished; the cursor walks round the entries.
class TStringQueue
{
public:
    // Adds the value when it is not queued yet; true when it is the only entry.
    bool Push(const QString& value);
    // The entry after the cursor (wrapping round), which becomes the cursor;
    // empty when the queue is. Removes nothing.
    QString PopupNext();
    void Remove(const QString& value);
    void Clear();
    int Count() const;
    bool Contains(const QString& value) const;

private:
    mutable std::mutex FLock;
    QStringList FList;
    int FCurIndex = -1;
};

// The program's one profile photo cache. Lookups answer at once from memory or
// from udata/profiledata.adb and queue a download from the file server for a
// missing or stale photo; downloads run one at a time and every finished one
// tells the owner (OnDownloadPhoto), the lists (PhotoChanged) and the open
// windows (BroadcastEvent).
//
// Two locks: the cache lock (memory cache and store) and the queue lock (inside
// FRequestList). The cache lock is always taken first.
class TPhotoControl : public QObject
{
    Q_OBJECT

public:
    explicit TPhotoControl(QObject* parent = nullptr);
    ~TPhotoControl() override;

    const QString& DatabaseName() const { return FDatabaseName; }
    // The file server's download address, the one ending in "/down_proc.jsp".
    const QString& FUSAddress() const { return FFUSAddress; }
    void SetFUSAddress(const QString& value) { FFUSAddress = value; }
    // Handed to the download component as its folder.
    const QString& FUSPhotoDir() const { return FFUSPhotoDir; }
    void SetFUSPhotoDir(const QString& value) { FFUSPhotoDir = value; }
    // udata/ and temp/ below the data root unless the owner sets others.
    const QString& TempFolder() const { return FTempFolder; }
    void SetTempFolder(const QString& value) { FTempFolder = value; }
    const QString& DataFolder() const { return FDataFolder; }
    void SetDataFolder(const QString& value) { FDataFolder = value; }
    // The signed-in user, whose own photo raises OnDownloadPhoto with the id.
    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& value) { FUserID = value; }
    const TStringQueue& RequestList() const { return FRequestList; }

    // Takes the temp folder; called after the folders are set.
    void Init();
    // firstReset: every photo is checked with the server again once in this run.
    void OpenCacheDB(bool firstReset);
    void CloseCacheDB();
    void ClearDB();
    void ClearHashList();

    // Safe on any thread. The picture is a square, opaque copy of the photo.
    TPhotoStatus GetUserPhoto(const QString& userId, const QString& roomId, QImage& jpg);
    TPhotoStatus GetUserPhoto(const QString& userId, QImage& jpg);
    TPhotoStatus GetUserPhotos(TUserPhotoArray& userPhotoArray, const QString& roomId);
    TPhotoStatus GetUserPhotoBitmap(const QString& userId, QImage& bmp);
    void DeleteUserPhoto(const QString& userId);

    // The background download's outcome; may come on any thread, handled on ours.
    void FileControlEvent(qint32 eventCode, const QString& eventString);

    // Key U, or U TAB R for a room (both trimmed).
    static QString PhotoKey(const QString& userId, const QString& roomId);
    // The address a key's photo is fetched from, every value URL-encoded.
    static QString DownloadAddress(const QString& fusAddress, const QString& key);

Q_SIGNALS:
    // With the own user id when the own photo arrived; with an empty id after
    // every finished download (the owner repaints its lists).
    void OnDownloadPhoto(const QString& userId);
    // A finished download put the key's photo, or that it has none, into the
    // cache: the rows showing that key repaint.
    void PhotoChanged(const QString& key);

private:
    QString databasePath() const;
    void openStore(bool firstReset, bool retry);
    bool prepareStore(bool firstReset);
    void deleteStoreFiles() const;
    TPhotoStatus readRow(const QString& key, QImage& jpg);
    TPhotoStatus decodePhoto(const QString& key, const QByteArray& bytes, QImage& jpg);
    void storePhoto(const QString& key);
    void markNoPhoto(const QString& key);
    void rollback();

    void queueDownload(const QString& key);
    void downloadQueued();
    void TimerPhotoLoadTimer();
    void StartNextDownload();
    void downloadEvent(qint32 eventCode, quint64 serial);
    void downloadStepFinished();
    void downloadsAnnounced();
    void broadcastKey(const QString& key);

    QString FDatabaseName;
    QString FFUSAddress;
    QString FFUSPhotoDir;
    QString FTempFolder;
    QString FDataFolder;
    QString FTempFile;
    QString FUserID;
    QString FDownloadUserID;
    bool FLastDownloadFailed = false;
    // No download and no retry pending: the queue was empty at the last step.
    bool FDownloadsIdle = true;
    std::atomic<quint64> FDownloadSerial = 0;

    std::mutex FCacheLock;
    std::unique_ptr<TSqlStore> FStore;
    // Decoded photos by key; a null picture for a key known to have none.
    QHash<QString, QImage> FHashList;
    TStringQueue FRequestList;
    QTimer* TimerPhotoLoad;
    TVqFileControl* FileControl;
};

// The program's photo cache, the latest one made; null outside its lifetime.
TPhotoControl* PhotoControl();
