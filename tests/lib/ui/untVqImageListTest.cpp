/*
 * Checks a list of pictures kept under string keys, and the single entries that load image files
 * into themselves. A direct load copies the source to a name with the detected or given extension
 * and fills the picture, or leaves the entry as it was on failure. An asynchronous load creates
 * its entry at once, but the result is applied through the event loop of the list's thread. Those
 * tests therefore have to run events before a result can show.
 */
#include "untVqImageList.h"

#include "EventWait.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// The buffer has no file name from which QImage::save could deduce a type, so the format argument
// alone selects the encoder.
QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Picture(int width, int height, Qt::GlobalColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class ImageListFiles : public TTestFolder
{
};

} // namespace

TEST(VqImageList, AddKeepsOneEntryPerKeyAndDeleteOfUnknownKeyIsHarmless)
{
    TImageListEx list;
    TImageItem* first = list.Add(QStringLiteral("kim"));
    EXPECT_EQ(list.Add(QStringLiteral("kim")), first);
    EXPECT_EQ(first->Key(), QStringLiteral("kim"));
    EXPECT_EQ(first->Status(), isNone);
    // Keys are case-sensitive: "Kim" becomes a second entry beside "kim", which gives the count of
    // 2.
    list.Add(QStringLiteral("Kim"));
    EXPECT_EQ(list.Count(), 2);

    list.Delete(QStringLiteral("lee"));
    EXPECT_EQ(list.Count(), 2);
    list.Delete(QStringLiteral("kim"));
    EXPECT_EQ(list.GetItem(QStringLiteral("kim")), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(VqImageList, PictureOnlyForEntriesWithAValidPicture)
{
    const struct
    {
        TImageItemStatus Status;
        bool Shown;
    } cases[] = {{isNone, false}, {isImage, true}, {isNoImage, false}};
    for (const auto& c : cases) {
        TImageListEx list;
        TImageItem* item = list.Add(QStringLiteral("photo"));
        item->SetPicture(Picture(8, 8));
        // The status is set after the picture, so the value of the case is in force whatever
        // SetPicture() does to it. Each case holds a valid 8x8 image, which leaves the status as
        // the only reason to withhold it.
        item->SetStatus(c.Status);
        const QImage* picture = list.Picture(QStringLiteral("photo"));
        EXPECT_EQ(picture != nullptr, c.Shown) << c.Status;
        if (picture) {
            // The addresses are compared: the list hands out the entry's own picture, not a copy,
            // so the pointer depends on the entry staying in the list.
            EXPECT_EQ(picture, &item->Picture());
        }
    }
    TImageListEx empty;
    EXPECT_EQ(empty.GetPicture(QStringLiteral("none")), nullptr);
}

TEST_F(ImageListFiles, LoadFromFileCopiesUnderTheDetectedExtension)
{
    // Unequal sides make swapped width and height show up in the size check.
    const QImage source = Picture(12, 7);
    // Qt writes no GIF: a 1x1 one by hand.
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c000000"
                            "00010001000002024401003b");
    const struct
    {
        QByteArray Content;
        const char* Ext;
        QSize Size;
    } cases[] = {{Encoded(source, "PNG"), ".png", source.size()},
                 {Encoded(source, "JPG"), ".jpg", source.size()},
                 {Encoded(source, "BMP"), ".bmp", source.size()},
                 {gif, ".gif", QSize(1, 1)}};
    for (const auto& c : cases) {
        // mid(1) drops the dot, so ".png" gives the source "download_png" and the expected copy
        // "download_png.png". The source has no extension of its own that could give the type
        // away.
        const QString download =
            WriteFile(QStringLiteral("download_") + QLatin1String(c.Ext).mid(1), c.Content);
        const QString copy = download + QLatin1String(c.Ext);
        WriteFile(QFileInfo(copy).fileName(), "stale copy");
        TImageItem item;
        item.LoadFromFile(download);
        EXPECT_EQ(item.Ext(), QLatin1String(c.Ext));
        EXPECT_EQ(item.FileName(), copy);
        EXPECT_EQ(item.Picture().size(), c.Size) << c.Ext;
        QFile written(copy);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.Content) << "the old copy is overwritten";
    }
}

TEST_F(ImageListFiles, FailedLoadsKeepThePreviousPicture)
{
    const QString unknown = WriteFile(QStringLiteral("download"), "RIFF....WEBP");
    // A picture named by a wrong signature: decoders are chosen by the extension only.
    const QString misnamed = WriteFile(QStringLiteral("fake"), "BM" + Encoded(Picture(4, 4), "PNG"));
    // Three ways to fail: content of no recognised type, content that does not decode as the type
    // it claims, and a file that does not exist.
    for (const QString& path : {unknown, misnamed, Folder.filePath(QStringLiteral("missing"))}) {
        TImageItem item;
        item.SetPicture(Picture(3, 3));
        item.SetFileName(QStringLiteral("before"));
        item.LoadFromFile(path);
        EXPECT_EQ(item.Picture().size(), QSize(3, 3)) << path.toStdString();
        EXPECT_EQ(item.FileName(), QStringLiteral("before"));
    }
    // A fresh item has no extension from earlier. As none is detected either, source and target
    // would be the same path.
    TImageItem item;
    item.LoadFromFile(unknown);
    EXPECT_TRUE(item.Ext().isEmpty());
    EXPECT_TRUE(QFile::exists(unknown)) << "a copy onto itself must not remove the file";
}

TEST_F(ImageListFiles, GivenExtensionIsUsedAsItIs)
{
    const QString download = WriteFile(QStringLiteral("photo.tmp"), Encoded(Picture(5, 5), "PNG"));
    TImageItem item;
    item.SetExt(QStringLiteral(".png"));
    item.LoadFromFile(download);
    // The given extension replaces the old suffix: "photo.tmp" becomes "photo.png", not
    // "photo.tmp.png".
    EXPECT_EQ(item.FileName(), Folder.filePath(QStringLiteral("photo.png")));
    EXPECT_FALSE(item.Picture().isNull());
}

TEST_F(ImageListFiles, AsyncLoadFillsTheEntryOnTheOwnersThread)
{
    const QString path = WriteFile(QStringLiteral("a"), Encoded(Picture(9, 9), "PNG"));
    TImageListEx list;
    QStringList loaded;
    QObject::connect(&list, &TImageListEx::OnPictureLoaded, &list, [&](const QString& key, bool ok) {
        EXPECT_TRUE(ok);
        loaded << key;
    });
    list.LoadFromFileAsync(QStringLiteral("kim"), path);
    EXPECT_EQ(list.Count(), 1);
    // The picture is still null even if the worker has already finished, because this thread has
    // not run any events since the call.
    EXPECT_TRUE(list.GetItem(QStringLiteral("kim"))->Picture().isNull());
    ASSERT_TRUE(WaitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(loaded, QStringList{QStringLiteral("kim")});
    EXPECT_EQ(list.GetItem(QStringLiteral("kim"))->Picture().size(), QSize(9, 9));
    EXPECT_EQ(list.GetItem(QStringLiteral("kim"))->Ext(), QStringLiteral(".png"));
}

TEST_F(ImageListFiles, AsyncResultsOfDeletedOrSupersededLoadsAreDropped)
{
    const QString small = WriteFile(QStringLiteral("small"), Encoded(Picture(4, 4), "PNG"));
    const QString large = WriteFile(QStringLiteral("large"), Encoded(Picture(16, 16), "PNG"));
    TImageListEx list;
    int deliveries = 0;
    QObject::connect(&list, &TImageListEx::OnPictureLoaded, &list, [&] { ++deliveries; });

    // Of the three loads started here, the first loses its entry and the second is replaced by a
    // later one for the same key. Only the 16x16 picture may arrive, hence one delivery.
    list.LoadFromFileAsync(QStringLiteral("gone"), small);
    list.Delete(QStringLiteral("gone"));
    list.LoadFromFileAsync(QStringLiteral("kim"), small);
    list.LoadFromFileAsync(QStringLiteral("kim"), large);
    // The order matters: once the workers are done their results are waiting, and only then does
    // running events give each stale result its chance to be delivered wrongly.
    QThreadPool::globalInstance()->waitForDone();
    RunEventsFor(std::chrono::milliseconds(20));

    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(list.GetItem(QStringLiteral("gone")), nullptr);
    EXPECT_EQ(list.GetItem(QStringLiteral("kim"))->Picture().size(), QSize(16, 16));
}

TEST_F(ImageListFiles, AsyncResultAfterTheListIsGoneIsHarmless)
{
    const QString path = WriteFile(QStringLiteral("a"), Encoded(Picture(4, 4), "PNG"));
    {
        // The inner scope destroys the list while its load may still be running. Nothing is
        // asserted afterwards: the test passes if the late result does not touch the destroyed
        // list.
        TImageListEx list;
        list.LoadFromFileAsync(QStringLiteral("kim"), path);
    }
    QThreadPool::globalInstance()->waitForDone();
    RunEventsFor(std::chrono::milliseconds(20));
}
