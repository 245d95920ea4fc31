/*
 * Drives toasts through their whole life on simulated time: shown, waiting, fading, replaced,
 * closed, with their completion callbacks counted. The fixture installs a timer factory whose
 * timers register with TManualClock, and Advance then runs their callbacks synchronously, so no
 * test really waits. The current toast and the factory are static state, which TearDown clears.
 * The later tests check placement arithmetic and the drawn text by comparing pixels with a plain
 * background.
 */
#include "untToast.h"
#include "VqTransparentForm.h"
#include "untZOLForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Timers on a clock that only moves when the test says so.
class TManualClock
{
public:
    class TTimer : public TToastTimer
    {
    public:
        // The clock holds plain pointers, so each timer enters itself here and leaves in its
        // destructor. The clock must outlive its timers.
        explicit TTimer(TManualClock& clock) : FClock(clock) { FClock.FTimers.push_back(this); }
        ~TTimer() override { std::erase(FClock.FTimers, this); }
        void Start(int interval) override
        {
            // Starting a running timer overwrites its due time, so the wait begins again from the
            // current time.
            Interval = interval;
            Due = FClock.FNow + interval;
            Active = true;
        }
        void Stop() override { Active = false; }
        bool IsActive() const override { return Active; }

        int Interval = 0;
        qint64 Due = 0;
        bool Active = false;

    private:
        TManualClock& FClock;
    };

    // The returned factory captures this clock by pointer and must not be called after the clock
    // is gone.
    TToastTimerFactory Factory()
    {
        return [this] { return std::make_unique<TTimer>(*this); };
    }

    // Fires every timer that falls due, in time order, as often as it falls due.
    void Advance(int milliseconds)
    {
        // The end is fixed before any callback runs, so timers started by a callback also fire
        // within this call if they fall due by then. A 10 ms timer started at 1000 fires 25 times
        // up to 1250.
        const qint64 end = FNow + milliseconds;
        while (TTimer* next = NextDue(end)) {
            FNow = next->Due;
            // The next due time is set before the callback, because the callback may stop, restart
            // or destroy the timer. Adding the interval afterwards would spoil a restart or touch
            // freed memory.
            next->Due += next->Interval;
            if (next->OnTimer)
                next->OnTimer();
        }
        // Time reaches the end even when no timer was due, so later starts count from there.
        FNow = end;
    }

private:
    TTimer* NextDue(qint64 end) const
    {
        TTimer* next = nullptr;
        for (TTimer* timer : FTimers) {
            // An interval of 0 is left out because its due time would never move on and Advance
            // would loop forever. With equal due times the strict comparison keeps the timer
            // registered first.
            if (timer->Active && timer->Interval > 0 && timer->Due <= end &&
                (!next || timer->Due < next->Due))
                next = timer;
        }
        return next;
    }

    qint64 FNow = 0;
    std::vector<TTimer*> FTimers;
};

class ToastTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Toast::SetTimerFactory(Clock.Factory());
        OwnerA.setGeometry(100, 100, 400, 300);
        OwnerB.setGeometry(600, 100, 200, 200);
    }
    void TearDown() override
    {
        Toast::CloseToast();
        // Toasts waiting for deferred deletion go now, while Clock still exists for their timers
        // to unregister from. The factory is dropped afterwards, since it points into this
        // fixture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Toast::SetTimerFactory({});
    }
    Toast::TCompletion Counting(int& count)
    {
        return [&count] { ++count; };
    }
    static void Deactivate(Toast& toast)
    {
        // Sent straight to the toast, so the result does not depend on which window the platform
        // really activates.
        QEvent event(QEvent::WindowDeactivate);
        QApplication::sendEvent(&toast, &event);
    }

    TManualClock Clock;
    QWidget OwnerA;
    QWidget OwnerB;
};

TEST_F(ToastTest, ARepeatForTheSameOwnerKeepsOneToastAndRestartsTheWait)
{
    int completions = 0;
    Toast* first = Toast::MakeText(QStringLiteral("저장되었습니다."), &OwnerA, Counting(completions), 1000);
    // 600 of the 1000 ms pass before the repeat. Had the wait not restarted, the fade would begin
    // 400 ms later, but the toast is still steady after 999.
    Clock.Advance(600);
    Toast* second =
        Toast::MakeText(QStringLiteral("다시 저장되었습니다."), &OwnerA, Counting(completions), 1000);
    EXPECT_EQ(second, first);
    Clock.Advance(999);
    EXPECT_FALSE(second->IsFadingOut());
    Clock.Advance(1);
    EXPECT_TRUE(second->IsFadingOut());
    EXPECT_EQ(Toast::Current(), second);
    // A fresh toast has alpha 255, and 250 ms of fading brings it down to 5. The next 10 ms finish
    // it, and the completion waits for that end, not for the start of the fade.
    Clock.Advance(250);
    EXPECT_EQ(second->TransparentForm().LayeredAlphaValue(), 5);
    EXPECT_EQ(completions, 0);
    Clock.Advance(10);
    EXPECT_EQ(Toast::Current(), nullptr);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(completions, 1) << "only the last completion is kept, and it runs once";
}

TEST_F(ToastTest, AToastForAnotherOwnerReplacesTheFirstAtOnceWithoutItsCompletion)
{
    int completions = 0;
    Toast* first = Toast::MakeText(QStringLiteral("A"), &OwnerA, Counting(completions), 1000);
    Toast* second = Toast::MakeText(QStringLiteral("B"), &OwnerB, 1000);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(Toast::Current(), second);
    // Far beyond both delays, so a leftover timer of the first toast would have shown itself in
    // the count.
    Clock.Advance(5000);
    EXPECT_EQ(completions, 0);
}

TEST_F(ToastTest, AFadingToastIsReplacedEvenForTheSameOwner)
{
    Toast* first = Toast::MakeText(QStringLiteral("A"), &OwnerA, 1000);
    // The 1000 ms delay plus 100 ms of fading, which leaves the toast partly faded but still
    // current.
    Clock.Advance(1100);
    ASSERT_TRUE(first->IsFadingOut());
    Toast* second = Toast::MakeText(QStringLiteral("A"), &OwnerA, 1000);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->IsFadingOut());
    EXPECT_EQ(second->TransparentForm().LayeredAlphaValue(), 255);
}

TEST_F(ToastTest, WithoutDelayTheToastStaysUntilItLosesTheActivation)
{
    int completions = 0;
    Toast* toast = Toast::MakeText(QStringLiteral("A"), &OwnerA, Counting(completions), 0);
    // Ten simulated minutes: a delay of 0 means no time limit, not an immediate close.
    Clock.Advance(600000);
    EXPECT_EQ(Toast::Current(), toast);
    Deactivate(*toast);
    EXPECT_EQ(Toast::Current(), nullptr);
    EXPECT_EQ(completions, 1);

    Toast* dialog = Toast::MakeDialog(QStringLiteral("확인 중입니다."));
    Clock.Advance(600000);
    EXPECT_EQ(Toast::Current(), dialog);
    EXPECT_EQ(dialog->ToastOwner(), nullptr);
}

TEST_F(ToastTest, EveryEndingRunsTheCompletionExactlyOnce)
{
    enum class TEnd
    {
        Fade,
        NoFade,
        Deactivation
    };
    for (const TEnd end : {TEnd::Fade, TEnd::NoFade, TEnd::Deactivation}) {
        int completions = 0;
        Toast* toast =
            Toast::MakeText(QStringLiteral("A"), &OwnerA, end != TEnd::NoFade, Counting(completions), 1000);
        if (end == TEnd::Deactivation)
            Deactivate(*toast);
        Clock.Advance(1000);
        if (end == TEnd::NoFade) {
            EXPECT_EQ(Toast::Current(), nullptr) << "closed when the delay ends";
        }
        // Long enough for the fade, which takes about 260 ms after the delay.
        Clock.Advance(1000);
        // The toast has already ended here. Deactivating and closing it again must not run the
        // completion a second time. The pointer is still used, so the deferred deletes are
        // delivered after this.
        Deactivate(*toast);
        Toast::CloseToast();
        EXPECT_EQ(completions, 1) << int(end);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ToastTest, LosingTheActivationWhileFadingLetsTheFadeFinish)
{
    Toast* toast = Toast::MakeText(QStringLiteral("A"), &OwnerA, 1000);
    // 50 ms into the fade. The 300 ms further on cover what is left of it.
    Clock.Advance(1050);
    Deactivate(*toast);
    EXPECT_EQ(Toast::Current(), toast);
    Clock.Advance(300);
    EXPECT_EQ(Toast::Current(), nullptr);
}

TEST_F(ToastTest, CloseToastRemovesOnlyTheOwnersToastUnlessNoOwnerIsNamed)
{
    int completions = 0;
    Toast* toast = Toast::MakeText(QStringLiteral("B"), &OwnerB, Counting(completions), 1000);
    Toast::CloseToast(&OwnerA);
    EXPECT_EQ(Toast::Current(), toast);
    Toast::CloseToast(&OwnerB);
    EXPECT_EQ(Toast::Current(), nullptr);

    Toast::MakeText(QStringLiteral("C"), 1000);
    Toast::CloseToast();
    EXPECT_EQ(Toast::Current(), nullptr);
    // Closing by call drops the completion, unlike fading out or losing the activation.
    EXPECT_EQ(completions, 0);
}

TEST_F(ToastTest, TheToastIsTheShapedBoxCentredOnItsOwner)
{
    Toast* toast = Toast::MakeText(QStringLiteral("A"), &OwnerA, 1000);
    EXPECT_EQ(toast->size(), QSize(300, 80));
    // The empty screen rectangle does no harm, because an owner's geometry takes precedence over
    // the screen.
    EXPECT_EQ(toast->pos(), ToastPosition(toast->size(), OwnerA.frameGeometry(), QRect()));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(toast->TransparentForm().MovableForm());
    EXPECT_FALSE(toast->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ToastTest, TheStayOnTopFlagAtCreationKeepsTheToastOnTop)
{
    SetStayOnTop(true);
    Toast* toast = Toast::MakeText(QStringLiteral("A"), 1000);
    // Reset before the check, so the flag cannot leak into other tests. The toast keeps what it
    // read when it was created.
    SetStayOnTop(false);
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ToastTest, ARepeatedToastShowsOnlyItsNewText)
{
    Toast::MakeText(QStringLiteral("첫 번째 알림입니다"), &OwnerA, 1000);
    const QImage repeated =
        Toast::MakeText(QStringLiteral("두 번째"), &OwnerA, 1000)->TransparentForm().Mask();
    // OwnerB forces a new toast, whose mask has never held another text. Equal masks show that
    // nothing of the longer first text remains.
    const QImage fresh = Toast::MakeText(QStringLiteral("두 번째"), &OwnerB, 1000)->TransparentForm().Mask();
    EXPECT_EQ(repeated, fresh);
}

TEST(ToastPlacement, CentredOnTheOwnerOrTheScreenWithHalvesTowardsZero)
{
    const QSize toast(300, 80);
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(ToastPosition(toast, QRect(100, 100, 400, 300), screen), QPoint(150, 210));
    // (101 - 300) / 2 is -99.5 and (51 - 80) / 2 is -14.5. Both are cut towards zero, where
    // rounding down would give -100 and -15. The negative result is not pushed back onto the
    // screen.
    EXPECT_EQ(ToastPosition(toast, QRect(0, 0, 101, 51), screen), QPoint(-99, -14));
    EXPECT_EQ(ToastPosition(toast, std::nullopt, screen), QPoint(810, 500));
    // The screen's own origin counts: 1920 + (1280 - 300) / 2 = 2410 and (1024 - 80) / 2 = 472.
    EXPECT_EQ(ToastPosition(toast, std::nullopt, QRect(1920, 0, 1280, 1024)), QPoint(2410, 472));
}

// The smallest rectangle holding every pixel the text changed.
QRect InkedArea(const QImage& background, const QImage& picture)
{
    // Stays empty when the pictures are equal. Both must have the same size, as the loops follow
    // the picture and read the background at the same points.
    QRect area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != background.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

class ToastText : public testing::Test
{
protected:
    void SetUp() override
    {
        Background.fill(QColor(71, 89, 130));
        Font.setPixelSize(13);
    }

    QImage Background{300, 80, QImage::Format_ARGB32_Premultiplied};
    QFont Font;
};

TEST_F(ToastText, TextIsCentredInTheBoxAndATallTextIsCutAtBothEnds)
{
    const QRect shortText = InkedArea(Background, DrawToastText(Background, QStringLiteral("저장"), Font));
    ASSERT_FALSE(shortText.isEmpty());
    // In 80 rows numbered 0 to 79, a centred text has top + bottom = 79. The tolerance of 6 on the
    // sum allows the middle to be 3 pixels off.
    EXPECT_NEAR(shortText.top() + shortText.bottom(), 79, 6) << "vertically centred";

    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("알림 ");
    const QImage wrapped = DrawToastText(Background, words, Font);
    const QRect tall = InkedArea(Background, wrapped);
    EXPECT_LE(tall.top(), 3) << "the first lines are cut off at the top";
    EXPECT_GE(tall.bottom(), 76) << "and the last ones at the bottom";
    for (int y : {10, 40, 70}) {
        EXPECT_EQ(wrapped.pixel(0, y), Background.pixel(0, y)) << "wrapped inside the 300 pixels";
    }
}

// 80 characters without a blank are 1,028 pixels on one line in this font.
TEST_F(ToastText, AWordWiderThanTheBoxBreaksInsideIt)
{
    const QRect word = InkedArea(Background, DrawToastText(Background, QString(80, u'W'), Font));
    EXPECT_GT(word.left(), 0) << "the lines fit the 300 pixels";
    EXPECT_LT(word.right(), Background.width() - 1);
    // More than three line spacings needs a fourth line, which fits 1,028 / 300, or about 3.4
    // lines.
    EXPECT_GT(word.height(), 3 * QFontMetrics(Font).lineSpacing()) << "on four lines, nothing cut";
}

} // namespace
