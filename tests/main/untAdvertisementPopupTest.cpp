/*
 * Checks how the advertisement popup gets its size, when it appears and when an ad is recorded as
 * seen. The size cases call a plain function with a table, while the fixture cases run the real
 * popup against a test server on this machine. The popup downloads its picture in the background,
 * so the tests wait in the event loop between showing, closing and checking. The popup, the
 * addresses and the properties are global, so the fixture sets them up before a test and cleans
 * them up after it.
 */
#include "untAdvertisementPopup.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "TrustedServerSuite.h"
#include "VqButton.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untProperties.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

struct PopupSizeCase
{
    QSize Picture;
    bool HasLink;
    QSize Client;
};

class AdvertisementPopupSize : public testing::TestWithParam<PopupSizeCase>
{
};

class AdvertisementPopup : public TrustedServerSuite<testing::Test>
{
protected:
    AdvertisementPopup() : FOldAddresses(AddressConfig())
    {
        // Drops an ad code kept by an earlier test, which would make the popup treat that ad as
        // seen.
        Properties() = TProperties();
        Properties().SetUserID(QStringLiteral("adfan01"));
        AddressConfig().FileUrl = QStringLiteral("https://127.0.0.1:%1/file/api").arg(Server->HttpPort());
    }
    ~AdvertisementPopup() override
    {
        // Runs before the members go, so the popup ends while Owner still exists. After a test
        // that closed it this deletes a null pointer, which does nothing. The leading :: picks the
        // global function, since the plain name means this class here.
        delete ::AdvertisementPopup();
        AddressConfig() = FOldAddresses;
        Properties() = TProperties();
    }

    // An ad without a link is made by an empty linkUrl; the link's caption is filled in either
    // way.
    static TStringListEx Ad(const QString& code, const QString& image, const QString& linkUrl,
                            const QString& linkType = QStringLiteral("0"))
    {
        TStringListEx ad;
        ad.SetValues(QStringLiteral("advrts_code"), code);
        ad.SetValues(QStringLiteral("image_url"), image);
        ad.SetValues(QStringLiteral("link_ty"), linkType);
        ad.SetValues(QStringLiteral("link_url"), linkUrl);
        ad.SetValues(QStringLiteral("link_nm"), QStringLiteral("채널로 이동"));
        return ad;
    }

    // The popup of the ad, once its picture has arrived.
    TfmAdvrtsPopup* ShownPopup(const TStringListEx& ad)
    {
        ShowAdvertisementPopup(ad, &Owner);
        TfmAdvrtsPopup* popup = ::AdvertisementPopup();
        // Null means that no popup was made or that it did not become visible within the wait, so
        // a caller must stop on it before using the pointer.
        if (!popup || !WaitUntil([popup] { return popup->isVisible(); }))
            return nullptr;
        return popup;
    }

    DataRootGuard Root;
    QWidget Owner;

private:
    TAddressConfig FOldAddresses;
};

} // namespace

TEST_P(AdvertisementPopupSize, FitsThePictureAndTheLink)
{
    const PopupSizeCase& sizeCase = GetParam();
    EXPECT_EQ(AdvertisementPopupClientSize(sizeCase.Picture, sizeCase.HasLink), sizeCase.Client);
}

// A picture wider than 320 is scaled down to that width and a link adds 48 below it: 640 x 960
// becomes 320 x 480, or 528 high with the link. 321 x 100 gives 99.7, cut to 99. A picture of 320
// or less keeps its size.
INSTANTIATE_TEST_SUITE_P(Pictures, AdvertisementPopupSize,
                         testing::Values(PopupSizeCase{{640, 960}, true, {320, 528}},
                                         PopupSizeCase{{640, 960}, false, {320, 480}},
                                         PopupSizeCase{{321, 100}, false, {320, 99}},
                                         PopupSizeCase{{320, 100}, true, {320, 148}},
                                         PopupSizeCase{{200, 100}, false, {200, 100}}));

TEST_F(AdvertisementPopup, ShowsThePictureWithItsLinkAndNotAgainOnceSeen)
{
    // Not a web address: the link closes the popup and opens nothing.
    TfmAdvrtsPopup* popup = ShownPopup(Ad(QStringLiteral("pop-1"), QStringLiteral("popup_event.png"),
                                          QStringLiteral("javascript:alert(1)")));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ClientArea()->size(), QSize(320, 528));
    EXPECT_TRUE(popup->LinkButton()->isVisible());
    EXPECT_EQ(popup->LinkButton()->Caption(), u"채널로 이동");
    EXPECT_EQ(popup->PictureImage()->pixmap().size(), QSize(320, 480));
    SaveTestPicture(*popup, QStringLiteral("advertisement-popup"));
    // The picture was only passed through the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(Root.Path() + QStringLiteral("/temp/advrts.png")));

    // The popup is deleted after it closes; a QPointer turns null then, where a plain pointer
    // would dangle.
    const QPointer<TfmAdvrtsPopup> watched = popup;
    popup->Link();
    ASSERT_TRUE(WaitUntil([&watched] { return watched.isNull(); }));
    EXPECT_EQ(Properties().Read(Settings::AdvrtsPopupId), u"pop-1");
    // The same code as the one just stored, so no popup object is made and the check needs no
    // wait.
    ShowAdvertisementPopup(Ad(QStringLiteral("pop-1"), QStringLiteral("popup_event.png"), QString()), &Owner);
    EXPECT_EQ(::AdvertisementPopup(), nullptr);
}

TEST_F(AdvertisementPopup, WithoutALinkThePictureAloneSetsTheSize)
{
    TfmAdvrtsPopup* popup =
        ShownPopup(Ad(QStringLiteral("pop-2"), QStringLiteral("banner_stock.png"), QString()));
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->LinkButton()->isVisible());
    EXPECT_EQ(popup->ClientArea()->size(), QSize(300, 60));
    // Closing without following a link counts as seen too.
    popup->close();
    ASSERT_TRUE(WaitUntil([] { return ::AdvertisementPopup() == nullptr; }));
    EXPECT_EQ(Properties().Read(Settings::AdvrtsPopupId), u"pop-2");
}

TEST_F(AdvertisementPopup, APictureThatCannotBeHadIsNotCountedAsSeen)
{
    for (const char* image : {"missing.png", "not_a_picture.png"}) {
        ShowAdvertisementPopup(Ad(QStringLiteral("pop-3"), QString::fromUtf8(image), QString()), &Owner);
        // The popup object exists, still hidden, while its picture is fetched, and goes away by
        // itself when that fails. The second pass uses the same code, so it gets this far only if
        // the first one stored nothing.
        ASSERT_NE(::AdvertisementPopup(), nullptr);
        ASSERT_TRUE(WaitUntil([] { return ::AdvertisementPopup() == nullptr; })) << image;
        EXPECT_TRUE(Properties().Read(Settings::AdvrtsPopupId).isEmpty()) << image;
    }
}
