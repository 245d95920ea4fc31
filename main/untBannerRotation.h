#pragma once

#include "untAdvertisementList.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class TBannerPanel;
class TVqHTTP;
class TVqStringList;

// The clock that moves the banner on (TimerAdvNext); tests tick it by hand.
class TBannerClock
{
public:
    virtual ~TBannerClock() = default;
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Called on every tick.
    std::function<void()> OnTick;
};

class TQtBannerClock : public TBannerClock
{
public:
    TQtBannerClock();
    void Start(int intervalMs) override;
    void Stop() override;
    bool IsRunning() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};

// What the rotation needs of the program.
struct TBannerHooks
{
    // An advertisement request (group 0x130000) with its JSON params.
    std::function<void(qint32 ptc, const QByteArray& params)> SendCommand;
    // The file server's download address.
    std::function<QString()> DownloadAddress;
};

// The banner rotation: fetches each advertisement's picture ahead into the
// picture cache, shows one banner after another on the clock and reports
// impressions and clicks.
class TBannerRotation : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIntervalMs = 3000;

    TBannerRotation(const TVqStringList& ads, TBannerPanel& panel, std::unique_ptr<TBannerClock> clock,
                    TBannerHooks hooks, QObject* parent = nullptr);

    // The list was filled anew: the panel shows when it holds advertisements
    // and the rotation starts from the first one.
    void Restart(int intervalMs);
    // Sign-out: the clock and any download stop and the panel hides.
    void Stop();
    // Prepares the picture of the advertisement after the one shown.
    void CheckNextAdvImage();
    const TAdvrtsList& List() const { return FAds; }

protected:
    // The clock rests while the panel is out of sight (its window hidden or minimised).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunClock();
    void PictureReady(bool success);
    void ShowNextBanner();
    void BannerClicked(int index);
    QString PictureNameOf(int index) const;

    TAdvrtsList FAds;
    TBannerPanel& FPanel;
    std::unique_ptr<TBannerClock> FClock;
    TBannerHooks FHooks;
    TVqHTTP* HttpAdvImage;
    // The cache file of the picture being prepared.
    QString FPendingFile;
    int FIntervalMs = DefaultIntervalMs;
    bool FShownSinceReset = false;
    // More than one banner takes turns: the clock runs whenever the panel is in sight.
    bool FRotating = false;
    // Pictures that failed one after another; a whole round of them ends the
    // retries until the clock or a new list tries again.
    int FFailures = 0;
    // Bumped by Restart and Stop: a picture answer of an older round is dropped.
    quint64 FRound = 0;
};
