/*
 * Checks the banner rotation: the list that picks the next ad, the names and files of the
 * pictures, the links, and the rotation itself. The fixture joins a real TBannerRotation and
 * TBannerPanel to a clock the test ticks by hand and to hooks that record the commands sent. A
 * restart or a tick leads to a picture being fetched from the test server or taken from the kept
 * files, and the panel's index changes once it can be shown. The tests therefore wait for the
 * index before they go on. Whether the window is visible matters as well, because it decides if
 * the clock runs and if impressions are counted.
 */
#include "untBannerRotation.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "TrustedServerSuite.h"
#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untAdvertisementList.h"
#include "untBannerPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Ticks only when the test says so.
class FakeBannerClock : public TBannerClock
{
public:
    void Start(int intervalMs) override
    {
        Running = true;
        IntervalMs = intervalMs;
    }
    void Stop() override { Running = false; }
    bool IsRunning() const override { return Running; }
    // Fires whether or not the clock is running, so a test can also send a tick to a stopped
    // clock.
    void Tick() { OnTick(); }

    bool Running = false;
    int IntervalMs = 0;
};

// An empty ImageUrl makes the rotation derive the picture's name from Code.
struct TestAd
{
    const char* Code;
    const char* ImageUrl;
};

// Replaces the content of the list in place, because the rotation and TAdvrtsList are given the
// list itself and not a copy. The code doubles as the item's key, so a test can later change a
// value by that code.
void fillAds(TVqStringList& ads, const std::vector<TestAd>& entries)
{
    ads.Clear();
    for (const TestAd& entry : entries) {
        TVqStringItem& item = ads.Add(QString::fromUtf8(entry.Code));
        item.SetValues(QStringLiteral("advrts_code"), QString::fromUtf8(entry.Code));
        item.SetValues(QStringLiteral("image_url"), QString::fromUtf8(entry.ImageUrl));
        item.SetValues(QStringLiteral("bcrn_color"), QStringLiteral("#FFDEA0"));
        item.SetValues(QStringLiteral("link_url"), QStringLiteral("https://www.qirra.example/event"));
    }
}

class BannerRotation : public TrustedServerSuite<testing::Test>
{
protected:
    BannerRotation()
    {
        Panel.resize(320, TBannerPanel::BannerHeight);
        auto clock = std::make_unique<FakeBannerClock>();
        // The rotation takes ownership of the clock below; this pointer is for ticking and
        // checking it and is valid as long as Rotation lives.
        Clock = clock.get();
        TBannerHooks hooks;
        hooks.SendCommand = [this](qint32 ptc, const QByteArray& params) { Sent.append({ptc, params}); };
        // Reads the member when it is called, so a changed address would be picked up without
        // building a new rotation.
        hooks.DownloadAddress = [this] { return DownloadAddress; };
        Rotation = std::make_unique<TBannerRotation>(Ads, Panel, std::move(clock), std::move(hooks));
    }

    // Shows the next banner on the clock and waits for it.
    void TickTo(int index)
    {
        // The tick just starts the change; the index follows when the picture is there. A failed
        // ASSERT in this helper leaves the helper but not the test that called it.
        Clock->Tick();
        ASSERT_TRUE(WaitUntil([this, index] { return Panel.BannerIndex() == index; }));
    }

    // Gives the whole JSON bodies of the impression commands in the order sent, leaving out
    // clicks.
    QStringList ImpressionCodes() const
    {
        QStringList codes;
        for (const auto& [ptc, params] : Sent) {
            if (ptc == PTC_IMS_ADVERTISE_IMPRESSION)
                codes.append(QString::fromUtf8(params));
        }
        return codes;
    }

    DataRootGuard Root;
    QString DownloadAddress =
        QStringLiteral("https://127.0.0.1:%1/file/api/down_proc.jsp").arg(Server->HttpPort());
    TVqStringList Ads;
    // The main window the banner sits in.
    QWidget Window;
    // Owned by Window as its Qt parent, so it must not be deleted here, and Window has to be
    // declared before it.
    TBannerPanel& Panel = *new TBannerPanel(&Window);
    FakeBannerClock* Clock = nullptr;
    QList<std::pair<qint32, QByteArray>> Sent;
    // Declared last so that it is destroyed first, while the list, the panel and the recorded
    // commands it works with still exist.
    std::unique_ptr<TBannerRotation> Rotation;
};

} // namespace

TEST(AdvrtsList, WalksRoundAndPeeksWithoutMoving)
{
    TVqStringList ads;
    TAdvrtsList list(ads);
    // An empty list gives null from both calls and leaves the index at -1.
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.CurIndex(), -1);
    EXPECT_EQ(list.TryNext(), nullptr);

    // The list object was made before this, so it has to see ads added later. Four steps over
    // three ads come round to "a" again.
    fillAds(ads, {{"a", ""}, {"b", ""}, {"c", ""}});
    QStringList walked;
    for (int i = 0; i < 4; ++i)
        walked.append(list.Next()->Key());
    EXPECT_EQ(walked, QStringList({"a", "b", "c", "a"}));
    list.Reset();
    // After the reset the next ad is "a", and peeking at it leaves the index at -1.
    EXPECT_EQ(list.TryNext()->Key(), u"a");
    EXPECT_EQ(list.CurIndex(), -1);
}

TEST(AdvertisementPictures, NamesComeFromTheServerButFilesAreHashed)
{
    EXPECT_EQ(AdvertisementPictureName(QString(), QStringLiteral("ad7")), u"ad7.png");
    EXPECT_EQ(AdvertisementPictureName(QStringLiteral("x.png"), QStringLiteral("ad7")), u"x.png");
    DataRootGuard root;
    // A server name with path parts still ends up directly in temp/advrts, since the file name on
    // disk does not carry the server's text.
    const QString file = AdvertisementPictureFile(QStringLiteral("../../etc/passwd"));
    EXPECT_EQ(QFileInfo(file).absolutePath(),
              QDir(root.Path()).absoluteFilePath(QStringLiteral("temp/advrts")));
    EXPECT_FALSE(QFileInfo(file).fileName().contains(u"passwd"));
}

TEST(AdvertisementLinks, OnlyWebAddressesOpen)
{
    // Includes an address without a scheme and an empty one. Each must be refused before a browser
    // or another program is started.
    for (const char* refused : {"file:///etc/passwd", "mailto:a@b.example", "javascript:alert(1)",
                                "www.qirra.example", "", "smb://host/share"})
        EXPECT_FALSE(OpenAdvertisementLink(QString::fromUtf8(refused))) << refused;
}

TEST_F(BannerRotation, ThreeAdvertisementsTakeTurnsOnTheClock)
{
    // Shown before the restart, since a hidden window keeps the clock at rest and counts no
    // impressions.
    Window.show();
    fillAds(Ads, {{"ad-stock", "banner_stock.png"}, {"ad-coin", ""}, {"ad-news", "banner_news.png"}});
    Rotation->Restart(4000);
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 0; }));
    EXPECT_TRUE(Panel.isVisible());
    EXPECT_TRUE(Clock->Running);
    EXPECT_EQ(Clock->IntervalMs, 4000);
    EXPECT_EQ(Panel.BannerImage()->height(), TBannerPanel::BannerHeight);
    SaveTestPicture(Panel, QStringLiteral("banner-rotation"));
    TickTo(1);
    TickTo(2);
    TickTo(0);
    EXPECT_TRUE(Clock->Running);
    // Without "image_url" the picture is the code's name.
    EXPECT_TRUE(QFileInfo::exists(AdvertisementPictureFile(QStringLiteral("ad-coin.png"))));
    // Four banners were shown, the first one twice, and each showing counts: the list has four
    // entries for three ads.
    EXPECT_EQ(ImpressionCodes(),
              QStringList({R"({"advrts_code":"ad-stock"})", R"({"advrts_code":"ad-coin"})",
                           R"({"advrts_code":"ad-news"})", R"({"advrts_code":"ad-stock"})"}));
}

// Out of sight (the window hidden or minimised) the banners rest; in sight again they go on.
TEST_F(BannerRotation, TheClockRestsWhileTheWindowIsHidden)
{
    fillAds(Ads, {{"ad-stock", "banner_stock.png"}, {"ad-coin", ""}});
    Rotation->Restart(3000);
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 0; }));
    // The first banner loads even in a hidden window, but the clock waits until the window is
    // shown.
    EXPECT_FALSE(Clock->Running) << "never shown yet";
    Window.show();
    // Showing and hiding take effect within the call, so these checks need no wait. Minimising
    // goes through the window system and is waited for below.
    EXPECT_TRUE(Clock->Running);
    EXPECT_EQ(Clock->IntervalMs, 3000);
    TickTo(1);
    EXPECT_TRUE(Clock->Running);
    Window.hide();
    EXPECT_FALSE(Clock->Running);
    Window.show();
    EXPECT_TRUE(Clock->Running);
    Window.showMinimized();
    EXPECT_TRUE(WaitUntil([this] { return !Clock->Running; })) << "minimised";
    Window.showNormal();
    EXPECT_TRUE(WaitUntil([this] { return Clock->Running; }));
    TickTo(0);
    Rotation->Stop();
    // Hiding and showing restarts a resting clock, but not one that Stop has ended.
    Window.hide();
    Window.show();
    EXPECT_FALSE(Clock->Running) << "a stopped rotation stays stopped";
}

TEST_F(BannerRotation, OneAdvertisementShowsOnceAndStays)
{
    fillAds(Ads, {{"ad-stock", "banner_stock.png"}});
    Rotation->Restart(0);
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 0; }));
    EXPECT_FALSE(Clock->Running);
    // Ticks by hand although the clock is not running; with a single ad the banner must stay the
    // same.
    Clock->Tick();
    // That nothing happens cannot be waited for as a condition, so the events run for a fixed time
    // before the checks.
    RunEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Panel.BannerIndex(), 0);
    // A hidden main window counts no impression.
    EXPECT_TRUE(ImpressionCodes().isEmpty());
}

TEST_F(BannerRotation, AKeptPictureShowsWithoutADownload)
{
    // The server has no picture of this name: only the kept file can show it.
    const QString file = AdvertisementPictureFile(QStringLiteral("only_here.png"));
    // QFile::copy does not make missing folders, so the folder has to exist first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(QFile::copy(ShippedDataPath(QStringLiteral("testserver/www/banner/banner_news.png")), file));
    fillAds(Ads, {{"ad-local", "only_here.png"}});
    Rotation->Restart(3000);
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 0; }));
}

TEST_F(BannerRotation, PicturesThatCannotBeHadAreSkippedAndDoNotLoop)
{
    fillAds(Ads,
            {{"ad-gone", "missing.png"}, {"ad-bad", "not_a_picture.png"}, {"ad-stock", "banner_stock.png"}});
    Rotation->Restart(3000);
    // Reached without a tick: one picture is missing and one arrives but cannot be read, and the
    // rotation moves past both by itself.
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 2; }));
    // An unreadable download must not stay among the kept files, where it would be taken for a
    // picture next time.
    EXPECT_FALSE(QFileInfo::exists(AdvertisementPictureFile(QStringLiteral("not_a_picture.png"))));

    // With no usable picture the search has to end after the list instead of going round for good;
    // the index then stays at -1.
    fillAds(Ads, {{"ad-gone", "missing.png"}, {"ad-bad", "not_a_picture.png"}});
    Rotation->Restart(3000);
    RunEventsFor(std::chrono::milliseconds(500));
    EXPECT_EQ(Panel.BannerIndex(), -1);
    EXPECT_FALSE(Clock->Running);
}

TEST_F(BannerRotation, ClickReportsAndStopHidesThePanel)
{
    fillAds(Ads, {{"ad-stock", "banner_stock.png"}, {"ad-coin", ""}});
    // No web page may open from a test: the link is no web address.
    Ads.SetValues(QStringLiteral("ad-stock"), QStringLiteral("link_url"),
                  QStringLiteral("file:///etc/passwd"));
    Rotation->Restart(3000);
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 0; }));
    // Stands in for a mouse click on the banner; the rotation reports the click and then refuses
    // the link.
    Q_EMIT Panel.BannerClicked(Panel.BannerIndex());
    ASSERT_FALSE(Sent.isEmpty());
    EXPECT_EQ(Sent.last().first, PTC_IMS_ADVERTISE_CLICK);
    EXPECT_EQ(Sent.last().second, QByteArray(R"({"advrts_code":"ad-stock"})"));

    Rotation->Stop();
    // The window itself is not shown in this test, so isVisible() would be false in either case.
    // isVisibleTo() asks whether the panel would show along with its window.
    EXPECT_FALSE(Panel.isVisibleTo(&Window));
    EXPECT_FALSE(Clock->Running);
    EXPECT_EQ(Panel.BannerIndex(), -1);
}

// A name that is cut short at "&" or " " would not be found on the server.
TEST_F(BannerRotation, PictureNamesGoOutEncoded)
{
    fillAds(Ads, {{"ad-sale", "sale & event.png"}});
    Rotation->Restart(3000);
    ASSERT_TRUE(WaitUntil([this] { return Panel.BannerIndex() == 0; }));
    // The kept file goes by the name as the server gave it, not by the encoded form used in the
    // request.
    EXPECT_TRUE(QFileInfo::exists(AdvertisementPictureFile(QStringLiteral("sale & event.png"))));
}
