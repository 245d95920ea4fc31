/*
 * Checks where the logger writes, what a line looks like and which levels pass the mask. The
 * fixture points it at a temporary folder and replaces its clock with the member now, so dates and
 * times in paths and lines are exact. The last test needs no logger: it turns level names and
 * numbers into masks.
 */
#include "untVqLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty text, the same as an empty file.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class VqLogger : public testing::Test
{
protected:
    VqLogger()
    {
        logger.SetDir(dir.path() + "/logs/");
        // The clock reads now at each call, so a test moves time by assigning to it.
        logger.SetClock([this] { return now; });
    }

    QTemporaryDir dir;
    QDateTime now{QDate(2026, 3, 9), QTime(23, 59, 59, 7)};
    TVqLogger logger;
};

} // namespace

TEST_F(VqLogger, LevelMaskDecidesWhatIsWritten)
{
    logger.SetLoggerName("client");
    // 8 is the error bit alone, so the info line is dropped.
    logger.SetLogLevel(8);
    logger.i("not written");
    logger.e(QString::fromUtf8("오류 발생"));
    logger.e("context", std::runtime_error("boom"));
    const QString path = dir.path() + "/logs/2026/2026-03-09/2026-03-09_client.txt";
    EXPECT_EQ(logger.FileNameFor(now), path);
    EXPECT_EQ(readAll(path), QString::fromUtf8("[2026-03-09 23:59:59:007] [ERROR] 오류 발생\n"
                                               "[2026-03-09 23:59:59:007] [ERROR] context:boom\n"));
}

TEST_F(VqLogger, MidnightStartsNewDayFile)
{
    logger.t("before");
    // 7 + 993 milliseconds make a full second, which lands exactly on midnight.
    now = now.addMSecs(993);
    logger.t("after");
    EXPECT_EQ(readAll(dir.path() + "/logs/2026/2026-03-09/2026-03-09.txt"),
              "[2026-03-09 23:59:59:007] [TRACE] before\n");
    EXPECT_EQ(readAll(dir.path() + "/logs/2026/2026-03-10/2026-03-10.txt"),
              "[2026-03-10 00:00:00:000] [TRACE] after\n");
}

TEST_F(VqLogger, UnwritableFolderIsSilent)
{
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The folder path is an existing file, so no day folder can be created below it.
    logger.SetDir(blocker.fileName());
    EXPECT_NO_THROW(logger.e("lost"));
    EXPECT_FALSE(QFile::exists(logger.FileNameFor(now)));
}

TEST_F(VqLogger, LinesFromManyThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int n = 0; n < 500; ++n)
                logger.d(QStringLiteral("thread %1 line %2 ").arg(t).arg(n) + QString(100, u'x'));
        });
    for (auto& thread : threads)
        thread.join();
    // now stays unchanged while the threads run, so all 4 * 500 lines share one file.
    const QStringList lines = readAll(logger.FileNameFor(now)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2000);
    for (const QString& line : lines)
        ASSERT_TRUE(line.startsWith("[2026-03-09") && line.endsWith(QString(100, u'x')))
            << line.toStdString();
}

TEST(LogLevelText, NamesALevelAndThoseAboveItOrAMask)
{
    // A name stands for its own bit and those of the graver levels: info is 8 + 4 = 12. Numbers
    // outside 0 to 15 and unknown words give the fallback, 3.
    const struct
    {
        const char* text;
        TEventTypes expected;
    } cases[] = {
        {"error", 8}, {"INFO", 12}, {"Debug", 14}, {" trace ", 15}, {"0", 0}, {"15", 15},
        {"7", 7},     {"16", 3},    {"-1", 3},     {"warning", 3},  {"", 3},  {"tr", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogLevelFromText(QString::fromLatin1(c.text), 3), c.expected) << '"' << c.text << '"';
}
