/*
 * Drives the idle detector by hand: a test sets an idle time, calls Tick and compares the reports
 * or the next check time, so none has to wait for real time to pass. The fixture and its fake
 * source share one optional idle time by reference, which is how a test changes what the detector
 * reads. The last two tests do without the fixture and cover real sources: one that watches input
 * events against a clock the test moves, and the one picked for the running platform.
 */
#include "untIdleHandler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An idle time the test sets; none means the system cannot tell.
class TFakeIdleSource : public TIdleSource
{
public:
    explicit TFakeIdleSource(std::optional<qint64>& idleTime) : FIdleTime(idleTime) {}
    std::optional<qint64> IdleTime() override { return FIdleTime; }

private:
    std::optional<qint64>& FIdleTime;
};

class IdleHandler : public testing::Test
{
protected:
    IdleHandler() : Handler(std::make_unique<TFakeIdleSource>(IdleTime))
    {
        Handler.SetOnIdle([this](bool idle) { Reports.push_back(idle); });
    }

    // One tick at the given idle time; the reports it made.
    std::vector<bool> TickAt(std::optional<qint64> idleTime)
    {
        IdleTime = idleTime;
        // Drops what earlier ticks reported, so the result holds the reports of this tick alone.
        Reports.clear();
        Handler.Tick();
        return Reports;
    }

    // Declared before Handler, whose source refers to it: members go in reverse order, so the
    // handler is destroyed before the value it reads.
    std::optional<qint64> IdleTime;
    TIdleHandler Handler;
    std::vector<bool> Reports;
};

using TReports = std::vector<bool>;

} // namespace

TEST_F(IdleHandler, StartsInactiveWithoutInterval)
{
    EXPECT_FALSE(Handler.Active());
    EXPECT_EQ(Handler.CheckInterval(), 0);
    EXPECT_EQ(TickAt(1'000'000), TReports{});
}

TEST_F(IdleHandler, ReportsOnlyChangesBetweenActiveAndIdle)
{
    // The limit itself counts as idle: with an interval of 60,000, 59,999 reports nothing and
    // 60,000 reports true. An unknown idle time keeps the state, so after 61,000 the user stays
    // idle through nullopt and 63,000 until 500 reports false.
    const struct
    {
        std::optional<qint64> idleTime;
        TReports reports;
    } ticks[] = {
        {1'000, {}},    {59'999, {}}, {61'000, {true}},   {62'000, {}},     {std::nullopt, {}}, {63'000, {}},
        {500, {false}}, {1'500, {}},  {std::nullopt, {}}, {60'000, {true}}, {0, {false}},
    };
    Handler.SetCheckInterval(60'000);
    Handler.SetActive(true);
    for (size_t i = 0; i < std::size(ticks); ++i)
        EXPECT_EQ(TickAt(ticks[i].idleTime), ticks[i].reports) << "tick " << i;
}

TEST_F(IdleHandler, AnIntervalOfZeroOrLessStopsTheDetector)
{
    for (const qint32 interval : {0, -1}) {
        Handler.SetCheckInterval(60'000);
        Handler.SetActive(true);
        Handler.SetCheckInterval(interval);
        EXPECT_FALSE(Handler.Active()) << interval;
        EXPECT_EQ(TickAt(1'000'000), TReports{}) << interval;
    }
}

TEST_F(IdleHandler, ActivationAndANewIntervalClearTheIdleState)
{
    Handler.SetCheckInterval(60'000);
    Handler.SetActive(true);
    ASSERT_EQ(TickAt(61'000), TReports{true});

    Handler.SetActive(false);
    EXPECT_EQ(TickAt(0), TReports{}) << "no ticks while inactive";
    Handler.SetActive(true);
    // Had the idle state survived the stop, the same 61,000 would be no change and nothing would
    // be reported.
    EXPECT_EQ(TickAt(61'000), TReports{true}) << "idle again after reactivation";

    Handler.SetCheckInterval(120'000);
    EXPECT_TRUE(Handler.Active());
    // With the old idle state kept, 61,000 under a limit of 120,000 would report false here.
    EXPECT_EQ(TickAt(61'000), TReports{}) << "below the new interval, and the old idle state is gone";
    EXPECT_EQ(TickAt(121'000), TReports{true});
}

// The next check comes when the idle time could first reach the interval, and
// every second while the user is idle or the system cannot tell.
TEST_F(IdleHandler, ChecksNoSoonerThanTheUserCouldBecomeIdle)
{
    EXPECT_EQ(Handler.NextCheck(), -1);
    Handler.SetCheckInterval(60'000);
    Handler.SetActive(true);
    EXPECT_GT(Handler.NextCheck(), 0);
    // The wait is the interval less the idle time, but at least 1,000: 15,000 leaves 45,000, while
    // 59,500 leaves only 500 and is raised to 1,000.
    const struct
    {
        std::optional<qint64> idleTime;
        qint32 nextCheck;
    } ticks[] = {
        {0, 60'000}, {15'000, 45'000}, {59'500, 1'000}, {61'000, 1'000}, {std::nullopt, 1'000}, {500, 59'500},
    };
    for (size_t i = 0; i < std::size(ticks); ++i) {
        TickAt(ticks[i].idleTime);
        // A coarse timer may move its deadline by up to 5 %.
        EXPECT_LE(Handler.NextCheck(), ticks[i].nextCheck * 1.05) << "tick " << i;
        // The further 100 leaves room for time that runs off between the tick and this call.
        EXPECT_GE(Handler.NextCheck(), ticks[i].nextCheck * 0.95 - 100) << "tick " << i;
    }
    Handler.SetActive(false);
    EXPECT_EQ(Handler.NextCheck(), -1);
}

TEST(InputWatchIdleSource, KeyboardAndMouseInputToTheProgramResetTheIdleTime)
{
    qint64 now = 10'000;
    TInputWatchIdleSource source([&now] { return now; });
    QWidget widget;
    EXPECT_EQ(source.IdleTime(), 0);

    const QPointF at(5, 5);
    QKeyEvent keyPress(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QMouseEvent mouseMove(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent mousePress(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QResizeEvent resize(QSize(10, 10), QSize(5, 5));
    QEvent enter(QEvent::Enter);
    const struct
    {
        QEvent* event;
        bool isInput;
    } cases[] = {{&keyPress, true}, {&mouseMove, true}, {&mousePress, true},
                 {&wheel, true},    {&resize, false},   {&enter, false}};
    for (const auto& c : cases) {
        // Read before the clock moves. Input brings the time back to 0; after the wheel, the
        // resize lets it grow to 5,000 and the enter event to 10,000.
        const std::optional<qint64> before = source.IdleTime();
        now += 5'000;
        QApplication::sendEvent(&widget, c.event);
        EXPECT_EQ(source.IdleTime(), c.isInput ? 0 : *before + 5'000) << c.event->type();
    }
}

TEST(SystemIdleSource, IsTheScreenSaverExtensionOnX11AndTheProgramsOwnInputElsewhere)
{
    const std::unique_ptr<TIdleSource> source = MakeSystemIdleSource();
    const bool watchesOwnInput = dynamic_cast<TInputWatchIdleSource*>(source.get()) != nullptr;
    // Checks both directions: xcb must not get the input watch, and every other platform must.
    EXPECT_EQ(watchesOwnInput, QApplication::platformName() != u"xcb");
    EXPECT_TRUE(source->IdleTime().has_value());
}
