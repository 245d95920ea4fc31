/*
 * Checks picture decoding on its own and then TVqWebImage loading from a local PictureServer. A
 * load is asynchronous: LoadFromURL returns at once and the outcome arrives through OnDone while
 * events run, so the tests wait for that signal before looking at the picture. Later tests cover a
 * second load during the first, a stopped load and a control destroyed in mid-load.
 */
#include "VqWebImage.h"
#include "EventWait.h"
#include "PictureServer.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Ext and ScaleMode have defaults, so a case may give the path alone and leave the kind to be
// found without an explicit extension.
struct Load
{
    QString Path;
    QString Ext = {};
    bool ScaleMode = false;
};

// Loads into the image and returns the OnDone values it reported.
QList<bool> load(TVqWebImage& image, PictureServer& server, const Load& request)
{
    QList<bool> done;
    const QMetaObject::Connection connection =
        QObject::connect(&image, &TVqWebImage::OnDone, [&done](bool value) { done << value; });
    image.LoadFromURL(server.Url(request.Path), request.Ext, request.ScaleMode);
    EXPECT_TRUE(WaitUntil([&done] { return !done.isEmpty(); }));
    // Waiting on after the first report lets a wrong second one show up in the returned list.
    RunEventsFor(std::chrono::milliseconds(20));
    // The lambda writes to the local list, so the connection must end before this function
    // returns; the image outlives the call.
    QObject::disconnect(connection);
    return done;
}

} // namespace

TEST(VqWebImage, DecodesByTheFirstBytesBeforeTheExtension)
{
    const QByteArray png = PictureBytes({40, 20}, "PNG");
    const QByteArray jpeg = PictureBytes({40, 20}, "JPEG");
    // Qt reads GIF but cannot write it: a 1 x 1 picture by hand.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c"
                                               "00000000010001000002024401003b");
    // Known first bytes win over the extension, so a JPEG called .PNG still decodes. Bytes that
    // match nothing fall back to the extension: under .JPEG they count as a failure, under .BMP as
    // an unknown kind, which gives an empty picture without Failed. Scaling also enlarges: 40 by
    // 20 in a 100 by 100 control grows 2.5 times to 100 by 50.
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        QString Ext;
        bool Scale;
        QSize Shown;
        bool Failed;
    } cases[] = {
        {"jpeg named png", jpeg, ".PNG", false, {40, 20}, false},
        {"png named jpg", png, ".JPG", false, {40, 20}, false},
        {"gif named txt", gif, ".TXT", false, {1, 1}, false},
        {"gif is never scaled", gif, ".GIF", true, {1, 1}, false},
        {"png fit to a square", png, ".PNG", true, {100, 50}, false},
        {"broken png", "\x89PNG broken", ".JPG", false, {0, 0}, true},
        {"broken jpeg by name", "not a picture", ".JPEG", false, {0, 0}, true},
        {"unknown kind", "not a picture", ".BMP", false, {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWebPicture picture = DecodeWebPicture(c.Bytes, c.Ext, c.Scale, {100, 100});
        EXPECT_EQ(picture.Failed, c.Failed);
        EXPECT_EQ(picture.Picture.size(), c.Shown);
    }
}

TEST(VqWebImage, FitScalingKeepsTheAspectInsideTheControl)
{
    // The smaller of the two side ratios is used. For 300 by 100 in 90 by 60 these are 0.3 and
    // 0.6, so the result is 90 by 30; for 10 by 10 they are 9 and 6, which gives 60 by 60.
    const struct
    {
        QSize Picture;
        QSize Control;
        QSize Scaled;
    } cases[] = {
        {{400, 200}, {100, 100}, {100, 50}},
        {{200, 400}, {100, 100}, {50, 100}},
        {{300, 100}, {90, 60}, {90, 30}},
        {{10, 10}, {90, 60}, {60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Picture.width() << "x" << c.Picture.height());
        const TWebPicture picture = DecodeWebPicture(PictureBytes(c.Picture, "PNG"), ".PNG", true, c.Control);
        EXPECT_TRUE(picture.Scaled);
        EXPECT_EQ(picture.Picture.size(), c.Scaled);
    }
}

TEST(VqWebImage, ShowsTheDownloadedPictureAndReportsTheOutcome)
{
    PictureServer server;
    // Done is not the same as a picture being shown: text under a .txt address reports true with
    // an empty picture, while a 404 reply or broken data under a picture extension reports false.
    const struct
    {
        const char* Name;
        int Status;
        QByteArray Body;
        Load Request;
        bool Done;
        QSize Shown;
    } cases[] = {
        {"jpeg behind png address", 200, PictureBytes({64, 32}, "JPEG"), {"/photo.png"}, true, {64, 32}},
        {"scaled and centred", 200, PictureBytes({400, 200}, "PNG"), {"/p", ".png", true}, true, {100, 50}},
        {"not found", 404, "missing", {"/photo.png"}, false, {0, 0}},
        {"undecodable", 200, "<html>oops</html>", {"/photo.jpg"}, false, {0, 0}},
        {"unknown kind", 200, "text", {"/notes.txt"}, true, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.SetReply(c.Status, c.Body);
        // A new control for each case, so a picture from an earlier case cannot hide a failed
        // load.
        TVqWebImage image;
        image.resize(100, 100);
        EXPECT_EQ(load(image, server, c.Request), QList<bool>{c.Done});
        EXPECT_FALSE(image.IsLoading());
        EXPECT_EQ(image.Picture().size(), c.Shown);
        EXPECT_EQ(image.Center(), c.Request.ScaleMode);
        if (c.Request.ScaleMode) {
            // The 100 by 50 picture is centred in 100 by 100 and starts at row 25. Rows 0 to 23
            // must be empty, which leaves one row of tolerance, and over 4900 of its 5000 pixels
            // must count as ink.
            const QImage shown = RenderWidget(image);
            SaveTestPicture(shown, "VqWebImage_scaled");
            // Centred: the band above the picture is empty, the middle is not.
            EXPECT_EQ(CountInkPixels(shown, QRect(0, 0, 100, 24)), 0);
            EXPECT_GT(CountInkPixels(shown, QRect(0, 0, 100, 100)), 100 * 49);
        }
    }
}

TEST(VqWebImage, IgnoresASecondLoadWhileOneRuns)
{
    PictureServer server;
    server.SetReply(200, PictureBytes({30, 30}, "PNG"));
    TVqWebImage image;
    QList<bool> done;
    QObject::connect(&image, &TVqWebImage::OnDone, [&done](bool value) { done << value; });
    image.LoadFromURL(server.Url("/a.png"));
    image.LoadFromURL(server.Url("/b.png"));
    ASSERT_TRUE(WaitUntil([&done] { return !done.isEmpty(); }));
    // The first report does not prove that the second address was dropped; this pause gives a late
    // request or report time to appear before both are counted.
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(done, QList<bool>{true});
    EXPECT_EQ(server.Requests(), 1);
}

TEST(VqWebImage, StoppedLoadKeepsThePictureAndStillReports)
{
    PictureServer server;
    server.SetReply(200, PictureBytes({30, 30}, "PNG"));
    TVqWebImage image;
    QImage before(12, 12, QImage::Format_RGB32);
    before.fill(Qt::red);
    // An existing picture is needed to tell "kept" from "cleared" once the load has been stopped.
    image.SetPicture(before);
    QList<bool> done;
    QObject::connect(&image, &TVqWebImage::OnDone, [&done](bool value) { done << value; });
    image.LoadFromURL(server.Url("/a.png"));
    image.StopFromURL();
    ASSERT_TRUE(WaitUntil([&done] { return !done.isEmpty(); }));
    // A stopped load counts as done, not as failed, so a caller waiting for OnDone is released
    // either way.
    EXPECT_EQ(done, QList<bool>{true});
    // Copies of a QImage share their cache key until one is changed, so equal keys mean the very
    // same picture and not one that merely looks alike.
    EXPECT_EQ(image.Picture().cacheKey(), before.cacheKey());
}

TEST(VqWebImage, DestroyedWhileLoadingLeavesNothingBehind)
{
    PictureServer server;
    server.SetReply(200, PictureBytes({30, 30}, "PNG"));
    // The optional lets the control be destroyed at a chosen moment while the server and the flag
    // live on.
    std::optional<TVqWebImage> image(std::in_place);
    bool reported = false;
    QObject::connect(&*image, &TVqWebImage::OnDone, [&reported] { reported = true; });
    image->LoadFromURL(server.Url("/a.png"));
    // Let the download finish and the decoding start, then drop the control.
    ASSERT_TRUE(WaitUntil([&server] { return server.Requests() == 1; }));
    image.reset();
    // Gives work still under way time to finish; a result delivered to the destroyed control would
    // show up here.
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(reported);
}
