/*
 * Checks the script interpreter TVqScript from single lines up to whole files. Token cutting and
 * sleep times are tested as plain static calls. The other tests use a program folder with a second
 * folder beside it, run script text in the first and judge by the files left in both. A new
 * interpreter is made for each run, so the folders are the only state that passes from one run to
 * the next.
 */
#include "VqScript.h"
#include "EventWait.h"
#include "UpdaterTestKit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(VqScriptTokens, CutAtEverySingleBlankWithCommandWordsUpperCased)
{
    const struct
    {
        QString Line;
        // Blanks around the line and a closing \r are dropped, but inside it each blank cuts:
        // "FILE  COPY" gives FILE, an empty token and COPY. After FILE the second word is
        // upper-cased too, while after RUN and REGSVR32 it is a name and keeps its case.
        QStringList Tokens;
    } cases[] = {
        {"file copy a.dll b.dll", {"FILE", "COPY", "a.dll", "b.dll"}},
        {"  \tFILE  COPY a b\r", {"FILE", "", "COPY", "a", "b"}},
        {"run Setup.bin /S /D=x", {"RUN", "Setup.bin", "/S", "/D=x"}},
        {"regsvr32 libZOLCore.so", {"REGSVR32", "libZOLCore.so"}},
        {"#comment here", {"#COMMENT", "here"}},
        {"   ", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(TVqScript::Tokens(test.Line), test.Tokens) << test.Line.toStdString();
}

TEST(VqScriptSleep, WaitsWhatTheLineSaysButNeverLongerThanAMinute)
{
    const struct
    {
        QString Token;
        // A missing or unreadable number gives one second, a negative one no wait, and 86400000 is
        // cut to 60000. The largest 32-bit number must come out as a minute as well.
        std::chrono::milliseconds Time;
    } cases[] = {
        {"", std::chrono::seconds(1)},           {"soon", std::chrono::seconds(1)},
        {"250", std::chrono::milliseconds(250)}, {"-5", std::chrono::milliseconds(0)},
        {"60000", std::chrono::minutes(1)},      {"86400000", std::chrono::minutes(1)},
        {"2147483647", std::chrono::minutes(1)},
    };
    for (const auto& test : cases)
        EXPECT_EQ(TVqScript::SleepTime(test.Token), test.Time) << test.Token.toStdString();
}

// A program folder with a folder beside it that no script line may touch.
class VqScript : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(Root.path()).mkpath(QStringLiteral("program/plugin/old/deep")));
        ASSERT_TRUE(QDir(Root.path()).mkpath(QStringLiteral("outside")));
        ASSERT_TRUE(WriteWholeFile(Program() + "/a.dll", "A"));
        ASSERT_TRUE(WriteWholeFile(Program() + "/plugin/old/deep/x", "x"));
        ASSERT_TRUE(WriteWholeFile(Outside() + "/keep", "keep"));
        // A path through this link looks as if it lay in the program folder but leads outside, so
        // comparing path texts is not enough to stop it.
        ASSERT_TRUE(QFile::link(Outside(), Program() + "/escape"));
        // The script's relative paths must not depend on the current folder.
        ASSERT_TRUE(QDir::setCurrent(Outside()));
    }
    // The test leaves the folder before Root deletes it; otherwise the process would stay in a
    // folder that no longer exists.
    void TearDown() override { QDir::setCurrent(QDir::tempPath()); }
    QString Program() const { return Root.filePath(QStringLiteral("program")); }
    QString Outside() const { return Root.filePath(QStringLiteral("outside")); }
    void Run(const QString& text) const { TVqScript(Program()).RunScriptText(text); }

    QTemporaryDir Root;
};

TEST_F(VqScript, RunsEveryCommandInAnyCaseAndSkipsCommentsAndBrokenLines)
{
    const QString record = Root.filePath(QStringLiteral("run.txt"));
    ASSERT_TRUE(WriteWholeFile(Program() + "/setup.sh", RecordingScript(record), true));
    ASSERT_TRUE(WriteWholeFile(Program() + "/c.dll", "C"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QIRRA_REGISTRATION_STUB), Program() + "/libStub.so"));
    const QString registration = Root.filePath(QStringLiteral("registration.txt"));
    // The stub library writes its call to the file named here, so the variable must be set before
    // the script registers it.
    qputenv("QIRRA_TEST_REGISTRATION", registration.toUtf8());

    // The lines build on each other: a.dll is copied to b.dll, which then moves to moved.dll. The
    // text also mixes \r\n, \n and a lone \r as line ends. API SLEEP without a number waits one
    // second, so the test takes at least that long.
    Run("# a comment line\r\n"
        "#FILE DELETE a.dll\n"
        "   \n"
        "file copy a.dll b.dll\r"
        "FILE  COPY a.dll twice.dll\n"
        "FILE COPY missing.dll c.dll\n"
        "FILE MOVE b.dll moved.dll\n"
        "FILE MOVE a.dll c.dll\n"
        "Dir Create new\\sub\n"
        "DIR DELETE plugin\\old\n"
        "API SLEEP\n"
        "api sleep 5\n"
        "UNKNOWN LINE\n"
        "FILE UNKNOWN a.dll\n"
        "RUN setup.sh /S /D=x\n"
        "REGSVR32 libStub.so\n"
        "FILE DELETE c.dll\n");

    // Still there because the delete is commented out and the move onto the existing c.dll is
    // refused.
    EXPECT_EQ(ReadWholeFile(Program() + "/a.dll"), "A");
    EXPECT_EQ(ReadWholeFile(Program() + "/moved.dll"), "A");
    EXPECT_FALSE(QFile::exists(Program() + "/b.dll"));
    // The double blank puts an empty token where COPY should stand, so this line does nothing.
    EXPECT_FALSE(QFile::exists(Program() + "/twice.dll"));
    EXPECT_FALSE(QFile::exists(Program() + "/c.dll"));
    EXPECT_TRUE(QFileInfo(Program() + "/new/sub").isDir());
    EXPECT_FALSE(QFileInfo::exists(Program() + "/plugin/old"));
    EXPECT_TRUE(QFileInfo(Program() + "/plugin").isDir());
    // The stub writes 1 for an install followed by the text it was given, here "user".
    EXPECT_EQ(ReadWholeFile(registration), "1 user");
    // The started program may still be running when the script has ended, so its record is waited
    // for.
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(record) == "/S /D=x\n"; }));
    qunsetenv("QIRRA_TEST_REGISTRATION");
}

TEST_F(VqScript, NeverReachesOutsideTheProgramFolder)
{
    const QString outsideRecord = Root.filePath(QStringLiteral("outside-run.txt"));
    ASSERT_TRUE(WriteWholeFile(Outside() + "/tool.sh", RecordingScript(outsideRecord), true));
    // The ways out are a climb with "..", an absolute path and the link; then come the program
    // folder itself and the root, which may not be deleted either.
    const QString lines[] = {
        "FILE COPY a.dll ../outside/copied",
        "FILE COPY a.dll " + Outside() + "/copied",
        "FILE COPY a.dll escape/copied",
        "FILE MOVE escape/keep taken",
        "FILE DELETE " + Outside() + "/keep",
        "FILE DELETE escape/keep",
        "DIR CREATE ../outside/made",
        "DIR CREATE escape/made",
        "DIR DELETE ../outside",
        "DIR DELETE escape",
        "DIR DELETE " + Outside(),
        "DIR DELETE .",
        "DIR DELETE " + Program(),
        "DIR DELETE /",
        "RUN " + Outside() + "/tool.sh",
        "RUN escape/tool.sh",
        "RUN ../outside/tool.sh",
    };
    // The cases share one tree. This works because each line has to leave it as it was.
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        Run(line);
        EXPECT_EQ(QDir(Outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({"keep", "tool.sh"}));
        // This would fail if a line had deleted the program folder itself.
        EXPECT_TRUE(QFileInfo::exists(Program() + "/a.dll"));
        EXPECT_FALSE(QFileInfo::exists(Program() + "/taken"));
    }
    // A tool started by mistake needs a moment to write its record, so its absence is checked
    // after a wait.
    RunEventsFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(QFile::exists(outsideRecord));
}

TEST_F(VqScript, CopiesOnlyOverFilesAndWorksInsideTheTargetsFolder)
{
    // What a copy's temporary beside a folder target would be named.
    const QString besideProgram = Root.filePath(QStringLiteral("program.copying"));
    const QString besidePlugin = Program() + "/plugin.copying";
    ASSERT_TRUE(WriteWholeFile(besideProgram, "keep"));
    ASSERT_TRUE(WriteWholeFile(besidePlugin, "keep"));
    // All of these name folders: the program folder, with "." and by its full path, and subfolders
    // with and without a closing slash or backslash.
    for (const QString& target : {QStringLiteral("."), QStringLiteral("plugin"), QStringLiteral("plugin/"),
                                  QStringLiteral("plugin\\old\\"), Program()}) {
        SCOPED_TRACE(target.toStdString());
        Run("FILE COPY a.dll " + target);
        // A copy that began before the target was found to be a folder would have written over
        // this file.
        EXPECT_EQ(ReadWholeFile(besideProgram), "keep");
        EXPECT_EQ(ReadWholeFile(besidePlugin), "keep");
        EXPECT_TRUE(QFileInfo(Program() + "/plugin/old/deep").isDir());
        EXPECT_EQ(QDir(Root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({"outside", "program", "program.copying"}));
    }
    Run("FILE COPY a.dll plugin/old/new.dll");
    EXPECT_EQ(ReadWholeFile(Program() + "/plugin/old/new.dll"), "A");
    // Hidden files are listed too, so a temporary file left beside the target would show.
    EXPECT_EQ(QDir(Program() + "/plugin/old").entryList(QDir::Files | QDir::Hidden),
              QStringList({"new.dll"}));
}

TEST_F(VqScript, RunsAFileWithAByteOrderMarkAndIgnoresAMissingOne)
{
    const QString script = Program() + "/script.dat";
    // The mark stands in a literal of its own because the F of FILE is a hex digit and would be
    // read as part of the \xBF escape. Left in the text, the mark would spoil the first command
    // word.
    ASSERT_TRUE(WriteWholeFile(script, QByteArray("\xEF\xBB\xBF") + "FILE COPY a.dll 가.dll\r\n"));
    TVqScript(Program()).RunScriptFile(script);
    EXPECT_EQ(ReadWholeFile(Program() + "/가.dll"), "A");
    // A missing script must simply return; there is nothing to compare.
    TVqScript(Program()).RunScriptFile(Program() + "/none.dat");
}

} // namespace
