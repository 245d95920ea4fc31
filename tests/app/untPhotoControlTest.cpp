/*
 * Checks the photo cache from the first lookup to the stored row: a lookup answers at once, from
 * memory or the store, or queues a download that is filed and announced later. Tests therefore
 * ask, wait with Drain until the queue is empty and enough steps were announced, and ask again.
 * The cache lives below a temporary data root, and a second store connection reads or alters its
 * rows from outside. Most tests use an HTTPS file server; the stress run uses a small HTTP
 * responder in this process and adds lookups from four threads.
 */
#include "untPhotoControl.h"
#include "EventWait.h"
#include "TrustedServerSuite.h"
#include "VqFileControl.h"
#include "VqHTTP.h"
#include "VqUtils.h"
#include "untSqlStore.h"
#include "untZOLForm.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The defaulted comparison lets std::count look for an exact pair of event number and text.
struct TEventRecord
{
    int Kind;
    QString Text;

    bool operator==(const TEventRecord&) const = default;
};

// Created with new by the PhotoControl fixture, whose destructor closes it through the form list.
// It writes into the fixture's vector and so must not outlive it.
class TEventWatch : public TZOLForm
{
public:
    explicit TEventWatch(std::vector<TEventRecord>& events) : FEvents(events) {}
    void OnMessage(int event, const QString& text, const QString&, QObject*) override
    {
        FEvents.push_back({event, text});
    }

private:
    std::vector<TEventRecord>& FEvents;
};

// The status comes back through the last parameter, so that a test can check it before it looks at
// the picture.
QImage photoOf(TPhotoControl& photo, const QString& user, const QString& room, TPhotoStatus& status)
{
    QImage jpg;
    status = photo.GetUserPhoto(user, room, jpg);
    return jpg;
}

// For tests that want only the status. The call is not a mere query: an unknown key is queued for
// download by it.
TPhotoStatus statusOf(TPhotoControl& photo, const QString& user, const QString& room = QString())
{
    QImage jpg;
    return photo.GetUserPhoto(user, room, jpg);
}

// A cache below a temporary data root; counts the finished download steps.
class PhotoCacheTest : public testing::Test
{
protected:
    // The old value and whether there was one are read in the initialiser list, before the body
    // overwrites the variable. The photo control is created last, when the new root is already in
    // force.
    PhotoCacheTest() : FHadHome(qEnvironmentVariableIsSet("QIRRA_HOME")), FOldHome(qgetenv("QIRRA_HOME"))
    {
        qputenv("QIRRA_HOME", Root().toUtf8());
        Photo = std::make_unique<TPhotoControl>();
        QObject::connect(Photo.get(), &TPhotoControl::OnDownloadPhoto, [this](const QString& userId) {
            // An empty id marks a finished step of the download cycle, whatever its outcome; a
            // failed try counts too. A filled one announces the user's own photo.
            if (userId.isEmpty())
                ++Steps;
            else
                OwnPhotoEvents.append(userId);
        });
    }
    ~PhotoCacheTest() override
    {
        // The control goes first, while the variable still names its own root. An unset variable
        // is then removed again, not left behind as an empty one.
        Photo.reset();
        if (FHadHome)
            qputenv("QIRRA_HOME", FOldHome);
        else
            qunsetenv("QIRRA_HOME");
    }

    void Open(const QString& address)
    {
        Photo->SetFUSAddress(address);
        Photo->OpenCacheDB(true);
    }

    // One level below the temporary directory, so that a file written just outside the root still
    // lands where the test of hostile names looks.
    QString Root() const { return FTemp.path() + QStringLiteral("/root"); }
    QString DatabasePath() const { return Root() + QStringLiteral("/udata/profiledata.adb"); }

    // Every queued download has finished and been announced.
    bool Drain(int steps)
    {
        // An empty queue alone does not prove that the last step was announced, hence both
        // conditions. Steps never goes back to zero within a test, so later waits pass Steps + 1
        // and not 1.
        return WaitUntil([&] { return Photo->RequestList().Count() == 0 && Steps >= steps; });
    }

    QTemporaryDir FTemp;
    bool FHadHome;
    QByteArray FOldHome;
    std::unique_ptr<TPhotoControl> Photo;
    QStringList OwnPhotoEvents;
    int Steps = 0;
};

// The loopback file server over HTTPS, trusted through its test CA.
class PhotoControl : public TrustedServerSuite<PhotoCacheTest>
{
protected:
    PhotoControl()
    {
        // The port is known only once the suite's server runs, so the address is built here and
        // not held as a constant.
        Open(QStringLiteral("https://127.0.0.1:%1/file/api/down_proc.jsp").arg(Server->HttpPort()));
        new TEventWatch(Events);
    }
    ~PhotoControl() override { ZOLFormList().CloseAllForm(); }

    // The store's rows, read on a connection of the test's own.
    QStringList Rows(const char* sql)
    {
        TSqlStore store;
        store.Open(DatabasePath(), QByteArray());
        TSqlStatement& query = store.Statement(sql);
        QStringList rows;
        while (query.Step()) {
            QStringList fields;
            for (int i = 0; i < query.ColumnCount(); ++i)
                fields.append(query.IsNull(i) ? QStringLiteral("NULL") : query.Text(i));
            rows.append(fields.join(u'|'));
        }
        return rows;
    }

    // Alters the store behind the control's back, for example to make a row or the whole file look
    // old. Whatever the control holds in memory is not touched by it.
    void Exec(const char* sql)
    {
        TSqlStore store;
        store.Open(DatabasePath(), QByteArray());
        store.Exec(sql);
    }

    std::vector<TEventRecord> Events;
};

// Plain HTTP from this process: the shipped photo, or 404 for ids beginning with
// "nophoto". The stress run starts no child process, because spawning one hides
// this thread's locking from ThreadSanitizer.
class TPhotoResponder
{
public:
    TPhotoResponder()
    {
        QFile photo(ShippedDataPath(QStringLiteral("testserver/photos/photo.jpg")));
        if (photo.open(QIODevice::ReadOnly))
            FPhoto = photo.readAll();
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(*socket); });
        });
    }

    QString Address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/file/api/down_proc.jsp").arg(FServer.serverPort());
    }

private:
    void Answer(QTcpSocket& socket)
    {
        // A request can arrive in pieces. Peeking leaves the bytes in the socket, so the next
        // readyRead sees the request from its start, and nothing is answered before the blank line
        // that ends the headers.
        if (!socket.peek(socket.bytesAvailable()).contains("\r\n\r\n"))
            return;
        // The equals sign ties the search to the start of a query value, so only ids beginning
        // with nophoto get the 404, which has an empty body and a length of 0.
        const bool found = !socket.readAll().contains("=nophoto");
        const QByteArray body = found ? FPhoto : QByteArray();
        socket.write((found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                     QByteArray("\r\nConnection: close\r\nContent-Length: ") +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the pending answer has been written. The socket is then deleted
        // through the event loop, since it may still be in the middle of its own signal.
        socket.disconnectFromHost();
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, &QObject::deleteLater);
    }

    QTcpServer FServer;
    QByteArray FPhoto;
};

class PhotoControlStress : public PhotoCacheTest
{
protected:
    // The responder is a member of this class and listens by the time the body runs, so its port
    // can go into the address.
    PhotoControlStress() { Open(Responder.Address()); }

    TPhotoResponder Responder;
};

using PhotoControlDay = PhotoControl;

// The download queue walks round its entries; removing one at or before the
// cursor keeps the walk on the entry that comes next.
TEST(PhotoRequestQueue, WalksRoundAndKeepsItsPlaceWhenEntriesGo)
{
    // PopupNext returns an entry without taking it out, which is why "a" comes round again after
    // "c". The second "b" is not added, so the count is 3. Removing "b" just after it was returned
    // must not skip "c", and removing a key that is not there changes nothing.
    TStringQueue queue;
    EXPECT_EQ(queue.PopupNext(), QString());
    for (const char* key : {"a", "b", "c", "b"})
        queue.Push(QString::fromLatin1(key));
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.PopupNext(), u"a");
    EXPECT_EQ(queue.PopupNext(), u"b");
    queue.Remove(QStringLiteral("b"));
    EXPECT_EQ(queue.PopupNext(), u"c");
    EXPECT_EQ(queue.PopupNext(), u"a");
    queue.Remove(QStringLiteral("a"));
    queue.Remove(QStringLiteral("missing"));
    EXPECT_EQ(queue.PopupNext(), u"c");
    // After clearing, the cursor must not point past the single new entry.
    queue.Clear();
    queue.Push(QStringLiteral("d"));
    EXPECT_EQ(queue.PopupNext(), u"d");
}

TEST_F(PhotoControl, FirstLookupQueuesOneDownloadThenAnswersFromMemory)
{
    // The blanks around the id are trimmed, so both lookups mean the same key and only one request
    // is queued.
    EXPECT_EQ(statusOf(*Photo, QStringLiteral(" demo01 ")), psDownloadWait);
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo01")), psDownloadWait);
    EXPECT_EQ(Photo->RequestList().Count(), 1);
    ASSERT_TRUE(Drain(1));

    TPhotoStatus status;
    const QImage first = photoOf(*Photo, QStringLiteral("demo01"), QString(), status);
    ASSERT_EQ(status, psPhoto);
    EXPECT_EQ(first.width(), first.height());
    EXPECT_FALSE(first.hasAlphaChannel());
    // A plain user photo has no room and no file name, so both columns are null; 1 in FILEEXISTS
    // means that a photo is there. Only the first ten characters of the time are compared, which
    // is the date.
    EXPECT_EQ(
        Rows("SELECT USERID, ROOMID, FILENAME, FILEEXISTS, substr(DOWNDATE, 1, 10) FROM PHOTO"),
        QStringList{QStringLiteral("demo01|NULL|NULL|1|") + QDate::currentDate().toString(Qt::ISODate)});

    // A hit is served from memory: the same picture, no further download.
    const QImage second = photoOf(*Photo, QStringLiteral("demo01"), QString(), status);
    EXPECT_EQ(status, psPhoto);
    // Equal cache keys mean that both images share the same pixel data, so the second lookup did
    // not decode the picture again.
    EXPECT_EQ(second.cacheKey(), first.cacheKey());
    RunEventsFor(300ms);
    EXPECT_EQ(Steps, 1);
    EXPECT_EQ(Photo->RequestList().Count(), 0);
}

// An empty queue keeps nothing running; the next lookup starts its download at once.
TEST_F(PhotoControl, NothingTicksWhileTheQueueIsEmpty)
{
    const auto timersRunning = [&] {
        const QList<QTimer*> timers = Photo->findChildren<QTimer*>();
        return std::count_if(timers.cbegin(), timers.cend(),
                             [](const QTimer* timer) { return timer->isActive(); });
    };
    EXPECT_EQ(timersRunning(), 0);
    for (const char* user : {"demo01", "demo02"}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(statusOf(*Photo, QString::fromLatin1(user)), psDownloadWait);
        ASSERT_TRUE(Drain(Steps + 1));
        EXPECT_EQ(statusOf(*Photo, QString::fromLatin1(user)), psPhoto);
        EXPECT_EQ(timersRunning(), 0);
    }
}

// Room may be empty. FileExists is the stored column, 1 with a photo and 2 without, and Events
// holds what the windows must be told exactly once for this key.
struct TAnswerCase
{
    const char* User;
    const char* Room;
    TPhotoStatus Status;
    int FileExists;
    std::vector<TEventRecord> Events;
};

// What each kind of server answer leaves in the store and tells the windows.
TEST_F(PhotoControl, StoresEachServerAnswerAndAnnouncesItsKind)
{
    // The kind of key decides the event: "#room7" raises 5 with the mark removed, a user within a
    // room raises 10 with both ids split by a tab, and an "@" name raises 14 even when there is no
    // photo. An answer that is no image is stored like a missing photo.
    const std::vector<TAnswerCase> cases = {
        {"demo02", "", psPhoto, 1, {}},
        {"nophoto1", "", psNoPhoto, 2, {}},
        {"notimage1", "", psNoPhoto, 2, {}},
        {"#room7", "", psPhoto, 1, {{5, QStringLiteral("room7")}}},
        {"demo03", "room9", psPhoto, 1, {{10, QStringLiteral("demo03\troom9")}}},
        {"@file.png", "", psPhoto, 1, {{14, QStringLiteral("@file.png")}}},
        {"@nophoto.png", "", psNoPhoto, 2, {{14, QStringLiteral("@nophoto.png")}}},
    };
    for (const TAnswerCase& answer : cases)
        EXPECT_EQ(statusOf(*Photo, QString::fromUtf8(answer.User), QString::fromUtf8(answer.Room)),
                  psDownloadWait);
    ASSERT_TRUE(Drain(static_cast<int>(cases.size())));
    // Read before the second round of lookups, so the rows show what the downloads alone have
    // left.
    const QStringList rows = Rows("SELECT USERID, ROOMID, FILEEXISTS FROM PHOTO");
    for (const TAnswerCase& answer : cases) {
        SCOPED_TRACE(answer.User);
        const QString user = QString::fromUtf8(answer.User);
        const QString room = QString::fromUtf8(answer.Room);
        EXPECT_EQ(statusOf(*Photo, user, room), answer.Status);
        const QString roomValue = room.isEmpty() ? QStringLiteral("NULL") : room;
        EXPECT_TRUE(rows.contains(QStringLiteral("%1|%2|%3").arg(user, roomValue).arg(answer.FileExists)));
        for (const TEventRecord& event : answer.Events)
            EXPECT_EQ(std::count(Events.cbegin(), Events.cend(), event), 1);
    }
    EXPECT_EQ(Events.size(), 4u); // plain user keys raise none
}

// The source is wider than it is high. The middle square is kept at 48 by 48 pixels, and checking
// two opposite corners shows that neither side band got in.
TEST_F(PhotoControl, PngComesBackAsASquareOpaquePictureOfItsCentre)
{
    statusOf(*Photo, QStringLiteral("wide1"));
    ASSERT_TRUE(Drain(1));
    TPhotoStatus status;
    const QImage picture = photoOf(*Photo, QStringLiteral("wide1"), QString(), status);
    ASSERT_EQ(status, psPhoto);
    EXPECT_EQ(picture.size(), QSize(48, 48));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    // The blue side bands are cut off; only the green centre is left.
    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 47)})
        EXPECT_EQ(picture.pixelColor(corner), QColor(0, 200, 0));
}

// The room is part of the key: the same user with and without a room makes two requests, two rows
// and two answers. The row without a room has a null there and sorts first.
TEST_F(PhotoControl, RoomPhotoAndPlainPhotoAreSeparateRowsAndDownloads)
{
    statusOf(*Photo, QStringLiteral("demo05"), QStringLiteral("r1"));
    statusOf(*Photo, QStringLiteral("demo05"));
    EXPECT_EQ(Photo->RequestList().Count(), 2);
    ASSERT_TRUE(Drain(2));
    EXPECT_EQ(Rows("SELECT USERID, ROOMID FROM PHOTO ORDER BY ROOMID"),
              (QStringList{QStringLiteral("demo05|NULL"), QStringLiteral("demo05|r1")}));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo05"), QStringLiteral("r1")), psPhoto);
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo05")), psPhoto);
}

TEST_F(PhotoControl, OwnPhotoIsAnnouncedWithTheUserId)
{
    // Set before the lookups. Both photos are downloaded, but only the one whose key equals this
    // id is announced by name.
    Photo->SetUserID(QStringLiteral("demo04"));
    statusOf(*Photo, QStringLiteral("demo06"));
    statusOf(*Photo, QStringLiteral("demo04"));
    ASSERT_TRUE(Drain(2));
    EXPECT_EQ(OwnPhotoEvents, QStringList{QStringLiteral("demo04")});
}

TEST_F(PhotoControl, NoPhotoHoldsUntilTheNextOpen)
{
    statusOf(*Photo, QStringLiteral("nophoto2"));
    ASSERT_TRUE(Drain(1));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("nophoto2")), psNoPhoto);
    EXPECT_EQ(Photo->RequestList().Count(), 0);
    // Lists ask on every paint: the absence is answered from memory, not the store.
    Exec("DELETE FROM PHOTO");
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("nophoto2")), psNoPhoto);
    EXPECT_EQ(Photo->RequestList().Count(), 0);
    // Both ways of opening have to forget the absence. In the second round the row written by the
    // first is still there, and even so the key is queued again.
    for (const bool firstReset : {true, false}) {
        Photo->CloseCacheDB();
        Photo->OpenCacheDB(firstReset);
        EXPECT_EQ(statusOf(*Photo, QStringLiteral("nophoto2")), psDownloadWait);
        EXPECT_TRUE(Photo->RequestList().Contains(QStringLiteral("nophoto2")));
        ASSERT_TRUE(Drain(Steps + 1));
        EXPECT_EQ(statusOf(*Photo, QStringLiteral("nophoto2")), psNoPhoto);
    }
}

TEST_F(PhotoControl, FailedDownloadStaysQueuedAndNeverBlocksTheOthers)
{
    statusOf(*Photo, QStringLiteral("broken1"));
    statusOf(*Photo, QStringLiteral("demo02"));
    // demo02 needs one step of its own, so with three steps done the failing key was tried more
    // than once and did not hold up the other.
    ASSERT_TRUE(
        WaitUntil([&] { return !Photo->RequestList().Contains(QStringLiteral("demo02")) && Steps >= 3; }));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo02")), psPhoto);
    EXPECT_TRUE(Photo->RequestList().Contains(QStringLiteral("broken1")));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("broken1")), psDownloadWait);
    // Alone in the queue, the failing key is tried again after a pause, not in a busy loop.
    const int before = Steps;
    RunEventsFor(300ms);
    // A few tries within 300 ms are fine; a loop without a pause would make far more. The wait
    // below then makes sure that the pause does end.
    EXPECT_LE(Steps - before, 4);
    EXPECT_TRUE(WaitUntil([&] { return Steps > before; })) << "it is tried again";
}

// The deletion has to reach both the row and the picture in memory. If either were left, the next
// lookup would answer with the photo and start no download.
TEST_F(PhotoControl, DeletedPhotoIsFetchedAgain)
{
    statusOf(*Photo, QStringLiteral("demo03"));
    ASSERT_TRUE(Drain(1));
    Photo->DeleteUserPhoto(QStringLiteral("demo03"));
    EXPECT_TRUE(Rows("SELECT USERID FROM PHOTO").isEmpty());
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo03")), psDownloadWait);
    ASSERT_TRUE(Drain(Steps + 1));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo03")), psPhoto);
}

// An outcome that comes after the cycle has moved on must not be filed under the
// key downloaded next (the temp file is not that key's).
TEST_F(PhotoControl, LateDownloadOutcomeIsNotFiledUnderTheNextKey)
{
    // A valid picture is put where downloads are stored. If the late outcome were filed under
    // nophoto3, that key would get this photo, and the last check would not find psNoPhoto.
    ASSERT_TRUE(QFile::copy(ShippedDataPath(QStringLiteral("testserver/photos/photo.jpg")),
                            Root() + QStringLiteral("/temp/profiletemp.dat")));
    statusOf(*Photo, QStringLiteral("nophoto3"));
    Photo->DeleteUserPhoto(QStringLiteral("gone")); // moves the cycle on to nophoto3
    // Called by hand in place of the transfer, to report a completion that belongs to no running
    // download of the current key.
    Photo->FileControlEvent(TVqFileControl::ecCompleted, QString());
    ASSERT_TRUE(Drain(Steps + 2));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("nophoto3")), psNoPhoto);
}

// The 4096 letters are no database at all. The control is closed before the file is overwritten,
// and opening it again has to leave a working store, as the download that follows shows.
TEST_F(PhotoControl, BrokenCacheFileIsReplacedOnOpen)
{
    Photo->CloseCacheDB();
    QFile file(DatabasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    Photo->OpenCacheDB(true);
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo01")), psDownloadWait);
    ASSERT_TRUE(Drain(1));
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo01")), psPhoto);
}

// Server file names and ids go to the server as single, encoded values; the
// only files written are the store and the fixed temp file inside the data root.
TEST_F(PhotoControl, HostileNamesStayValuesAndNeverBecomePaths)
{
    // The keys mix paths that climb out, separators of both systems, characters that end or split
    // a query, an already encoded path, blanks, a plus sign and non-Latin text.
    const QStringList keys = {
        QStringLiteral("@../../../escape.jpg"),
        QStringLiteral("@/etc/passwd"),
        QStringLiteral("@..\\..\\windows.jpg"),
        QStringLiteral("@a&type=3&userid=x"),
        QStringLiteral("@x#frag?y=1"),
        QStringLiteral("@%2e%2e%2fz"),
        QStringLiteral("../../user"),
        QStringLiteral("a b+c"),
        QStringLiteral("한글 사진"),
    };
    const QString address = QStringLiteral("https://files.qirra.example/file/api/down_proc.jsp");
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QUrl url(TPhotoControl::DownloadAddress(address, key));
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), address);
        // In a query a plus stands for a blank, but QUrlQuery does not decode it. It is turned
        // into %20 first; a real plus arrives as %2B and is not touched.
        QString query = url.query(QUrl::FullyEncoded);
        const QUrlQuery items(query.replace(u'+', QStringLiteral("%20")));
        const bool thumbnail = key.startsWith(u'@');
        // Exactly two items may come out, with the key whole in the second. "@a&type=3&userid=x"
        // must give type 7 and serverfile "thumb_a&type=3&userid=x", not a second type or a
        // userid.
        EXPECT_EQ(
            items.queryItems(QUrl::FullyDecoded),
            (QList<std::pair<QString, QString>>{
                {QStringLiteral("type"), thumbnail ? QStringLiteral("7") : QStringLiteral("3")},
                thumbnail ? std::pair(QStringLiteral("serverfile"), QStringLiteral("thumb_") + key.mid(1))
                          : std::pair(QStringLiteral("userid"), key)}));
    }

    for (const QString& key : keys)
        statusOf(*Photo, key);
    ASSERT_TRUE(Drain(static_cast<int>(keys.size())));
    for (const QString& key : keys)
        EXPECT_EQ(statusOf(*Photo, key), psPhoto) << key.toStdString();
    QStringList written;
    // Walks the whole temporary directory, hidden files included and not just the data root, so a
    // file that got one level out is found as well.
    QDirIterator files(FTemp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        written.append(QDir(FTemp.path()).relativeFilePath(files.next()));
    // The database's journal may or may not be there at this moment, so it is left out of the
    // comparison. The temporary download file must be gone.
    written.removeAll(QStringLiteral("root/udata/profiledata.adb-journal"));
    EXPECT_EQ(written, QStringList{QStringLiteral("root/udata/profiledata.adb")});
}

// The INFO row CRDT holds the day the file was made, as yyyyMMdd. With an old day in it, opening
// throws the file away: the photo rows are gone and the row shows today.
TEST_F(PhotoControlDay, CacheFileOfAnEarlierDayIsRecreated)
{
    statusOf(*Photo, QStringLiteral("demo01"));
    ASSERT_TRUE(Drain(1));
    Photo->CloseCacheDB();
    Exec("UPDATE INFO SET INFO_VALUE = '20240101' WHERE INFO_KEY = 'CRDT'");
    // Without this the lookup at the end could be answered from memory and would say nothing about
    // the store.
    Photo->ClearHashList();
    Photo->OpenCacheDB(true);
    EXPECT_TRUE(Rows("SELECT USERID FROM PHOTO").isEmpty());
    EXPECT_EQ(
        Rows("SELECT INFO_KEY, INFO_VALUE FROM INFO"),
        QStringList{QStringLiteral("CRDT|") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))});
    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo01")), psDownloadWait);
}

// An old photo is better than none, so the lookup returns it at once and queues a new download
// beside it. The second step then brings the date in the row up to today.
TEST_F(PhotoControlDay, PhotoOfAnEarlierDayIsShownAndFetchedAgain)
{
    statusOf(*Photo, QStringLiteral("demo02"));
    ASSERT_TRUE(Drain(1));
    Photo->CloseCacheDB();
    Exec("UPDATE PHOTO SET DOWNDATE = '2024-01-01 23:59:59'");
    Photo->ClearHashList();
    Photo->OpenCacheDB(false); // keeps FILEEXISTS 1, so only the date asks for a refresh

    EXPECT_EQ(statusOf(*Photo, QStringLiteral("demo02")), psPhoto);
    EXPECT_TRUE(Photo->RequestList().Contains(QStringLiteral("demo02")));
    ASSERT_TRUE(Drain(2));
    EXPECT_EQ(Rows("SELECT substr(DOWNDATE, 1, 10) FROM PHOTO"),
              QStringList{QDate::currentDate().toString(Qt::ISODate)});
}

// Lookups on several threads while the main thread files downloads: the cache
// lock and the queue lock are both taken, always in that order.
TEST_F(PhotoControlStress, LookupsOnThreadsWhileDownloadsAreFiled)
{
    // Filled before the threads start and only read afterwards, so they can share it without a
    // lock. Every third id, 0, 3 and 6, is one the responder has no photo for.
    QStringList users;
    for (int i = 0; i < 8; ++i)
        users.append(QStringLiteral("%1%2")
                         .arg(i % 3 == 0 ? QStringLiteral("nophoto") : QStringLiteral("stress"))
                         .arg(i));
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts at another user. The first pass over the eight ids asks with a
            // room and the next without, in turn, so 16 keys come up in all.
            for (int i = t; !stop; ++i) {
                const QString& user = users.at(i % users.size());
                statusOf(*Photo, user, i / users.size() % 2 == 0 ? QStringLiteral("room") : QString());
                // Asks for two neighbouring users in one call, so that the batch lookup runs
                // against the single one and the filing of downloads.
                TUserPhotoArray array(2);
                array[0].SetUser(user);
                array[1].SetUser(users.at((i + 1) % users.size()));
                Photo->GetUserPhotos(array, QString());
            }
        });
    }
    // Deletions also move the cycle on, in the middle of downloads.
    int deleted = 0;
    const bool drained = WaitUntil([&] {
        // The three deletions fall due at 2, 4 and 6 finished steps, which places them among
        // running downloads and not all at the start.
        if (deleted < 3 && Steps >= 2 * deleted + 2)
            Photo->DeleteUserPhoto(users.at(deleted++));
        // Two keys for each of the eight users make at least 16 steps.
        return deleted == 3 && Photo->RequestList().Count() == 0 && Steps >= 2 * users.size();
    });
    // The threads must be stopped and joined before the assertion below: it may return from the
    // test, and destroying a std::thread that is still joinable ends the program.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(drained);
    for (const QString& user : users)
        statusOf(*Photo, user); // a deleted one may not have been asked for since
    // Waits for one more step for each key still queued; with an empty queue it is satisfied at
    // once.
    ASSERT_TRUE(Drain(Steps + Photo->RequestList().Count()));
    for (const QString& user : users)
        EXPECT_EQ(statusOf(*Photo, user) == psNoPhoto, user.startsWith(u"nophoto")) << user.toStdString();
}

} // namespace
