/*
 * Checks which picture stands for a chat room: the photo found for its key, the default picture of
 * its type, or a composition of its members. The photo lookup is passed in as a function that logs
 * what it was asked, so a test can compare the question as well as the resulting picture. The
 * first test goes through the room types in a table, the second lets a member list grow.
 */
#include "untChatRoomPicture.h"

#include "TestPictures.h"
#include "untListPictures.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An empty image counts as all white, so the size has to be checked separately.
bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return false;
        }
    }
    return true;
}

} // namespace

TEST(ChatRoomPicture, ThePhotoOfTheKeyElseTheRoomTypesPicture)
{
    QStringList asked;
    // The photo is not square, while the result must be 48 x 48.
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(200, 0, 0));
    const auto withPhoto = [&asked, &photo](const QString& key, const QString& roomId) {
        // Key and room are joined with a bar, so "u1|" means that the lookup was given no room.
        asked << key + u'|' + roomId;
        return photo;
    };
    const auto noPhoto = [&asked](const QString& key, const QString& roomId) {
        asked << key + u'|' + roomId;
        return QImage();
    };
    struct TCase
    {
        const char* Name;
        TRoomPictureRequest Request;
        bool Photo;
        QString Asked;
        int Default; // the profile picture when there is no photo
    };
    // An empty Asked means that the lookup must not be called at all. The stock room ignores the
    // partner u1 and takes its key from the room id: STC_005930 becomes #005930.
    const std::vector<TCase> cases{
        {"a partner's photo", {0, QStringLiteral("r-1"), QStringLiteral("u1")}, true, "u1|", -1},
        {"a partner without a photo", {0, QStringLiteral("r-1"), QStringLiteral("u1")}, false, "u1|", 2},
        {"a stock room asks for its stock",
         {8, QStringLiteral("STC_005930"), QStringLiteral("u1")},
         false,
         "#005930|",
         11},
        {"type 7 asks in its room",
         {7, QStringLiteral("r-7"), QStringLiteral("@p.jpg")},
         false,
         "@p.jpg|r-7",
         8},
        {"a channel", {2, QStringLiteral("c-1")}, false, "", 8},
        {"an open channel", {3, QStringLiteral("c-2")}, false, "", 8},
        {"a group-note room", {6, QStringLiteral("g-6")}, false, "", 14},
        {"a chatbot room", {9, QStringLiteral("b-1")}, false, "", 23},
        {"a group room outside the registry", {1, QStringLiteral("g-1")}, false, "", 2},
        {"no room yet", {-1, QString()}, false, "", 2},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        asked.clear();
        // The two lambdas have different types, so one is converted explicitly to give the
        // conditional a common type.
        const QImage picture =
            ChatRoomPicture(test.Request, test.Photo ? TRoomPhotoLookup(withPhoto) : noPhoto);
        EXPECT_EQ(asked, test.Asked.isEmpty() ? QStringList() : QStringList{test.Asked});
        if (test.Photo) {
            EXPECT_EQ(picture.size(), QSize(48, 48));
            EXPECT_EQ(picture.pixelColor(24, 24).red(), 200);
        } else {
            EXPECT_EQ(picture, GetProfileImage(test.Default));
        }
    }
}

TEST(ChatRoomPicture, GroupRoomsShowUpToFourMembers)
{
    QStringList members;
    for (int count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        // The list is kept between rounds and grows by one name each time, from one member to
        // five.
        members << QStringLiteral("member%1").arg(count);
        // Member names are separated by tabs.
        TRoomPictureRequest request{1, QStringLiteral("g-1"), QString(), true, members.join(u'\t')};
        const QImage picture = ChatRoomPicture(request, {});
        EXPECT_EQ(picture.size(), QSize(48, 48));
        // Five or more show the first four, not an empty square.
        EXPECT_FALSE(allWhite(picture));
        SaveTestPicture(picture, QStringLiteral("chat-header-members-%1").arg(count));
    }
    // Two members leave the top-left corner white.
    TRoomPictureRequest two{1, QStringLiteral("g-1"), QString(), true, QStringLiteral("a\tb")};
    EXPECT_EQ(ChatRoomPicture(two, {}).pixelColor(2, 2), QColor(Qt::white));
    TRoomPictureRequest none{1, QStringLiteral("g-1"), QString(), true, QString()};
    // Without any member there is nothing to compose, so the room gets the same default as a group
    // outside the registry.
    EXPECT_EQ(ChatRoomPicture(none, {}), GetProfileImage(2));
}
