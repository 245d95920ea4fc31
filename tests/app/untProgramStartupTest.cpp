#include "untProgramStartup.h"
#include "EventWait.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray framed(const QByteArray& message)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << quint32(message.size());
    return bytes + message;
}

} // namespace

TEST(ProgramStartup, SwitchesAndJoinLinks)
{
    EXPECT_TRUE(HasMultiSwitch({QStringLiteral("Qirra"), QStringLiteral("/multi")}));
    EXPECT_TRUE(HasMultiSwitch({QStringLiteral("Qirra"), QStringLiteral("x"), QStringLiteral("-MULTI")}));
    EXPECT_FALSE(HasMultiSwitch({QStringLiteral("Qirra"), QStringLiteral("MULTI")}));
    EXPECT_FALSE(HasMultiSwitch({QStringLiteral("/multi")})); // the program's own name is no switch

    EXPECT_EQ(GetJoinLinkParam(QStringLiteral("merrow://join?l=AB12cd")), QStringLiteral("AB12cd"));
    EXPECT_EQ(GetJoinLinkParam(QStringLiteral("merrow://tarn/find_password")), QString());
    EXPECT_EQ(GetJoinLinkParam(QStringLiteral("merrow://join")), QString());
}

TEST(ProgramStartup, HandOverRecordIsCutAndZeroPadded)
{
    const QByteArray message = HandOverWire::EncodeHandOver({hkArgument, QString(5000, u'가')});
    ASSERT_EQ(message.size(), 4 + 8 + 8002);
    // Units 0..3999 hold the text, the rest are zero.
    EXPECT_EQ(quint8(message.at(12 + 3999 * 2)), 0xAC);
    EXPECT_EQ(message.mid(12 + 4000 * 2), QByteArray(2, 0));
}

// The running instance takes only the two record kinds and drops malformed messages.
TEST(ProgramStartup, RunningInstanceRefusesMalformedMessages)
{
    QTemporaryDir folder;
    TSingleInstance first(folder.filePath(QStringLiteral("run/instance")));
    ASSERT_TRUE(first.Claim());
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("run"))) & 0x0077, 0); // owner only
    std::vector<THandOverRecord> received;
    QObject::connect(&first, &TSingleInstance::HandOverReceived,
                     [&](const THandOverRecord& record) { received.push_back(record); });

    QLocalSocket peer;
    peer.connectToServer(folder.filePath(QStringLiteral("run/instance")));
    ASSERT_TRUE(peer.waitForConnected(1000));
    QByteArray badKind = HandOverWire::EncodeHandOver({hkArgument, QStringLiteral("x")});
    badKind[7] = 9; // kind 9
    peer.write(framed(badKind));
    peer.write(framed(QByteArray("garbage")));
    peer.write(framed(HandOverWire::EncodeHandOver({hkStockCode, QStringLiteral("005930,삼성전자")})));
    peer.flush();
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }, std::chrono::milliseconds(2000)));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().Kind, hkStockCode);
    EXPECT_EQ(received.front().Text, QStringLiteral("005930,삼성전자"));
}

// Two real processes: this test is the running instance, Qirra started again
// hands its argument over and ends with 0.
TEST(ProgramStartup, SecondStartHandsItsArgumentToTheFirstAndEnds)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QIRRA_HOME"), home.filePath(QStringLiteral("data")));
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));

    TSingleInstance first(home.filePath(QStringLiteral("runtime/qirra/instance")));
    ASSERT_TRUE(first.Claim());
    int fronts = 0;
    std::optional<THandOverRecord> received;
    QObject::connect(&first, &TSingleInstance::BringToFrontRequested, [&] { ++fronts; });
    QObject::connect(&first, &TSingleInstance::HandOverReceived,
                     [&](const THandOverRecord& record) { received = record; });

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QIRRA_PROGRAM), {QStringLiteral("merrow://join?l=XY")});
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning && received; },
                          std::chrono::milliseconds(10000)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(received->Kind, hkArgument);
    EXPECT_EQ(received->Text, QStringLiteral("merrow://join?l=XY"));
}

TEST(ProgramStartup, NewerUpdatersReplaceTheOldOneInOrder)
{
    QTemporaryDir folder;
    WriteTestFile(folder.filePath(QStringLiteral("Updater")), "old");
    WriteTestFile(folder.filePath(QStringLiteral("Updater_New")), "new");
    WriteTestFile(folder.filePath(QStringLiteral("Updater_New2")), "new2");
    WriteTestFile(folder.filePath(QStringLiteral("patch_1.0.0.152")), "patch");
    SwapUpdaterFiles(folder.path());
    DeletePatchFiles(folder.path());
    EXPECT_EQ(ReadTestFile(folder.filePath(QStringLiteral("Updater"))), QByteArray("new2"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Updater_New"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Updater_New2"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("patch_1.0.0.152"))));
}

TEST(ProgramStartup, AutostartAndUrlSchemeEntries)
{
    QTemporaryDir home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    ASSERT_TRUE(SetAutoRunValue(QStringLiteral("Qirra"), QStringLiteral("/opt/qirra/Qirra"), QString()));
    const QString entry = home.filePath(QStringLiteral("config/autostart/Qirra.desktop"));
    EXPECT_TRUE(ReadTestFile(entry).contains("Exec=\"/opt/qirra/Qirra\" \n"));
    EXPECT_TRUE(DeleteAutoRunValue(QStringLiteral("Qirra")));
    EXPECT_FALSE(QFile::exists(entry));
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
