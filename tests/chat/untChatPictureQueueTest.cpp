/*
 * Drives a chat picture queue against an HTTP stub and a data root of its own, and compares the
 * image list, the files on disk and the server's request log. The usual path sets the stub's reply
 * first, then repeats the request while the event loop turns until the key leaves isNone. The
 * queue's hooks append row ids to two lists that the tests read back, and a flag decides whether
 * rows count as loaded. Pictures are drawn in memory in plain colours, so sizes and single pixels
 * can be compared exactly.
 */
#include "untChatPictureQueue.h"

#include "DataRootGuard.h"
#include "EventWait.h"
#include "HttpStub.h"
#include "untChatLinkPreview.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>

namespace picture_queue_test {

using namespace std::chrono_literals;

// qRgb sets alpha to 255, which is also what pixel() returns for an RGB32 picture, so these
// compare directly.
const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);

QByteArray PngBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so a colour drawn by a test comes back unchanged after the trip through the
    // server.
    picture.save(&buffer, "PNG");
    return bytes;
}

QImage Filled(int width, int height, QRgb color)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage of a given size holds uninitialized memory until it is filled.
    picture.fill(color);
    return picture;
}

// A view's queue on a fresh data root, with every row loaded and its hooks counted.
class ChatPictureQueueTest : public ::testing::Test
{
protected:
    ChatPictureQueueTest()
    {
        // The hook reads the flag when it is called, so a test can still change RowsLoaded after
        // the fixture is built.
        Queue.RowLoaded = [this](const QString&) { return RowsLoaded; };
        Queue.Repaint = [this](const QString& id) { Repainted.append(id); };
        Queue.ForceInvalidate = [this](const QString& id) { Invalidated.append(id); };
    }

    // A key without an item reads as isNone, just like an item with that status. A test that must
    // tell the two apart calls GetItem itself.
    TImageItemStatus Status(const QString& key) const
    {
        const TImageItem* item = Queue.Images().GetItem(key);
        return item ? item->Status() : isNone;
    }

    // Asks as a painter does, on every turn of the event loop, until the key settles.
    bool PaintUntilSettled(const QString& id, const QString& key, const QString& localName,
                           const QString& address)
    {
        // The wait also ends on isNoImage, so a true result means settled, not loaded, and callers
        // check the status afterwards.
        return WaitUntil([&] {
            Queue.RequestChatImage(id, key, localName, address);
            return Status(key) != isNone;
        });
    }

    // The root and the server are declared before the queue, so they exist when it is built and
    // outlive it on destruction.
    DataRootGuard Root;
    HttpStub Server;
    TChatPictureQueue Queue;
    bool RowsLoaded = true;
    QStringList Repainted;
    QStringList Invalidated;
};

TEST_F(ChatPictureQueueTest, ManyPaintsOfOnePictureFetchItOnceAndKeepItPrivate)
{
    Server.SetReply(HttpStubReply(200, PngBytes(Filled(40, 30, Blue))));
    const QString address = Server.Url(QStringLiteral("/down_proc.jsp?type=1&serverfile=t.png"));
    // The loop does not turn the event loop between calls, so the repeats come while the first
    // fetch is still open and have to share it.
    for (int i = 0; i < 100; ++i)
        Queue.RequestChatImage(QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("1001.png"),
                               address);
    ASSERT_TRUE(PaintUntilSettled(QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("1001.png"),
                                  address));

    EXPECT_EQ(Server.Requests().size(), 1);
    EXPECT_EQ(Status(QStringLiteral("1001")), isImage);
    EXPECT_EQ(Queue.Images().GetPicture(QStringLiteral("1001"))->size(), QSize(40, 30));
    EXPECT_TRUE(Repainted.contains(QStringLiteral("1001")));
    const QFileInfo file(TChatPictureQueue::LocalPictureFolder() + QStringLiteral("1001.png"));
    ASSERT_TRUE(file.exists());
    // Qt reports the owner's rights under both the Owner and the User flags, so both pairs are
    // masked out. Any bit left over, such as group read, fails the check.
    EXPECT_EQ(file.permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_FALSE(QFile::exists(file.filePath() + QStringLiteral(".download")));
}

TEST_F(ChatPictureQueueTest, PictureInTheLocalFolderIsLoadedWithoutRequest)
{
    // QImage::save does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(TChatPictureQueue::LocalPictureFolder()));
    ASSERT_TRUE(Filled(20, 20, Red)
                    .save(TChatPictureQueue::LocalPictureFolder() + QStringLiteral("77_1.jpg"), "JPG"));

    ASSERT_TRUE(PaintUntilSettled(QStringLiteral("77"), QStringLiteral("77_1"), QStringLiteral("77_1.jpg"),
                                  Server.Url(QStringLiteral("/down_proc.jsp"))));
    EXPECT_EQ(Status(QStringLiteral("77_1")), isImage);
    EXPECT_TRUE(Server.Requests().isEmpty());
    // The picture is stored under the key 77_1, but the repaint names the row, 77, and comes
    // exactly once.
    EXPECT_EQ(Repainted, QStringList{QStringLiteral("77")});
}

TEST_F(ChatPictureQueueTest, FailedPictureIsMarkedUnderItsKeyAndNotFetchedAgain)
{
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        // Both statuses run on one fixture, so each gets its own row, 20404 and 20500, and
        // requests are counted from a starting value.
        const QString id = QStringLiteral("20%1").arg(status);
        const QString key = id + QStringLiteral("_0");
        Server.SetReply(HttpStubReply(status, QByteArrayLiteral("no")));
        const qsizetype before = Server.Requests().size();
        const QString address = Server.Url(QStringLiteral("/down_proc.jsp"));
        ASSERT_TRUE(PaintUntilSettled(id, key, key + QStringLiteral(".png"), address));
        for (int i = 0; i < 100; ++i)
            Queue.RequestChatImage(id, key, key + QStringLiteral(".png"), address);
        // A second fetch would only start or arrive with the event loop running, so it gets time
        // to show up in the server's log.
        RunEventsFor(100ms);

        EXPECT_EQ(Server.Requests().size() - before, 1);
        EXPECT_EQ(Status(key), isNoImage);
        // With the row loaded, the failure is recorded under the row's id as well as the picture's
        // key, and the row is invalidated.
        EXPECT_EQ(Status(id), isNoImage);
        EXPECT_TRUE(Invalidated.contains(id));
        EXPECT_FALSE(
            QFileInfo::exists(TChatPictureQueue::LocalPictureFolder() + key + QStringLiteral(".png")));
    }
}

TEST_F(ChatPictureQueueTest, FailureOfAnUnloadedRowMarksOnlyTheKey)
{
    RowsLoaded = false;
    Server.SetReply(HttpStubReply(404));
    ASSERT_TRUE(PaintUntilSettled(QStringLiteral("31"), QStringLiteral("31_2"), QStringLiteral("31_2.png"),
                                  Server.Url(QStringLiteral("/down_proc.jsp"))));
    EXPECT_EQ(Status(QStringLiteral("31_2")), isNoImage);
    // GetItem shows that no entry was made for the row; Status would give isNone for an existing
    // entry too.
    EXPECT_EQ(Queue.Images().GetItem(QStringLiteral("31")), nullptr);
    EXPECT_TRUE(Invalidated.isEmpty());
}

// A link preview picture comes as ".img" whatever it is; its middle 2 : 1 part is kept.
TEST_F(ChatPictureQueueTest, LinkPreviewPictureIsCutToItsMiddleAndItsFileRemoved)
{
    QImage wide = Filled(400, 100, Red);
    // The temporary painter is destroyed at the end of the statement, so painting is over before
    // the picture is copied or encoded. In the wide picture the middle part is 200 x 100 from x =
    // 100; in the square one it is 100 x 50 from y = 25. Both are exactly the blue area.
    QPainter(&wide).fillRect(100, 0, 200, 100, Blue);
    QImage square = Filled(100, 100, Red);
    QPainter(&square).fillRect(0, 25, 100, 50, Blue);
    TLinkPreviewOptions options;
    // The stub listens on a local address, which a preview request refuses without this option.
    options.AllowLocalAddress = true;
    int n = 0;
    for (const QImage& picture : {wide, square}) {
        const QString id = QStringLiteral("50%1").arg(++n);
        SCOPED_TRACE(id.toStdString());
        Server.SetReply(HttpStubReply(200, PngBytes(picture)));
        ASSERT_TRUE(WaitUntil([&] {
            Queue.RequestSitePicture(id, Server.Url(QStringLiteral("/og.png")), options);
            return Status(id) != isNone;
        }));
        ASSERT_EQ(Status(id), isImage);
        const QImage preview = Queue.Images().GetPicture(id)->convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(preview.size(), QSize(200, 100));
        // Red touches the blue area on two sides, so a cut that is off by a pixel, or scaling that
        // blends in the border, shows at the corners.
        for (const QPoint point :
             {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99), QPoint(100, 50)})
            EXPECT_EQ(preview.pixel(point), Blue) << point.x() << "," << point.y();
        EXPECT_TRUE(QDir(TChatPictureQueue::LocalPictureFolder()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ChatPictureQueueTest, CropOfPicturesWithoutA2To1PartIsNull)
{
    EXPECT_TRUE(TChatPictureQueue::CropPreviewPicture(QImage()).isNull());
    // A part one pixel wide would be half a pixel high, which rounds down to nothing. The 3 x 1
    // picture below still has a 2 x 1 part, which is enlarged to 200 x 100.
    EXPECT_TRUE(TChatPictureQueue::CropPreviewPicture(Filled(1, 40, Red)).isNull());
    EXPECT_EQ(TChatPictureQueue::CropPreviewPicture(Filled(3, 1, Red)).size(), QSize(200, 100));
}

TEST_F(ChatPictureQueueTest, SitePictureAddressesThePreviewRefusesAreNotFetched)
{
    const TLinkPreviewOptions strict;
    for (const QString& address :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://example.com/a.png"),
          QStringLiteral("http://10.0.0.1/a.png"),
          QStringLiteral("http://127.0.0.1:%1/a.png").arg(Server.Port()), QStringLiteral("http:///a.png")}) {
        SCOPED_TRACE(address.toStdString());
        Queue.RequestSitePicture(QStringLiteral("601"), address, strict);
        // The refusal is immediate: the mark is there before the event loop has run.
        EXPECT_EQ(Status(QStringLiteral("601")), isNoImage);
        // The id is the same for each address, so without this the next check could pass on the
        // mark left by the previous one.
        Queue.Images().Delete(QStringLiteral("601"));
    }
    EXPECT_TRUE(Queue.PreviewList().isEmpty());
    RunEventsFor(50ms);
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(ChatPictureQueueTest, OversizedPictureIsRefusedAndLeavesNoFile)
{
    QByteArray body = PngBytes(Filled(10, 10, Blue));
    // The body starts with a valid picture and exceeds the limit by the length of that PNG, so its
    // size is the reason for the refusal, not its content.
    body.append(QByteArray(TChatPictureQueue::MaxPictureBytes, '\0'));
    Server.SetReply(HttpStubReply(200, body));
    ASSERT_TRUE(PaintUntilSettled(QStringLiteral("701"), QStringLiteral("701"), QStringLiteral("701.png"),
                                  Server.Url(QStringLiteral("/down_proc.jsp"))));
    EXPECT_EQ(Status(QStringLiteral("701")), isNoImage);
    EXPECT_TRUE(QDir(TChatPictureQueue::LocalPictureFolder()).entryList(QDir::Files).isEmpty());
}

// A small file can name a huge picture; its decoding is refused, and a later view fetches it anew.
TEST_F(ChatPictureQueueTest, PictureBeyondTheDecodingLimitIsMarkedAndItsFileRemoved)
{
    // Decoded at 4 bytes a pixel this takes 48,000,000 bytes, while one flat colour compresses to
    // very little. The assertion below makes sure that the download limit is not what stops it.
    const QByteArray body = PngBytes(Filled(4000, 3000, Blue));
    ASSERT_LT(body.size(), TChatPictureQueue::MaxPictureBytes);
    Server.SetReply(HttpStubReply(200, body));
    ASSERT_TRUE(PaintUntilSettled(QStringLiteral("702"), QStringLiteral("702"), QStringLiteral("702.png"),
                                  Server.Url(QStringLiteral("/down_proc.jsp"))));
    EXPECT_EQ(Status(QStringLiteral("702")), isNoImage);
    EXPECT_TRUE(QDir(TChatPictureQueue::LocalPictureFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ChatPictureQueueTest, HostileLocalNamesStayInsideTheLocalFolder)
{
    Server.SetReply(HttpStubReply(200, PngBytes(Filled(8, 8, Blue))));
    const QString folder = TChatPictureQueue::LocalPictureFolder();
    int n = 0;
    // The fourth name holds U+202E, which turns the display direction, so that "gnp.exe" looks
    // like "exe.png". The last one uses backslashes, which are separators on Windows only.
    for (const QString& name : {QStringLiteral("../../x.png"), QStringLiteral("a/b.png"),
                                QStringLiteral(".."), QStringLiteral("photo\u202Egnp.exe"),
                                QStringLiteral("/etc/cron.d/x.png"), QStringLiteral("a\\..\\b.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString key = QStringLiteral("80%1").arg(++n);
        const QString local = TChatPictureQueue::LocalPictureName(name);
        EXPECT_FALSE(local.contains(QLatin1Char('/')) || local.contains(QLatin1Char('\\')) ||
                     local.startsWith(QLatin1Char('.')));
        // The raw name goes in here. The file is then expected under the name LocalPictureName
        // gave, so the queue has to apply the same mapping itself.
        ASSERT_TRUE(PaintUntilSettled(key, key, name, Server.Url(QStringLiteral("/p"))));
        EXPECT_EQ(Status(key), isImage);
        EXPECT_TRUE(QFileInfo::exists(folder + local));
    }
    // Everything written under the data root is a plain file in temp/.
    QDirIterator files(Root.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // absolutePath() has no trailing slash, so one is added on both sides. Hidden files are listed
    // too, so a name with a leading dot would not go unnoticed.
    while (files.hasNext())
        EXPECT_EQ(QFileInfo(files.next()).absolutePath() + QLatin1Char('/'),
                  QDir(folder).absolutePath() + '/');
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).absoluteFilePath(QStringLiteral("../../x.png"))));
    // A harmless name keeps its letters, underscore and hyphen; only the extension is put in lower
    // case.
    EXPECT_EQ(TChatPictureQueue::LocalPictureName(QStringLiteral("Abc_1-2.JPG")),
              QStringLiteral("Abc_1-2.jpg"));
}

TEST_F(ChatPictureQueueTest, ReplyPictureShowsAPlaceholderUntilTheThumbnailIsThere)
{
    Server.SetReply(HttpStubReply(200, PngBytes(Filled(60, 60, Blue))));
    const TReplyPictureSource source{
        QStringLiteral("2"), QStringLiteral("901"), QStringLiteral("2024/a b.jpg"), {}};
    const TChatImageData images{QImage(), Filled(36, 36, Red)};
    const QString address = Server.Url(QStringLiteral("/down_proc.jsp"));

    // The first call starts the fetch and returns at once with a light grey square of 36 x 36.
    const QImage placeholder = ReplyPicture(Queue, source, images, address);
    ASSERT_EQ(placeholder.size(), QSize(36, 36));
    // Building a QColor from the pixel drops its alpha, so only the colour is compared, whatever
    // format the picture has.
    EXPECT_EQ(QColor(placeholder.pixel(18, 18)).rgb(), qRgb(245, 245, 245));
    // This wait only looks at the status, so the single call above must have been enough to start
    // the fetch.
    ASSERT_TRUE(WaitUntil([&] { return Status(QStringLiteral("901")) != isNone; }));
    ASSERT_EQ(Server.Requests().size(), 1);
    // The server name is form-encoded: the slash becomes %2F and the space a plus sign.
    EXPECT_EQ(Server.Requests().front().Target,
              QByteArrayLiteral("/down_proc.jsp?type=1&savefile=901.img&serverfile=2024%2Fa+b.jpg"));

    const QImage picture = ReplyPicture(Queue, source, images, address);
    EXPECT_EQ(QColor(picture.pixel(18, 18)).rgb(), Blue);
    // The stored picture keeps its full size; drawing the reply does not replace it with a smaller
    // one.
    EXPECT_EQ(Queue.Images().GetPicture(QStringLiteral("901"))->size(), QSize(60, 60));

    // Setting the failure by hand makes the reply fall back to the red picture passed in images.
    Queue.Images().GetItem(QStringLiteral("901"))->SetStatus(isNoImage);
    EXPECT_EQ(QColor(ReplyPicture(Queue, source, images, address).pixel(18, 18)).rgb(), Red);
    // Here the raw pixel is compared, alpha included: 0 is fully transparent, so this source draws
    // nothing.
    EXPECT_EQ(ReplyPicture(Queue, {QStringLiteral("0"), {}, {}, {}}, images, address).pixel(18, 18), 0u);
}

} // namespace picture_queue_test
