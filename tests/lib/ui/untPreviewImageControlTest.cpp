/*
 * Feeds JSON attachment lists to a TPVImageControl and checks which entries become thumbnails,
 * where they are placed, how their pictures are fetched and how clicks come back. Every test makes
 * a DataRoot before its Preview, so that thumbnail files go to a temporary folder, and then hands
 * the parsed list to SetAttachmentData. The download tests set the server address before that
 * call, because no later call starts the transfers, and then run the event loop until the results
 * are in.
 */
#include "untPreviewImageControl.h"
#include "EventWait.h"
#include "PictureServer.h"
#include "TestPictures.h"
#include "VqButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>

#include <memory>

namespace {

// The note window's layout: a panel holding a scroll box whose widget is the strip.
struct Preview
{
    explicit Preview(int boxWidth = 400)
    {
        Holder.resize(boxWidth, 120);
        Box = new QScrollArea(&Holder);
        Box->resize(boxWidth, 120);
        Strip = new QWidget;
        // The expected sizes rest on this height: 100 less a gap of 5 above and below leaves 90,
        // and 90 * 1.33 = 119.7 gives thumbnails 120 wide. The width is only a start value, since
        // the control resizes the strip to fit its thumbnails.
        Strip->resize(10, 100);
        Box->setWidget(Strip);
        Control = std::make_unique<TPVImageControl>(*Strip);
        Control->SetChatID(QStringLiteral("C7"));
    }

    QWidget Holder;
    QScrollArea* Box;
    QWidget* Strip;
    // Being the last member, it is destroyed first, while the strip it was given still exists.
    std::unique_ptr<TPVImageControl> Control;
};

// A temporary data root for the "temp" folder of the thumbnails.
struct DataRoot
{
    DataRoot() { qputenv("QIRRA_HOME", Dir.path().toUtf8()); }
    // The variable holds for the whole process, so it is removed before Dir deletes the folder it
    // names.
    ~DataRoot() { qunsetenv("QIRRA_HOME"); }
    QString Temp(const QString& name) const { return Dir.path() + QStringLiteral("/temp/") + name; }

    QTemporaryDir Dir;
};

std::unique_ptr<TVqJSONParser> attachments(const char* array)
{
    return ParseJsonText(QByteArray(R"({"file":)") + array + "}");
}

// The result refers into the parsed tree, so the caller has to keep json alive while using it.
const TJsonValue& fileArray(const TVqJSONParser& json)
{
    return *JsonFindMember(*json.JSON(), "file");
}

// Only entries 1 and 2 give thumbnails: the extension decides, whatever its case, so the video,
// the text file and the name without extension drop out although they have a thumb_file. Entry 2
// has an empty thumb_file, so its save_file is used instead.
const char* const VideoAndTwoPictures = R"([
    {"file_name": "clip.MP4", "thumb_file": "t_clip.jpg"},
    {"file_name": "a.JPG", "thumb_file": "t_a.png", "thumb_width": "320", "thumb_height": 240},
    {"file_name": "b.png", "thumb_file": "", "save_file": "s_b.png"},
    {"file_name": "notes.txt", "thumb_file": "t_n.png"},
    {"file_name": "noext", "thumb_file": "t_x.png"}
])";

} // namespace

TEST(PreviewImageControl, MakesAThumbnailPerPictureAttachment)
{
    DataRoot root;
    Preview preview;
    const auto json = attachments(VideoAndTwoPictures);
    preview.Control->SetAttachmentData(fileArray(*json));

    ASSERT_EQ(preview.Control->Count(), 2);
    const TPVImageItem& first = *preview.Control->Items(0);
    const TPVImageItem& second = *preview.Control->Items(1);
    // The tag is the entry's index in the JSON array, not among the thumbnails: the video holds 0,
    // so the first picture has 1.
    EXPECT_EQ(first.Tag(), 1);
    EXPECT_EQ(first.ThumbFile(), "t_a.png");
    EXPECT_EQ(first.ThumbWidth(), 320);
    EXPECT_EQ(first.ThumbHeight(), 240);
    EXPECT_EQ(second.Tag(), 2);
    EXPECT_EQ(second.ThumbFile(), "s_b.png");
    // Laid out at once: the strip height less the gaps, 1.33 times as wide.
    EXPECT_EQ(first.geometry(), QRect(5, 5, 120, 90));
    EXPECT_EQ(second.geometry(), QRect(5 + 120 + 5, 5, 120, 90));
    EXPECT_EQ(preview.Strip->width(), 5 + 2 * (120 + 5));
    // Here the thumbnail's index counts, not its tag: chat C7 and index 1 give C71.png, though the
    // tag is 2.
    EXPECT_EQ(preview.Control->LocalFileName(1), root.Temp("C71.png"));
}

TEST(PreviewImageControl, DownloadsThumbnailsOneAfterAnotherUnlessAlreadyThere)
{
    DataRoot root;
    PictureServer server;
    server.SetReply(200, PictureBytes({80, 60}, "PNG", Qt::darkGreen));
    ASSERT_TRUE(QDir().mkpath(root.Temp(QString())));
    const QByteArray present = PictureBytes({60, 60}, "PNG", Qt::darkRed);
    // This is the local name of thumbnail 0, so its picture comes from disk and only thumbnail 1
    // is requested.
    QFile existing(root.Temp("C70.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write(present) == present.size());
    existing.close();

    Preview preview;
    preview.Control->SetDownloadAddress(server.Url("/file/api/down_proc.jsp"));
    const auto json = attachments(VideoAndTwoPictures);
    preview.Control->SetAttachmentData(fileArray(*json));
    ASSERT_TRUE(WaitUntil([&preview] {
        return !preview.Control->Items(0)->Picture().isNull() &&
               !preview.Control->Items(1)->Picture().isNull();
    }));
    RunEventsFor(std::chrono::milliseconds(20));

    EXPECT_EQ(server.Targets(),
              QByteArrayList{"/file/api/down_proc.jsp?type=1&savefile=&serverfile=s_b.png"});
    EXPECT_EQ(preview.Control->PreviewIndex(), 1);
    EXPECT_EQ(preview.Control->Items(0)->Picture().pixel(30, 30), qRgb(0x80, 0, 0));
    EXPECT_EQ(preview.Control->Items(1)->Picture().size(), QSize(80, 60));
    EXPECT_TRUE(QFile::exists(root.Temp("C71.png")));
    EXPECT_FALSE(QFile::exists(root.Temp("C71.png.download")));

    const QImage shown = RenderWidget(preview.Holder);
    SaveTestPicture(shown, "PreviewImageControl_strip");
    const QRect second =
        preview.Control->Items(1)->geometry().translated(preview.Strip->mapTo(&preview.Holder, QPoint()));
    EXPECT_EQ(QColor(shown.pixel(second.center())), QColor(Qt::darkGreen));
    // Rounded: the frame's corner shows the white panel, not the picture.
    EXPECT_EQ(QColor(shown.pixel(second.topLeft() + QPoint(2, 2))), QColor(Qt::white));
}

TEST(PreviewImageControl, FailedDownloadsMoveOnToTheNextThumbnail)
{
    DataRoot root;
    PictureServer server;
    server.SetReply(404, "missing");
    Preview preview;
    preview.Control->SetDownloadAddress(server.Url("/down_proc.jsp"));
    const auto json = attachments(VideoAndTwoPictures);
    preview.Control->SetAttachmentData(fileArray(*json));
    ASSERT_TRUE(WaitUntil([&server] { return server.Requests() == 2; }));
    // If the first failure ended the chain, the count would stay at 1 and the wait above would
    // fail. This pause is for the opposite case, a retry that would raise it to 3.
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_TRUE(preview.Control->Items(0)->Picture().isNull());
    EXPECT_TRUE(preview.Control->Items(1)->Picture().isNull());
}

TEST(PreviewImageControl, ClicksGiveTheItemAndWideStripsScroll)
{
    DataRoot root;
    Preview preview(300);
    const auto json = attachments(R"([{"file_name":"1.png"},{"file_name":"2.png"},{"file_name":"3.gif"}])");
    preview.Control->SetAttachmentData(fileArray(*json));
    ASSERT_EQ(preview.Control->Count(), 3);

    // Three thumbnails (380 pixels) do not fit 300: the holder makes room for the bar.
    const int bar = preview.Box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, preview.Box);
    EXPECT_EQ(preview.Holder.height(), 100 + bar);

    QList<std::pair<TPVImageItem*, Qt::MouseButton>> clicks;
    QObject::connect(preview.Control.get(), &TPVImageControl::OnClick,
                     [&clicks](TPVImageItem* item, Qt::MouseButton button) {
                         clicks.append({item, button});
                     });
    TPVImageItem* item = preview.Control->Items(2);
    const QPoint inside(20, 20);
    // No press goes before it: the release alone counts as the click. The held buttons are none,
    // as the right one has just been let go.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, item->mapToGlobal(inside), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(item, &release);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().first, item);
    EXPECT_EQ(clicks.first().second, Qt::RightButton);
    EXPECT_EQ(item->Tag(), 2);
}
