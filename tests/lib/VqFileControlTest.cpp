/*
 * Drives downloads through TVqFileControl against a local HTTP stub and checks what the user of
 * the control sees: one event with a code and text, the progress, the state flags and the files
 * left on disk. Results arrive through the event loop, so the tests wait for them and then flush
 * the loop to catch a late or second event. Stopping or destroying the control must end the
 * connection, leave no file and, for Stop, report nothing. The last test covers the item list's
 * bookkeeping and needs no network.
 */
#include "VqFileControl.h"
#include "HttpStub.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Event
{
    qint32 Code;
    QString Text;
};

// Delivers what is already queued, so that a check for no further event after it means something.
void flushEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool dirIsEmpty(const QTemporaryDir& dir)
{
    // Hidden files are listed too, so a leftover temporary file with a leading dot is noticed.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty();
}

} // namespace

TEST(VqFileControl, ReportsTheOutcomeByCodeAndText)
{
    HttpStub stub;
    const QByteArray body = "picture bytes";
    const QString completed = "Downloading File(s) has been completed.";
    const QString failed = "Downloading File(s) has been Failed.";
    const QString notFound = "Downloading File(s) not found.";
    const QString refused = QString("http://127.0.0.1:%1/p.png").arg(HttpStub::UnusedPort());
    const struct
    {
        QString Address;
        int Status;
        qint32 Code;
        QString Text;
        // The number of requests the stub must see: 0 for an ftp address, which is turned down
        // before any connection, and for the port where nothing listens.
        qsizetype Requests;
    } cases[] = {
        {stub.Url("/p.png"), 200, 1, completed, 1},
        {stub.Url("/p.png").replace("http:", "ftp:"), 200, 3, notFound, 0},
        {stub.Url("/p.png"), 404, 3, notFound, 1},
        {stub.Url("/p.png"), 500, 2, failed, 1},
        {refused, 200, 2, failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Address + " " + c.Text).toStdString());
        stub.SetReply({c.Status, body});
        // The stub outlives the cases and its request list keeps growing, so each case compares
        // the difference.
        const qsizetype requestsBefore = stub.Requests().size();
        QTemporaryDir dir;
        const QString target = dir.filePath("p.png");
        TVqFileControl control;
        QList<Event> events;
        QObject::connect(&control, &TVqFileControl::OnEvent, [&events](qint32 code, const QString& text) {
            events.append({code, text});
        });
        std::pair<qint64, qint64> lastProgress;
        QObject::connect(&control, &TVqFileControl::OnProgress, [&lastProgress](qint64 done, qint64 total) {
            lastProgress = {done, total};
        });
        control.SetFileName1(c.Address);
        control.SetOriginalFileName(target);
        control.Download();
        ASSERT_TRUE(WaitUntil([&events] { return !events.isEmpty(); }));
        flushEvents();
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.first().Code, c.Code);
        EXPECT_EQ(events.first().Text, c.Text);
        EXPECT_EQ(stub.Requests().size() - requestsBefore, c.Requests);
        EXPECT_FALSE(control.Active());
        EXPECT_EQ(control.Success(), c.Code == 1);
        if (c.Code == 1) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), body);
            // Progress has to end at the full size, 13 of 13 for this body.
            EXPECT_EQ(lastProgress.first, body.size());
            EXPECT_EQ(lastProgress.second, body.size());
        } else {
            EXPECT_TRUE(dirIsEmpty(dir));
        }
    }
}

TEST(VqFileControl, StopCancelsAtOnceWithoutEvent)
{
    HttpStub stub;
    stub.SetReply(HttpStubReply::Silent());
    TVqFileControl control;
    int events = 0;
    QObject::connect(&control, &TVqFileControl::OnEvent, [&events] { ++events; });
    control.Stop(); // nothing running

    control.SetFileName1("ftp://127.0.0.1/p.png");
    control.Download();
    // The ftp address would be reported as not found, but Stop comes before the event loop runs
    // and that event must be dropped as well.
    control.Stop();

    QTemporaryDir dir;
    control.SetFileName1(stub.Url("/p.png"));
    control.SetOriginalFileName(dir.filePath("p.png"));
    control.Download();
    EXPECT_TRUE(control.Active());
    // Waiting for the request makes sure that Stop interrupts a transfer already under way, not
    // one still to be started.
    ASSERT_TRUE(WaitUntil([&stub] { return stub.Requests().size() == 1; }));
    control.Stop();
    EXPECT_FALSE(control.Active());

    ASSERT_TRUE(WaitUntil([&stub] { return stub.ClosedConnections() == 1; }));
    flushEvents();
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(dirIsEmpty(dir));
}

TEST(VqFileControl, DestroyedDuringDownloadLeavesNoFile)
{
    HttpStub stub;
    stub.SetReply(HttpStubReply::Silent());
    QTemporaryDir dir;
    auto control = std::make_unique<TVqFileControl>();
    control->SetFileName1(stub.Url("/p.png"));
    control->SetOriginalFileName(dir.filePath("p.png"));
    control->Download();
    ASSERT_TRUE(WaitUntil([&stub] { return stub.Requests().size() == 1; }));
    control.reset();
    // The closed connection shows that the transfer has really ended; only then does an empty
    // folder prove anything.
    ASSERT_TRUE(WaitUntil([&stub] { return stub.ClosedConnections() == 1; }));
    flushEvents();
    EXPECT_TRUE(dirIsEmpty(dir));
}

TEST(VqFileItems, KeepsTotalSizeAndIndex)
{
    TVqFileItems items;
    EXPECT_EQ(items.Index(), -1);
    items.Add("/tmp/a.png", "http://h/a.png", "a", "d", 100);
    items.Add("/tmp/b.png", "http://h/b.png", "b", "d", 50);
    EXPECT_EQ(items.TotalFileSize(), 150);
    // With two items, 2 is one past the end. A refused Delete changes neither the count nor the
    // total.
    EXPECT_FALSE(items.Delete(2));
    EXPECT_FALSE(items.Delete(-1));
    EXPECT_TRUE(items.Delete(0));
    ASSERT_EQ(items.Count(), 1);
    // The second item has moved up to place 0, and the total has dropped by the 100 of the removed
    // one.
    EXPECT_EQ(items.Items(0).FileName1, "http://h/b.png");
    EXPECT_EQ(items.TotalFileSize(), 50);
    items.SetIndex(0);
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.Index(), -1);
    EXPECT_EQ(items.TotalFileSize(), 0);
}
