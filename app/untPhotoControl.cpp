/*
 * Answers photo lookups from memory or from a database table and fills the gaps by downloading. A
 * lookup that finds no row, an unchecked row or an old picture queues its key; the first key of an
 * empty queue wakes StartNextDownload, which fetches into the temp file. The outcome is posted to
 * this object's thread, written to the table, removed from the memory cache and announced, and
 * then the next key is taken. Failed keys stay queued and wait for the timer. The folders must be
 * set before Init() and OpenCacheDB(); until the store is open, lookups answer psDownloadWait.
 */
#include "untPhotoControl.h"

#include "VqFileControl.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untSchemaUtil.h"
#include "untSharedRoutines.h"
#include "untSqlStore.h"
#include "untZOLForm.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

namespace {

// The pause before a failed download is tried again.
constexpr int PhotoLoadIntervalMs = 100;
constexpr QChar RoomSeparator = u'\t';

// Values of the FILEEXISTS column. The SQL texts below repeat these numbers, so both must change
// together.
enum TFileExists : qint32
{
    feUnchecked = 0,
    feDownloaded = 1,
    feNoPhoto = 2
};

// BroadcastEvent kinds of a downloaded photo.
enum TPhotoEvent
{
    peRoomPhoto = 5,
    peCompositePhoto = 10,
    peUserPhoto = 14
};

// The local day, saved as the store's creation day and compared as text; with another format,
// existing stores would count as old and be replaced.
QString dayText()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

// The first ten characters must stay an ISO date, because readRow compares them with today to find
// old photos.
QString downDateText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Looks at the leading signature only, so a damaged JPEG can pass here and still fail to decode.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8");
}

bool isPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89\x50");
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The user and the room of a photo key; the room is null for a plain key.
struct TKeyParts
{
    QString User;
    QString Room;
};

// "u1", TAB, "r1" gives User "u1" and Room "r1"; "u1" alone gives a null Room, which bindRow
// relies on.
TKeyParts splitKey(const QString& key)
{
    const qsizetype tab = key.indexOf(RoomSeparator);
    if (tab < 0)
        return {key, QString()};
    return {key.left(tab), key.mid(tab + 1)};
}

// The table keeps a user id that begins with "$" without that character.
TKeyParts rowOf(const QString& key)
{
    TKeyParts row = splitKey(key);
    // "$abc" is stored in the row "abc", while the queue and the memory cache go on using the
    // whole key.
    if (row.User.startsWith(u'$'))
        row.User.remove(0, 1);
    return row;
}

// USERID and ROOMID as parameters 1 and 2; left unbound, a plain key's room is NULL.
TSqlStatement& bindRow(TSqlStatement& statement, const TKeyParts& row)
{
    statement.Bind(1, row.User);
    if (!row.Room.isNull())
        statement.Bind(2, row.Room);
    return statement;
}

} // namespace

// The result tells the caller to wake the downloads: the first key returns true, while a second
// key or a repeated one returns false.
bool TStringQueue::Push(const QString& value)
{
    const std::lock_guard lock(FLock);
    if (FList.contains(value))
        return false;
    FList.append(value);
    return FList.size() == 1;
}

QString TStringQueue::PopupNext()
{
    const std::lock_guard lock(FLock);
    if (FList.isEmpty())
        return QString();
    // With A, B, C and the cursor on B the next entry is C, and after C it is A again. A failing
    // key therefore does not hold up the others.
    FCurIndex = FCurIndex + 1 < FList.size() ? FCurIndex + 1 : 0;
    return FList.at(FCurIndex);
}

void TStringQueue::Remove(const QString& value)
{
    const std::lock_guard lock(FLock);
    const qsizetype index = FList.indexOf(value);
    if (index < 0)
        return;
    FList.removeAt(index);
    // The cursor steps back so that no entry is skipped: with A, B, C and the cursor on B,
    // removing B moves it to A, and PopupNext then gives C. Removing the first entry under the
    // cursor gives -1, the start position.
    if (index <= FCurIndex)
        FCurIndex = std::max(FCurIndex - 1, -1);
}

void TStringQueue::Clear()
{
    const std::lock_guard lock(FLock);
    FList.clear();
    FCurIndex = -1;
}

int TStringQueue::Count() const
{
    const std::lock_guard lock(FLock);
    return static_cast<int>(FList.size());
}

bool TStringQueue::Contains(const QString& value) const
{
    const std::lock_guard lock(FLock);
    return FList.contains(value);
}

namespace {

TPhotoControl* photoControl = nullptr;

} // namespace

TPhotoControl* PhotoControl()
{
    return photoControl;
}

TPhotoControl::TPhotoControl(QObject* parent)
    : QObject(parent), FDatabaseName(QStringLiteral("profiledata.adb")),
      FTempFolder(GetDataRoot() + QStringLiteral("/temp/")),
      FDataFolder(GetDataRoot() + QStringLiteral("/udata/")), FStore(std::make_unique<TSqlStore>()),
      TimerPhotoLoad(new QTimer(this)), FileControl(new TVqFileControl(this))
{
    // Sets FTempFile from the default folders; an owner that changes the temp folder has to call
    // Init() again.
    Init();
    // Direct: FileControlEvent only hands the outcome over to this object's thread.
    connect(FileControl, &TVqFileControl::OnEvent, this, &TPhotoControl::FileControlEvent,
            Qt::DirectConnection);
    TimerPhotoLoad->setSingleShot(true);
    TimerPhotoLoad->setInterval(PhotoLoadIntervalMs);
    connect(TimerPhotoLoad, &QTimer::timeout, this, &TPhotoControl::TimerPhotoLoadTimer);
    photoControl = this;
}

TPhotoControl::~TPhotoControl()
{
    // A newer instance may have taken the pointer over, and it must not be cleared then.
    if (photoControl == this)
        photoControl = nullptr;
    TimerPhotoLoad->stop();
    // Downloads are stopped before the store they report into is closed.
    FileControl->Stop();
    CloseCacheDB();
}

void TPhotoControl::Init()
{
    FTempFile = withSlash(FTempFolder) + QStringLiteral("profiletemp.dat");
}

QString TPhotoControl::databasePath() const
{
    return withSlash(FDataFolder) + FDatabaseName;
}

// The lock is a plain mutex, so nothing called from here may take it again; openStore and its
// helpers rely on it being held.
void TPhotoControl::OpenCacheDB(bool firstReset)
{
    const std::lock_guard lock(FCacheLock);
    // Another user's store, or every photo checked again: nothing kept still holds.
    FHashList.clear();
    openStore(firstReset, true);
}

// A file of an earlier day, or one that cannot be read or reset, is replaced by a fresh one, once.
void TPhotoControl::openStore(bool firstReset, bool retry)
{
    MakePrivateFolder(FTempFolder);
    try {
        FStore->Open(databasePath(), QByteArray());
        if (prepareStore(firstReset) || !retry)
            return;
    } catch (const ESqlStoreError&) {
        if (!retry)
            return;
    }
    // Closed before its files are removed, so that the new store does not start on the old handle.
    FStore->Close();
    deleteStoreFiles();
    openStore(firstReset, false);
}

// False when the file was created on an earlier day.
bool TPhotoControl::prepareStore(bool firstReset)
{
    if (!TableExists(*FStore, QStringLiteral("PHOTO")))
        FStore->Exec(
            "CREATE TABLE PHOTO (USERID TEXT, ROOMID TEXT, FILENAME TEXT, FILEEXISTS INTEGER DEFAULT 0, "
            "DOWNDATE TEXT, PHOTO BLOB, PRIMARY KEY (USERID, ROOMID))");
    if (!TableExists(*FStore, QStringLiteral("INFO"))) {
        // The creation day is written only together with the table, so reopening a file does not
        // make it look newer.
        FStore->Exec("CREATE TABLE INFO (INFO_KEY TEXT, INFO_VALUE TEXT, PRIMARY KEY (INFO_KEY DESC))");
        FStore->Statement("INSERT INTO INFO (INFO_KEY, INFO_VALUE) VALUES ('CRDT', ?)")
            .Bind(1, dayText())
            .Run();
    }
    TSqlStatement& created = FStore->Statement("SELECT INFO_VALUE FROM INFO WHERE INFO_KEY = 'CRDT'");
    const bool today = created.Step() && created.Text(0) == dayText();
    // The SELECT is finished before the table is updated or the file is closed; its text has
    // already been compared.
    created.Reset();
    if (!today)
        return false;
    // Rows set to 0 are downloaded again when next looked up, and a picture they hold is still
    // shown meanwhile. Without firstReset only the known absences are asked for again.
    FStore->Exec(firstReset ? "UPDATE PHOTO SET FILEEXISTS = 0"
                            : "UPDATE PHOTO SET FILEEXISTS = 0 WHERE FILEEXISTS = 2");
    return true;
}

void TPhotoControl::deleteStoreFiles() const
{
    QFile::remove(databasePath());
    // A journal left behind could be applied to the new database of the same name.
    QFile::remove(databasePath() + QStringLiteral("-journal"));
}

void TPhotoControl::CloseCacheDB()
{
    const std::lock_guard lock(FCacheLock);
    FStore->Close();
}

// The memory cache is left alone; ClearHashList empties that. With the creation day gone, the next
// OpenCacheDB takes the file for an old one and replaces it.
void TPhotoControl::ClearDB()
{
    const std::lock_guard lock(FCacheLock);
    try {
        FStore->Exec("DELETE FROM INFO; DELETE FROM PHOTO");
    } catch (const ESqlStoreError&) {
    }
}

void TPhotoControl::ClearHashList()
{
    const std::lock_guard lock(FCacheLock);
    FHashList.clear();
}

// A blank room gives the plain key, so " u1 " with room " " becomes "u1". Lookups, queue and
// signals must all use this form to match.
QString TPhotoControl::PhotoKey(const QString& userId, const QString& roomId)
{
    const QString room = roomId.trimmed();
    return room.isEmpty() ? userId.trimmed() : userId.trimmed() + RoomSeparator + room;
}

QString TPhotoControl::DownloadAddress(const QString& fusAddress, const QString& key)
{
    // The room test comes first, so a key with a room gets the type 12 address even when its user
    // begins with "@". "@abc" asks for "thumb_abc", and "u1" for userid=u1.
    if (key.contains(RoomSeparator)) {
        const TKeyParts parts = splitKey(key);
        return fusAddress + QStringLiteral("?type=12&userid=") + HTTPEncode(parts.User) +
               QStringLiteral("&roomid=") + HTTPEncode(parts.Room);
    }
    if (key.startsWith(u'@'))
        return fusAddress + QStringLiteral("?type=7&serverfile=thumb_") + HTTPEncode(key.mid(1));
    return fusAddress + QStringLiteral("?type=3&userid=") + HTTPEncode(key);
}

TPhotoStatus TPhotoControl::GetUserPhoto(const QString& userId, const QString& roomId, QImage& jpg)
{
    jpg = QImage();
    const std::lock_guard lock(FCacheLock);
    // A bare "@" names nobody, so it is answered without queueing a download.
    if (!FStore->IsOpen() || userId.trimmed() == u"@")
        return psDownloadWait;
    const QString key = PhotoKey(userId, roomId);
    const auto cached = FHashList.constFind(key);
    // A null picture in the cache is a remembered absence, not a miss, so the table is not read
    // again for it.
    if (cached != FHashList.constEnd()) {
        jpg = cached.value();
        return jpg.isNull() ? psNoPhoto : psPhoto;
    }
    try {
        const TPhotoStatus status = readRow(key, jpg);
        // Lists ask for every row they paint; a known absence is kept like a photo.
        if (status == psNoPhoto)
            FHashList.insert(key, QImage());
        return status;
    } catch (const ESqlStoreError&) {
        return psDownloadWait;
    }
}

TPhotoStatus TPhotoControl::GetUserPhoto(const QString& userId, QImage& jpg)
{
    return GetUserPhoto(userId, QString(), jpg);
}

// Fills each record that has a user id; one found photo is enough for psPhoto, and the records
// still waiting are not told apart from those without a photo.
TPhotoStatus TPhotoControl::GetUserPhotos(TUserPhotoArray& userPhotoArray, const QString& roomId)
{
    TPhotoStatus result = psNoPhoto;
    for (TUserPhotoRec& rec : userPhotoArray) {
        if (!rec.UserID.isEmpty() && GetUserPhoto(rec.UserID, roomId, rec.Jpeg) == psPhoto)
            result = psPhoto;
    }
    return result;
}

TPhotoStatus TPhotoControl::GetUserPhotoBitmap(const QString& userId, QImage& bmp)
{
    return GetUserPhoto(userId, bmp);
}

// Under the cache lock; queueing takes the queue lock inside it.
TPhotoStatus TPhotoControl::readRow(const QString& key, QImage& jpg)
{
    // "ROOMID IS ?" also matches the NULL room of a plain key, which "=" would not.
    TSqlStatement& query = bindRow(
        FStore->Statement("SELECT FILEEXISTS, DOWNDATE, PHOTO FROM PHOTO WHERE USERID = ? AND ROOMID IS ?"),
        rowOf(key));
    if (!query.Step()) {
        queueDownload(key);
        return psDownloadWait;
    }
    const qint64 fileExists = query.Int64(0);
    const bool stale = query.Text(1).left(10) != QDate::currentDate().toString(Qt::ISODate);
    const bool hasPhoto = !query.IsNull(2);
    const QByteArray bytes = query.Blob(2);
    query.Reset();
    TPhotoStatus result = psDownloadWait;
    if (hasPhoto) {
        // An old picture is still returned while its replacement is fetched; storePhoto later
        // drops the cached copy.
        if (stale)
            queueDownload(key);
        result = decodePhoto(key, bytes, jpg);
    }
    // The key may already have been queued above as stale or unreadable; Push ignores the repeat.
    if (fileExists == feUnchecked)
        queueDownload(key);
    else if (fileExists == feNoPhoto)
        result = psNoPhoto;
    return result;
}

// A JPEG that does not decode means no photo; any other unreadable picture is fetched again.
TPhotoStatus TPhotoControl::decodePhoto(const QString& key, const QByteArray& bytes, QImage& jpg)
{
    // The format comes from the bytes, and anything but JPEG or PNG is treated as unreadable
    // without trying to decode it.
    const char* format = isJpeg(bytes) ? "JPG" : isPng(bytes) ? "PNG" : nullptr;
    const QImage picture = format ? QImage::fromData(bytes, format) : QImage();
    if (picture.isNull()) {
        if (isJpeg(bytes))
            return psNoPhoto;
        queueDownload(key);
        return psDownloadWait;
    }
    // Opaque like the JPEG picture the windows expect.
    jpg = CropBitmapToSquare(picture).convertToFormat(QImage::Format_RGB32);
    FHashList.insert(key, jpg);
    return psPhoto;
}

// Removes the plain key only; rows of the same user with a room stay.
void TPhotoControl::DeleteUserPhoto(const QString& userId)
{
    const QString key = userId.trimmed();
    {
        const std::lock_guard lock(FCacheLock);
        try {
            bindRow(FStore->Statement("DELETE FROM PHOTO WHERE USERID = ? AND ROOMID IS ?"), rowOf(key))
                .Run();
        } catch (const ESqlStoreError&) {
        }
        FHashList.remove(key);
    }
    // Announces the change and moves the queue on. A download cut short by this keeps its entry in
    // the queue and comes round again.
    QMetaObject::invokeMethod(this, &TPhotoControl::downloadStepFinished, Qt::QueuedConnection);
}

void TPhotoControl::FileControlEvent(qint32 eventCode, const QString& eventString)
{
    // The serial is read when the event happens, not when it is handled, so a late event carries
    // the number of its own download. It is atomic because this can run on another thread.
    QMetaObject::invokeMethod(
        this, [this, eventCode, serial = FDownloadSerial.load()] { downloadEvent(eventCode, serial); },
        Qt::QueuedConnection);
}

// Any thread. The first key of an empty queue wakes the downloads; while the
// queue holds keys a download or its retry is under way.
void TPhotoControl::queueDownload(const QString& key)
{
    if (FRequestList.Push(key))
        QMetaObject::invokeMethod(this, &TPhotoControl::downloadQueued, Qt::QueuedConnection);
}

// Nothing runs on an empty queue; a key queued while a step is under way is
// taken by that step's end.
void TPhotoControl::downloadQueued()
{
    // Without this test a new key would restart the cycle and stop the download in progress.
    if (FDownloadsIdle)
        StartNextDownload();
}

void TPhotoControl::TimerPhotoLoadTimer()
{
    StartNextDownload();
}

// One download at a time, all through one temp file.
void TPhotoControl::StartNextDownload()
{
    FDownloadUserID = FRequestList.PopupNext();
    FDownloadsIdle = FDownloadUserID.isEmpty();
    if (FDownloadsIdle)
        return;
    // A retry still pending would otherwise fire during this download and cut it short.
    TimerPhotoLoad->stop();
    FileControl->Stop();
    // From here on, queued events of the earlier download no longer match and are ignored.
    ++FDownloadSerial;
    // Cleared here because downloadStepFinished can also be posted by a deletion, which must not
    // look like a failure.
    FLastDownloadFailed = false;
    FileControl->SetDir(FFUSPhotoDir);
    FileControl->SetOriginalFileName(FTempFile);
    FileControl->SetFileName1(DownloadAddress(FFUSAddress, FDownloadUserID));
    FileControl->Download();
}

// The temp file belongs to the newest download: an outcome that arrives after
// the cycle moved on (a deletion also moves it on) is dropped.
void TPhotoControl::downloadEvent(qint32 eventCode, quint64 serial)
{
    if (serial != FDownloadSerial)
        return;
    switch (eventCode) {
    case TVqFileControl::ecCompleted:
        // The row is written and the key leaves the queue before PhotoChanged, so a slot that
        // looks the photo up at once reads the new state.
        storePhoto(FDownloadUserID);
        FRequestList.Remove(FDownloadUserID);
        Q_EMIT PhotoChanged(FDownloadUserID);
        break;
    case TVqFileControl::ecNotFound:
        markNoPhoto(FDownloadUserID);
        FRequestList.Remove(FDownloadUserID);
        Q_EMIT PhotoChanged(FDownloadUserID);
        break;
    // The key stays in the queue, which is what makes the retry possible.
    case TVqFileControl::ecFailed:
        break;
    default:
        return;
    }
    FLastDownloadFailed = eventCode == TVqFileControl::ecFailed;
    QMetaObject::invokeMethod(this, &TPhotoControl::downloadStepFinished, Qt::QueuedConnection);
}

void TPhotoControl::storePhoto(const QString& key)
{
    QFile file(FTempFile);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    // Removed at once, so a later download cannot pick up these bytes as its own.
    QFile::remove(FTempFile);
    if (!isJpeg(bytes) && !isPng(bytes)) {
        // Called before the lock is taken, since markNoPhoto locks the same non-recursive mutex.
        markNoPhoto(key);
        return;
    }
    const std::lock_guard lock(FCacheLock);
    const TKeyParts row = rowOf(key);
    try {
        FStore->Begin();
        // Deleted first because NULL rooms do not collide in the primary key: a second INSERT for
        // a plain key would add a row instead of replacing it. The transaction keeps the old photo
        // if the insert fails.
        bindRow(FStore->Statement("DELETE FROM PHOTO WHERE USERID = ? AND ROOMID IS ?"), row).Run();
        bindRow(FStore->Statement("INSERT INTO PHOTO (USERID, ROOMID, FILENAME, FILEEXISTS, DOWNDATE, PHOTO) "
                                  "VALUES (?, ?, NULL, 1, ?, ?)"),
                row)
            .Bind(3, downDateText())
            .BindBlob(4, bytes)
            .Run();
        FStore->Commit();
    } catch (const ESqlStoreError&) {
        rollback();
    }
    // The next lookup then decodes the new row instead of returning the old picture.
    FHashList.remove(key);
}

void TPhotoControl::markNoPhoto(const QString& key)
{
    const std::lock_guard lock(FCacheLock);
    const TKeyParts row = rowOf(key);
    try {
        // Clearing PHOTO matters as much as the flag: readRow would decode and cache a picture
        // that was still there.
        bindRow(FStore->Statement(
                    "UPDATE PHOTO SET FILEEXISTS = 2, PHOTO = NULL WHERE USERID = ? AND ROOMID IS ?"),
                row)
            .Run();
        // No row was updated, so the key is new to the table and gets a row that remembers the
        // absence.
        if (FStore->Changes() == 0)
            bindRow(FStore->Statement(
                        "INSERT INTO PHOTO (USERID, ROOMID, FILEEXISTS, DOWNDATE) VALUES (?, ?, 2, ?)"),
                    row)
                .Bind(3, downDateText())
                .Run();
    } catch (const ESqlStoreError&) {
    }
    FHashList.remove(key);
}

void TPhotoControl::rollback()
{
    try {
        // Begin itself may have failed, or the transaction may already have ended, and then there
        // is nothing to roll back.
        if (FStore->InTransaction())
            FStore->Rollback();
    } catch (const ESqlStoreError&) {
    }
}

// Runs after a finished or failed download and after a deletion. With A and B queued and A
// failing, the timer waits 100 ms and B is tried next, then A again.
void TPhotoControl::downloadStepFinished()
{
    if (!FUserID.isEmpty() && FDownloadUserID == FUserID)
        Q_EMIT OnDownloadPhoto(FUserID);
    broadcastKey(FDownloadUserID);
    // A failing server is tried again at the poll pace, not in a busy loop.
    if (FLastDownloadFailed)
        TimerPhotoLoad->start();
    else
        StartNextDownload();
    // Posted rather than emitted here, so the owner's repaint starts after this step has returned.
    QMetaObject::invokeMethod(this, &TPhotoControl::downloadsAnnounced, Qt::QueuedConnection);
}

// "#r1" is sent as "r1", while keys with a room and "@" keys are sent whole. Other plain keys get
// no broadcast and rely on the signals.
void TPhotoControl::broadcastKey(const QString& key)
{
    if (key.startsWith(u'#'))
        BroadcastEvent(peRoomPhoto, key.mid(1), QString());
    else if (key.contains(RoomSeparator))
        BroadcastEvent(peCompositePhoto, key, QString());
    else if (key.startsWith(u'@'))
        BroadcastEvent(peUserPhoto, key, QString());
}

void TPhotoControl::downloadsAnnounced()
{
    // The empty id means that some photo may have changed, as opposed to the user's own id sent
    // above.
    Q_EMIT OnDownloadPhoto(QString());
}
