/*
 * Turns banners over in a loop: a clock tick makes CheckNextAdvImage peek at the next
 * advertisement and get its picture from the cache or the server, and PictureReady then shows it
 * and starts the clock again. The list cursor moves when a banner is shown or a failed picture is
 * skipped, not when a picture is requested. Stop resets the cursor, the failure count and the
 * round together, and Restart begins with it.
 */
#include "untBannerRotation.h"

#include "VqHTTP.h"
#include "VqList.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untBannerPanel.h"
#include "untSharedRoutines.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <exception>

namespace {

constexpr int BannerPictureType = 16;

QByteArray codeParams(const QString& code)
{
    return TVqJson().Put("advrts_code", code).ToUtf8();
}

QColor bannerColor(const QString& htmlColor)
{
    // Red sits in the lowest byte: 0xED6F2F gives red 0x2F, green 0x6F and blue 0xED.
    const quint32 bgr = HtmlColorToColor(htmlColor);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

TQtBannerClock::TQtBannerClock()
{
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        // OnTick is set after construction, and calling an empty std::function would throw.
        if (OnTick)
            OnTick();
    });
}

void TQtBannerClock::Start(int intervalMs)
{
    FTimer.start(intervalMs);
}

void TQtBannerClock::Stop()
{
    FTimer.stop();
}

// The list and the panel are held by reference and must stay alive as long as the rotation uses
// them; the clock and the hooks are taken over.
TBannerRotation::TBannerRotation(const TVqStringList& ads, TBannerPanel& panel,
                                 std::unique_ptr<TBannerClock> clock, TBannerHooks hooks, QObject* parent)
    : QObject(parent), FAds(ads), FPanel(panel), FClock(std::move(clock)), FHooks(std::move(hooks)),
      HttpAdvImage(new TVqHTTP(this))
{
    FClock->OnTick = [this] { CheckNextAdvImage(); };
    connect(HttpAdvImage, &TVqHTTP::OnEnd, this, [this](bool success) { PictureReady(success); });
    connect(&FPanel, &TBannerPanel::BannerClicked, this, &TBannerRotation::BannerClicked);
    FPanel.installEventFilter(this);
}

bool TBannerRotation::eventFilter(QObject* watched, QEvent* event)
{
    // FRotating tells a panel that is merely out of sight from a stopped rotation, so the Show
    // event that Restart causes leaves the clock at rest until the first picture is ready.
    if (watched == &FPanel && event->type() == QEvent::Hide)
        FClock->Stop();
    else if (watched == &FPanel && event->type() == QEvent::Show && FRotating && !FClock->IsRunning())
        FClock->Start(FIntervalMs);
    return QObject::eventFilter(watched, event);
}

void TBannerRotation::RunClock()
{
    // Set even when the panel is out of sight, so that its next Show event starts the clock.
    FRotating = true;
    if (FPanel.isVisible() && !FPanel.window()->isMinimized())
        FClock->Start(FIntervalMs);
}

void TBannerRotation::Restart(int intervalMs)
{
    Stop();
    FIntervalMs = intervalMs > 0 ? intervalMs : DefaultIntervalMs;
    if (FAds.Count() == 0)
        return;
    FPanel.show();
    CheckNextAdvImage();
}

void TBannerRotation::Stop()
{
    // A PictureReady that CheckNextAdvImage has queued compares this number and does nothing once
    // it has changed.
    ++FRound;
    FRotating = false;
    FClock->Stop();
    HttpAdvImage->Stop();
    FAds.Reset();
    FShownSinceReset = false;
    FFailures = 0;
    FPanel.ClearBanner();
    FPanel.hide();
}

QString TBannerRotation::PictureNameOf(int index) const
{
    const TVqStringItem* ad = FAds.Item(index);
    return ad ? AdvertisementPictureName(ad->GetValues(u"image_url"), ad->GetValues(u"advrts_code"))
              : QString();
}

void TBannerRotation::CheckNextAdvImage()
{
    const TVqStringItem* ad = FAds.TryNext();
    if (!ad)
        return;
    const QString name = AdvertisementPictureName(ad->GetValues(u"image_url"), ad->GetValues(u"advrts_code"));
    const QString file = AdvertisementPictureFile(name);
    FPendingFile = file;
    HttpAdvImage->Stop();
    // A cached picture is reported through the event loop, so PictureReady and this method do not
    // nest deeper with each cached file that turns out to be broken.
    if (QFileInfo::exists(file)) {
        const quint64 round = FRound;
        QMetaObject::invokeMethod(
            this,
            [this, round] {
                if (round == FRound)
                    PictureReady(true);
            },
            Qt::QueuedConnection);
        return;
    }
    MakePrivateFolder(QFileInfo(file).absolutePath());
    HttpAdvImage->BufferClear();
    HttpAdvImage->SetURL(FHooks.DownloadAddress ? FHooks.DownloadAddress() : QString());
    HttpAdvImage->SetAutoHTTPEncode(true);
    HttpAdvImage->AddData(QStringLiteral("type"), QString::number(BannerPictureType));
    HttpAdvImage->AddData(QStringLiteral("savefile"), name);
    HttpAdvImage->AddData(QStringLiteral("serverfile"), name);
    HttpAdvImage->SetDownFileName(file);
    HttpAdvImage->RequestHTTPData();
}

void TBannerRotation::PictureReady(bool success)
{
    // A file that is no picture would only show an empty banner: it goes and is fetched again next time.
    if (success && QImage(FPendingFile).isNull()) {
        QFile::remove(FPendingFile);
        success = false;
    }
    if (!success) {
        // With three advertisements the first and second failure in a row move on to the next
        // entry and the third gives up; without the limit a list of broken pictures would be tried
        // endlessly.
        if (++FFailures >= FAds.Count())
            return;
        // The cursor has to step over the failed entry, or TryNext would offer the same one again.
        FAds.Next();
        CheckNextAdvImage();
        return;
    }
    FFailures = 0;
    if (!FShownSinceReset) {
        FShownSinceReset = true;
        ShowNextBanner();
        if (FAds.Count() > 1)
            RunClock();
        return;
    }
    if (FAds.Count() > 1) {
        // Starting the clock afresh gives the banner its full interval from the moment it appears,
        // however long its picture took.
        FClock->Stop();
        ShowNextBanner();
        RunClock();
    }
}

void TBannerRotation::ShowNextBanner()
{
    const TVqStringItem* ad = FAds.Next();
    if (!ad) {
        FPanel.ClearBanner();
        return;
    }
    const QString code = ad->GetValues(u"advrts_code");
    FPanel.ShowBanner(QImage(AdvertisementPictureFile(PictureNameOf(FAds.CurIndex()))),
                      bannerColor(ad->GetValues(u"bcrn_color")), FAds.CurIndex());
    // A banner that changes while the window is hidden or minimised is not reported as an
    // impression.
    const QWidget* window = FPanel.window();
    if (window->isVisible() && !window->isMinimized() && FHooks.SendCommand)
        FHooks.SendCommand(PTC_IMS_ADVERTISE_IMPRESSION, codeParams(code));
}

// Reporting and opening are best effort: the banner goes on either way.
void TBannerRotation::BannerClicked(int index)
{
    // The panel sends -1 when it has no banner, and Item gives null for that.
    const TVqStringItem* ad = FAds.Item(index);
    if (!ad)
        return;
    try {
        if (FHooks.SendCommand)
            FHooks.SendCommand(PTC_IMS_ADVERTISE_CLICK, codeParams(ad->GetValues(u"advrts_code")));
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("banner click report"), error);
    }
    OpenAdvertisementLink(ad->GetValues(u"link_url"));
}
