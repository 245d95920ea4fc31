/*
 * Tests sending chat files to the server over HTTPS and fetching them back, including thumbnails,
 * odd names, demo files and a switch that makes uploads fail. Upload writes a multipart body by
 * hand and returns the raw answer; its "save_file" value is the name that Download needs to get
 * the bytes again. SetMode changes how the running server treats the uploads that follow. The last
 * test calls ChatThumbnail directly and needs no server.
 */
#include "untTestChatFiles.h"
#include "TestServerFixture.h"
#include "untVqJSON.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const char* const FilesSeed = R"({"users": [{"userId": "u1", "password": "pw1", "userName": "김하나"}]})";
// Must not occur inside uploaded bytes, or the body would be split there. The header names it as
// it stands, while in the body two more dashes go before it.
const QByteArray Boundary = "----qirraTestBoundary";

// The result is an encoded file in the given format, not raw pixels, because save writes through
// the buffer into the byte array.
QByteArray picture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Qt reads GIF pictures but does not write them, so picture() cannot supply this one.
QByteArray onePixelGif()
{
    QByteArray bytes;
    for (const int byte :
         {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
          0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B})
        bytes.append(static_cast<char>(byte));
    return bytes;
}

// The members of a JSON object in order, "name=value" each.
QStringList membersOf(const QByteArray& json)
{
    const auto reader = ParseJsonText(json);
    QStringList members;
    // Text that does not parse becomes a single list item with that text in it, so a failed
    // comparison shows what the server sent.
    if (!reader->HasTree())
        return {QStringLiteral("not an object: ") + QString::fromUtf8(json)};
    for (const auto& member : reader->JSON()->GetObject())
        members << QString::fromUtf8(member.name.GetString()) + u'=' + JsonValueText(member.value);
    return members;
}

class TestChatFiles : public TestServerFixture
{
protected:
    void SetUp() override { StartServer(FilesSeed); }

    // Two parts follow each other, the user id and then the file, each with its headers, an empty
    // line and the content; the closing boundary ends in two more dashes. The file name is put
    // between the quotes as given, so a name with a quote in it would end early.
    TTestHttpsAnswer Upload(const QByteArray& userId, const QByteArray& fileName, const QByteArray& bytes)
    {
        const QByteArray body = "--" + Boundary +
                                "\r\nContent-Disposition: form-data; name=\"userid\" \r\n"
                                "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n\r\n" +
                                userId + "\r\n--" + Boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                                "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
                                Boundary + "--\r\n";
        return HttpsPostBody(FCa, FServer->HttpPort(), "/file/api/fileupload_proc.jsp",
                             "multipart/form-data; boundary=" + Boundary, body);
    }

    // Percent-encoding keeps a name such as "../../x" together as one query value, so the server
    // sees exactly what the test passed.
    TTestHttpsAnswer Download(const QString& serverFile)
    {
        return HttpsGet(FCa, FServer->HttpPort(),
                        "/file/api/down_proc.jsp?type=1&serverfile=" + QUrl::toPercentEncoding(serverFile));
    }

    QByteArray SetMode(const char* form)
    {
        return HttpsPost(FCa, FServer->HttpPort(), "/test/upload", form).Body;
    }
};

} // namespace

// The longer side is brought down to 200, so 400 by 100 gives 200 by 50. The answer's members are
// compared as a list, which fixes their order as well as their values.
TEST_F(TestChatFiles, PictureIsKeptWithAThumbnailAndServedByItsSavedName)
{
    const QByteArray bytes = picture(400, 100, "PNG");
    const TTestHttpsAnswer answer = Upload("u1", "차트 1.png", bytes);
    ASSERT_EQ(answer.Status, 200);
    const QStringList members = membersOf(answer.Body);
    // The server picks the saved name, so the expected list borrows it from the answer; what can
    // be fixed beforehand is that it ends in ".png".
    const QString saveFile = JsonTextValue(QString::fromUtf8(answer.Body), "save_file");
    const QString endDate = QDate::currentDate().addDays(7).toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(members,
              QStringList({"result=success", "type=image", "org_file=차트 1.png", "save_file=" + saveFile,
                           "thumb_file=thumb_" + saveFile, "thumb_width=200", "thumb_height=50",
                           "end_date=" + endDate, "file_size=" + QString::number(bytes.size())}));
    EXPECT_TRUE(saveFile.endsWith(u".png"));

    const TTestHttpsAnswer file = Download(saveFile);
    EXPECT_EQ(file.Status, 200);
    EXPECT_EQ(file.Body, bytes);
    const TTestHttpsAnswer thumbnail = Download(QStringLiteral("thumb_") + saveFile);
    EXPECT_EQ(thumbnail.Status, 200);
    EXPECT_EQ(QImage::fromData(thumbnail.Body).size(), QSize(200, 50));
}

// The bytes decide the type, not the ending: "fake.png" holds words and counts as a file, yet
// keeps ".png". Just the last ending is kept, so "archive.tar.gz" gives ".gz", and one with spaces
// is dropped. The first two rows send the same name and picture and must still be saved under
// different names.
TEST_F(TestChatFiles, EachUploadGetsItsOwnNameAndOnlyPicturesAThumbnail)
{
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        const char* Type;
        const char* Suffix;
    } cases[] = {
        {"a.jpg", picture(120, 80, "JPG"), "image", ".jpg"},
        {"a.jpg", picture(120, 80, "JPG"), "image", ".jpg"},
        {"anim.gif", onePixelGif(), "image", ".gif"},
        {"scan.bmp", picture(30, 30, "BMP"), "image", ".bmp"},
        {"notes.txt", "plain words", "file", ".txt"},
        {"fake.png", "not a picture", "file", ".png"},
        {"archive.tar.gz", "\x1f\x8b", "file", ".gz"},
        {"odd.ext with space", "x", "file", ""},
    };
    QStringList saved;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        const TTestHttpsAnswer answer = Upload("u1", item.Name, item.Bytes);
        const QString body = QString::fromUtf8(answer.Body);
        EXPECT_EQ(JsonTextValue(body, "type"), QString::fromLatin1(item.Type));
        const QString saveFile = JsonTextValue(body, "save_file");
        EXPECT_FALSE(saved.contains(saveFile));
        saved << saveFile;
        // An empty suffix asks for more than no known ending: the saved name may not have a dot in
        // it.
        if (*item.Suffix)
            EXPECT_TRUE(saveFile.endsWith(QString::fromLatin1(item.Suffix))) << saveFile.toStdString();
        else
            EXPECT_FALSE(saveFile.contains(u'.'));
        // Rows of type "file" must have no thumbnail and the others must have one. The view makes
        // this a comparison of text; two plain char pointers would compare addresses.
        EXPECT_EQ(JsonTextValue(body, "thumb_file").isEmpty(), item.Type == QByteArrayView("file"));
        EXPECT_EQ(Download(saveFile).Body, item.Bytes);
    }
}

TEST_F(TestChatFiles, NamesAreLookedUpNeverFollowedAsPaths)
{
    const TTestHttpsAnswer answer = Upload("u1", "../../x", "payload");
    const QString saveFile = JsonTextValue(QString::fromUtf8(answer.Body), "save_file");
    EXPECT_EQ(JsonTextValue(QString::fromUtf8(answer.Body), "org_file"), QStringLiteral("../../x"));
    EXPECT_FALSE(saveFile.contains(u'/'));
    EXPECT_EQ(Download(saveFile).Body, QByteArray("payload"));
    // The name "x" from the upload is no way to the file either, only the saved name is.
    // "demo_report.pdf" is served elsewhere in these tests but has no thumbnail, so asking for one
    // is the same as asking for an unknown name.
    for (const char* name : {"../../x", "x", "", "../chatfiles/files.json", "/etc/hostname", "files.json",
                             "thumb_demo_report.pdf"})
        EXPECT_EQ(Download(QString::fromUtf8(name)).Status, 404) << name;
}

TEST_F(TestChatFiles, DemoFilesAreServedUntilTheirEndDate)
{
    for (const char* name : {"demo_sunrise.png", "thumb_demo_sunrise.png", "demo_chart2.png",
                             "thumb_demo_chart3.png", "demo_report.pdf", "demo_clip.mp4"})
        EXPECT_EQ(Download(QString::fromUtf8(name)).Status, 200) << name;
    // Demo thumbnails keep to the same longest side of 200 as those made from uploads.
    EXPECT_EQ(QImage::fromData(Download(QStringLiteral("thumb_demo_sunrise.png")).Body).size(),
              QSize(200, 133));
    EXPECT_EQ(Download(QStringLiteral("demo_old.zip")).Status, 404);
}

// An empty user id is treated like an unknown one. With a known user, an empty file name makes the
// file invalid even though its bytes were sent.
TEST_F(TestChatFiles, UploadsNeedAKnownUserAndAFile)
{
    EXPECT_EQ(Upload("nobody", "a.txt", "x").Body, QByteArray(R"({"result":"invalid_user"})"));
    EXPECT_EQ(Upload("", "a.txt", "x").Body, QByteArray(R"({"result":"invalid_user"})"));
    EXPECT_EQ(Upload("u1", "", "x").Body, QByteArray(R"({"result":"invalid_file"})"));
}

// The two failures differ in kind: "fail" gives an answer whose result says so, while "error"
// gives HTTP status 500. An unknown mode is itself answered with a fail.
TEST_F(TestChatFiles, UploadSwitchFailsErrsOrAnswersAgain)
{
    EXPECT_EQ(SetMode("mode=bogus"), QByteArray(R"({"result":"fail"})"));
    EXPECT_EQ(SetMode("mode=fail"), QByteArray(R"({"result":"success"})"));
    EXPECT_EQ(Upload("u1", "a.txt", "x").Body, QByteArray(R"({"result":"fail"})"));
    EXPECT_EQ(SetMode("mode=error"), QByteArray(R"({"result":"success"})"));
    EXPECT_EQ(Upload("u1", "a.txt", "x").Status, 500);
    EXPECT_EQ(SetMode("mode=answer"), QByteArray(R"({"result":"success"})"));
    EXPECT_EQ(JsonTextValue(QString::fromUtf8(Upload("u1", "a.txt", "x").Body), "result"),
              QStringLiteral("success"));
}

// The longer side sets the scale: 100 by 900 becomes 200 high and 100 * 200 / 900 = 22.2 wide,
// kept as 22. A picture of 50 by 40 already fits and keeps its size.
TEST(ChatThumbnail, FitsTwoHundredWithoutEnlarging)
{
    const struct
    {
        QSize Picture;
        QSize Thumbnail;
    } cases[] = {
        {{800, 600}, {200, 150}}, {{100, 900}, {22, 200}}, {{50, 40}, {50, 40}}, {{200, 200}, {200, 200}}};
    for (const auto& item : cases) {
        QSize size;
        EXPECT_FALSE(
            ChatThumbnail(picture(item.Picture.width(), item.Picture.height(), "PNG"), size).isEmpty());
        EXPECT_EQ(size, item.Thumbnail);
    }
    QSize size;
    // Bytes that begin like a GIF but cannot be decoded give an empty thumbnail, so the result
    // tells a picture from other data.
    EXPECT_TRUE(ChatThumbnail("GIF89a broken", size).isEmpty());
}
