/*
 * Checks the picture a dragged user shows and the data the drag carries. The photo comes from a
 * static lookup that each case replaces with one recording the user IDs it is asked for; the
 * picture is then judged by single pixels and ink counts. The second test hands the object over to
 * a QDrag and reads everything back from there.
 */
#include "untUserDragObject.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QWidget>

namespace {

struct PhotoLookupReset
{
    // A destructor also runs when an ASSERT leaves the test early, so the static lookup does not
    // stay behind with its references to local variables.
    ~PhotoLookupReset() { TUserDragObject::SetPhotoLookup({}); }
};

std::unique_ptr<TUserDragObject> makeObject(QWidget& control, const QString& names)
{
    auto object =
        std::make_unique<TUserDragObject>(control, QStringLiteral("ignored"), QStringLiteral("kim01"));
    // These names replace the "ignored" text given to the constructor, as the DisplayText check
    // shows.
    object->SetUserIDNames(names);
    object->SetTag(12);
    return object;
}

} // namespace

TEST(UserDragObject, DrawsThePhotoOrTheDefaultPictureAndTheName)
{
    PhotoLookupReset reset;
    QWidget control;
    // Blue bands at the sides show whether the photo was cropped to its centre square.
    QImage wide(80, 40, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // Columns 20 to 59 turn red, exactly the centre 40 by 40 square, and leave a blue band of 20
    // columns on each side.
    for (int y = 0; y < 40; ++y) {
        for (int x = 20; x < 60; ++x)
            wide.setPixel(x, y, qRgb(255, 0, 0));
    }
    const struct
    {
        const char* Name;
        QImage Photo;
        QString Names;
    } cases[] = {
        {"no_photo", QImage(), QStringLiteral("김철수")},
        {"photo", wide, QStringLiteral("아주 긴 이름을 가진 사용자 Very Long Display Name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList asked;
        TUserDragObject::SetPhotoLookup([&asked, photo = c.Photo](const QString& userId) {
            asked << userId;
            return photo;
        });
        auto object = makeObject(control, c.Names);
        const QImage picture = object->GetDragImages().toImage();
        SaveTestPicture(picture, QStringLiteral("UserDragObject_") + c.Name);

        EXPECT_EQ(asked, QStringList{"kim01"});
        EXPECT_EQ(object->DisplayText(), c.Names);
        ASSERT_EQ(picture.size(), QSize(150, 54));
        EXPECT_EQ(picture.pixel(0, 0), qRgb(0xC8, 0xC8, 0xC8));
        EXPECT_EQ(picture.pixel(149, 53), qRgb(0xC8, 0xC8, 0xC8));
        EXPECT_EQ(picture.pixel(3, 27), qRgb(255, 255, 255));
        const QRect photoArea(5, 5, 36, 36);
        // Round: the corners of the photo area stay white.
        EXPECT_EQ(picture.pixel(photoArea.topLeft()), qRgb(255, 255, 255));
        // Counts pixels with more blue than red. One hit in the photo case would mean that a side
        // band was drawn, so the photo was squeezed or cropped off centre.
        int bluish = 0;
        for (int y = photoArea.top(); y <= photoArea.bottom(); ++y) {
            for (int x = photoArea.left(); x <= photoArea.right(); ++x)
                bluish += qBlue(picture.pixel(x, y)) > qRed(picture.pixel(x, y));
        }
        if (c.Photo.isNull()) {
            EXPECT_NE(picture.pixel(photoArea.center()), qRgb(255, 0, 0));
        } else {
            EXPECT_EQ(picture.pixel(photoArea.center()), qRgb(255, 0, 0));
            EXPECT_EQ(bluish, 0);
        }
        EXPECT_GT(CountInkPixels(picture, photoArea.adjusted(4, 4, -4, -4)), 200);
        EXPECT_GT(CountInkPixels(picture, QRect(51, 4, 98, 46)), 30);
        // The gap between photo and name, columns 41 to 49, must stay blank even with the long
        // name.
        EXPECT_EQ(CountInkPixels(picture, QRect(41, 2, 9, 50)), 0);
        // Made once per object.
        EXPECT_EQ(object->GetDragImages().cacheKey(), object->GetDragImages().cacheKey());
        EXPECT_EQ(asked.size(), 1);
    }
}

TEST(UserDragObject, TravelsAsTheDragsMimeData)
{
    QWidget control;
    auto object = makeObject(control, QStringLiteral("이영희"));
    object->SetGid(QStringLiteral("g7"));
    // Taken before the move empties the unique_ptr. It stays valid because the drag owns its mime
    // data and control, as parent, owns the drag.
    const TUserDragObject* carried = object.get();
    QDrag* drag = TUserDragObject::CreateDrag(std::move(object));

    EXPECT_EQ(drag->parent(), &control);
    EXPECT_EQ(qobject_cast<const TUserDragObject*>(drag->mimeData()), carried);
    EXPECT_TRUE(drag->mimeData()->hasFormat(TUserDragObject::MimeType));
    EXPECT_EQ(drag->mimeData()->data(TUserDragObject::MimeType), QByteArray("kim01"));
    EXPECT_EQ(drag->pixmap().size(), QSize(150, 54));
    // Centred across the 150 pixels, but below the middle of the 54 rows.
    EXPECT_EQ(drag->hotSpot(), QPoint(75, 37));
    EXPECT_EQ(carried->Gid(), QStringLiteral("g7"));
}
