/*
 * Tests Updater from its argument list up to the processes it starts and ends. The first test
 * reads argument lists directly; the others run inside a temporary program folder, either starting
 * the real Updater binary or calling its helper functions. A started Qirra is observed through the
 * record file its script writes, which is polled because the script may still be running when
 * Updater has exited. The last two tests swap that script for copies of system programs, to check
 * which processes KillMainProcess ends.
 */
#include "EventWait.h"
#include "UpdaterTestKit.h"
#include "VqUtils.h"
#include "untMainProcess.h"
#include "untUpdaterCommandLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Mode names are case-sensitive, so main_up gives None and the remaining arguments are ignored.
// Missing trailing arguments leave their fields empty or 0, and a process id that is no number,
// such as x1, becomes 0 without disturbing the URL after it. UPDATER_UP and LANG_CHANGE leave all
// the other fields at their defaults even when more arguments follow.
TEST(UpdaterCommandLine, ReadsTheModeExactlyAndTheArgumentsThatAreThere)
{
    const struct
    {
        QStringList Arguments;
        TUpdaterMode Mode;
        QString Version;
        QString MainExeName;
        qint64 ProcessId;
        QString Url;
    } cases[] = {
        {{"Updater", "MAIN_UP", "152", "Qirra", "4242", "https://h/p.zip"},
         TUpdaterMode::MainUp,
         "152",
         "Qirra",
         4242,
         "https://h/p.zip"},
        {{"Updater", "PLUGIN_UP", "152", "Qirra", "x1", "https://h/p.exe"},
         TUpdaterMode::PluginUp,
         "152",
         "Qirra",
         0,
         "https://h/p.exe"},
        {{"Updater", "WEBVIEW2_UP", "152", "Qirra"}, TUpdaterMode::WebView2Up, "152", "Qirra", 0, ""},
        {{"Updater", "MAIN_UP", "152"}, TUpdaterMode::MainUp, "152", "", 0, ""},
        {{"Updater", "UPDATER_UP", "Qirra"}, TUpdaterMode::UpdaterUp, "", "", 0, ""},
        {{"Updater", "LANG_CHANGE", "x", "Qirra"}, TUpdaterMode::LangChange, "", "", 0, ""},
        {{"Updater", "main_up", "152", "Qirra", "1", "https://h/p.zip"}, TUpdaterMode::None, "", "", 0, ""},
        {{"Updater", "OTHER"}, TUpdaterMode::None, "", "", 0, ""},
        {{"Updater"}, TUpdaterMode::None, "", "", 0, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Arguments.join(u' ').toStdString());
        const TUpdaterArguments read = ReadUpdaterArguments(test.Arguments);
        EXPECT_EQ(read.Mode, test.Mode);
        EXPECT_EQ(read.PatchVersion, test.Version);
        EXPECT_EQ(read.MainExeName, test.MainExeName);
        EXPECT_EQ(read.MainProcessID, test.ProcessId);
        EXPECT_EQ(read.PatchUrl, test.Url);
    }
}

// A program folder holding a copy of Updater and a stand-in for Qirra that
// records the arguments it is started with.
class UpdaterProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QIRRA_UPDATER), Path("Updater")));
        ASSERT_TRUE(WriteWholeFile(Path("Qirra"), RecordingScript(Record()), true));
    }
    QString Path(const QString& name) const { return Folder.filePath(name); }
    QString Record() const { return Folder.filePath(QStringLiteral("qirra-started.txt")); }
    // Runs a program of the folder to its end and returns its exit code, or -1 if it crashed. The
    // working directory is deliberately elsewhere, so Updater has to find its program folder
    // without relying on the current directory.
    int RunUpdater(const QString& program, const QStringList& arguments) const
    {
        QProcess updater;
        updater.setWorkingDirectory(QDir::tempPath());
        updater.start(Path(program), arguments);
        updater.waitForFinished();
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
    }

    QTemporaryDir Folder;
};

TEST_F(UpdaterProgram, EndsAtOnceWithoutAWindowForAnUnknownMode)
{
    // No display platform is set: a window would abort the program.
    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    updater.setProcessEnvironment(environment);
    // These lists leave out the program name, which QProcess supplies itself; the last one
    // therefore starts Updater with no arguments at all.
    for (const QStringList& arguments : {QStringList{"main_up", "1", "Qirra", "1", "https://h/p.zip"},
                                         QStringList{"Plugin_Up"}, QStringList{}}) {
        updater.start(Path("Updater"), arguments);
        ASSERT_TRUE(updater.waitForFinished());
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(updater.exitCode(), 0);
    }
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(UpdaterProgram, NewCopyReplacesUpdaterThenStartsQirraWithUpdaterUp)
{
    // The real binary takes the name Updater_New and a dummy text takes its place as Updater.
    // Equal contents afterwards therefore prove that the running copy overwrote the old file.
    ASSERT_TRUE(QFile::rename(Path("Updater"), Path("Updater_New")));
    ASSERT_TRUE(WriteWholeFile(Path("Updater"), "old updater", true));
    EXPECT_EQ(RunUpdater("Updater_New", {"UPDATER_UP", "Qirra"}), 0);
    EXPECT_EQ(ReadWholeFile(Path("Updater")), ReadWholeFile(Path("Updater_New")));
    EXPECT_TRUE(QFileInfo(Path("Updater")).isExecutable());
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Record()) == "UPDATER_UP\n"; }));
}

TEST_F(UpdaterProgram, LangChangeRestartsTheNamedProgramWithItsName)
{
    // The program name is read from the third argument here, after an ignored one, whereas
    // UPDATER_UP takes it from the second. The restarted program receives the mode and its own
    // name.
    EXPECT_EQ(RunUpdater("Updater", {"LANG_CHANGE", "ignored", "Qirra"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Record()) == "LANG_CHANGE Qirra\n"; }));
}

TEST_F(UpdaterProgram, RestartsOnlyProgramsOfItsOwnFolder)
{
    const QString outside = Folder.filePath(QStringLiteral("../qirra-outside-record"));
    // A path leading upwards, an absolute path and an empty name are all refused, even though
    // /bin/true is a program that could be started.
    for (const QString& name : {QStringLiteral("../Qirra"), QStringLiteral("/bin/true"), QString()})
        EXPECT_FALSE(StartInProgramFolder(Folder.path(), name, {QStringLiteral("UPDATER_UP")}))
            << name.toStdString();
    EXPECT_TRUE(RestartAfterInstall(Folder.path(), QStringLiteral("Qirra")));
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Record()) == "UPDATER_UP Qirra\n"; }));
    EXPECT_FALSE(QFile::exists(outside));
}

// The main program ended by id: a copy of sleep stands in for Qirra.
TEST_F(UpdaterProgram, KillsTheMainProgramByIdButNoOtherProgram)
{
    ASSERT_TRUE(QFile::remove(Path("Qirra")));
    // Both processes run the same program, one from the program folder and one from /bin, so they
    // differ in the path of their executable and KillMainProcess must tell them apart by that.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Path("Qirra")));
    QProcess qirra;
    QProcess other;
    qirra.start(Path("Qirra"), {"60"});
    other.start(QStringLiteral("/bin/sleep"), {"60"});
    ASSERT_TRUE(qirra.waitForStarted() && other.waitForStarted());

    EXPECT_FALSE(KillMainProcess(other.processId(), Path("Qirra")));
    // Zero is what ReadUpdaterArguments yields for a missing or malformed id, so it must match no
    // process.
    EXPECT_FALSE(KillMainProcess(0, Path("Qirra")));
    EXPECT_TRUE(KillMainProcess(qirra.processId(), Path("Qirra")));
    EXPECT_TRUE(qirra.waitForFinished());
    // A false result after 300 ms means that the other process is still running, which leaves time
    // for a wrongly sent signal to take effect.
    EXPECT_FALSE(other.waitForFinished(300));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

// Qirra, a copy of the shell, has started a child that started one of its own.
TEST_F(UpdaterProgram, KillsTheMainProgramAndItsChildrenButNotTheirChildren)
{
    ASSERT_TRUE(QFile::remove(Path("Qirra")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), Path("Qirra")));
    const QString childRecord = Path("child.pid");
    const QString grandchildRecord = Path("grandchild.pid");
    QProcess qirra;
    // The outer shell starts a second shell in the background and writes its id to child.pid; that
    // one starts sleep and writes its id to grandchild.pid. The single quotes keep the inner $!
    // from being expanded by the outer shell, and each wait keeps its shell alive until it is
    // killed.
    qirra.start(Path("Qirra"), {"-c", QStringLiteral("/bin/sh -c 'sleep 60 & echo $! > %1; wait' & "
                                                     "echo $! > %2; wait")
                                          .arg(grandchildRecord, childRecord)});
    ASSERT_TRUE(qirra.waitForStarted());
    // A record without its closing newline may be half written, so it counts as 0 and the caller
    // polls again.
    const auto recordedId = [](const QString& record) {
        const QByteArray text = ReadWholeFile(record);
        return text.endsWith('\n') ? text.trimmed().toLongLong() : 0;
    };
    qint64 child = 0;
    qint64 grandchild = 0;
    // Set up before the first wait so that a failed assertion also ends the processes known by
    // then. The check for a positive id matters because kill with 0 would signal the test's own
    // process group.
    const auto cleanUp = qScopeGuard([&] {
        for (const qint64 processId : {child, grandchild})
            if (processId > 0)
                ::kill(static_cast<pid_t>(processId), SIGKILL);
    });
    ASSERT_TRUE(WaitUntil([&] {
        child = recordedId(childRecord);
        grandchild = recordedId(grandchildRecord);
        return child > 0 && grandchild > 0;
    }));

    EXPECT_TRUE(KillMainProcess(qirra.processId(), Path("Qirra")));
    EXPECT_TRUE(qirra.waitForFinished());
    EXPECT_TRUE(WaitUntil([&] { return !ProcessExists(child); }));
    // The grandchild has to survive KillMainProcess; the scope guard ends it when the test
    // returns.
    EXPECT_TRUE(ProcessExists(grandchild));
}

} // namespace
