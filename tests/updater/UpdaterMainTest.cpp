/*
 * Runs the updater window end to end against a local HTTPS server process that hands out packages
 * built and signed on the spot. The server and its folder are shared by the whole suite, while the
 * data root, the program folder and the key pair are new for each test, so SetUp writes the
 * settings before a window can open. A test publishes a file, opens a window on the returned
 * address, waits on the event loop for a status or for the window to hide, and then judges by the
 * files left behind. Restarts of the main program are seen through a script that records its
 * arguments.
 */
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "TestServerProcess.h"
#include "UpdaterTestKit.h"
#include "untIniFile.h"
#include "untfmUpdaterMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The test server serves the "www" folder beside its data file: the packages
// and their signatures. The settings trust its CA and the tests' own key.
class UpdaterWindow : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // The windows under test close themselves. With Qt's default, the last one to close would
        // ask the application to quit while later waits still need its event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        ServerRoot = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(QDir(ServerRoot->path()).mkpath(QStringLiteral("www")));
        const QString data = ServerRoot->filePath(QStringLiteral("demo.json"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QIRRA_DEMO_DATA), data));
        Server = std::make_unique<TestServerProcess>(data);
        ASSERT_TRUE(Server->Start());
    }
    static void TearDownTestSuite()
    {
        // The server goes first, since its data file and its www folder lie in the folder that the
        // next line deletes.
        Server.reset();
        ServerRoot.reset();
    }

protected:
    void SetUp() override
    {
        const TIniFile settings(Home.Path() + QStringLiteral("/udata/config.ini"));
        ASSERT_TRUE(settings.WriteString("UPDATE", "PublicKey", Signer.PublicKeyHex()));
        ASSERT_TRUE(settings.WriteString("UPDATE", "CaFile", Server->CaFile()));
        // The program named Qirra is a script that appends its arguments to Record(), so a missing
        // or empty record means that nothing was restarted.
        ASSERT_TRUE(WriteWholeFile(Path("Qirra"), RecordingScript(Record()), true));
    }
    void TearDown() override
    {
        // The folder outlives the test, so it is emptied and made again. A package or signature
        // left here would be served to the next test.
        QDir(Www()).removeRecursively();
        QDir().mkpath(Www());
    }

public:
    // These helpers are public because the case table below calls them through an UpdaterWindow
    // reference, which protected access from a test's derived class does not allow.
    static QString Www() { return ServerRoot->filePath(QStringLiteral("www")); }
    QString Path(const QString& name) const { return Program.filePath(name); }
    QString Record() const { return Home.Path() + QStringLiteral("/qirra-started.txt"); }
    QString Url(const QString& name) const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(Server->HttpPort()).arg(name);
    }
    // A function that returns a value cannot use ASSERT_, so a failed write is recorded and the
    // address is returned all the same.
    QString Publish(const QString& name, const QList<TTestEntry>& entries, bool sign = true) const
    {
        EXPECT_TRUE(WriteTestPackage(Www() + u'/' + name, entries));
        if (sign) {
            EXPECT_TRUE(Signer.SignFile(Www() + u'/' + name));
        }
        return Url(name);
    }
    QString PublishInstaller(const QString& name, const QString& record) const
    {
        EXPECT_TRUE(WriteWholeFile(Www() + u'/' + name, RecordingScript(record)));
        EXPECT_TRUE(Signer.SignFile(Www() + u'/' + name));
        return Url(name);
    }

protected:
    // The arguments are the updater's command line in order: program, mode, version, main
    // program's name, its process id and the address. The 152 is what InstalledVersion() must give
    // after a successful package.
    std::unique_ptr<TfmUpdaterMain> Open(const QString& mode, const QString& url, qint64 processId = 0)
    {
        auto window = std::make_unique<TfmUpdaterMain>(
            ReadUpdaterArguments({"Updater", mode, "152", "Qirra", QString::number(processId), url}),
            Program.path());
        window->show();
        return window;
    }
    QString InstalledVersion() const
    {
        // The file is read anew on each call. The result is empty as long as no version was
        // written, which is what the refusal tests compare with.
        return TIniFile(Home.Path() + QStringLiteral("/udata/config.ini"))
            .ReadString("config", "version", "");
    }
    QStringList PatchFiles() const
    {
        return QDir(Program.path()).entryList({"patch_*", "script.dat", ".unpack-*"});
    }

    static inline std::unique_ptr<QTemporaryDir> ServerRoot;
    static inline std::unique_ptr<TestServerProcess> Server;
    DataRootGuard Home;
    QTemporaryDir Program;
    TTestSigner Signer;
};

TEST_F(UpdaterWindow, MainUpInstallsAZipWritesTheVersionRunsTheScriptAndRestartsQirra)
{
    const QString url =
        Publish("patch_152.zip",
                {{"plugin/new.so", "new"}, {"script.dat", "FILE COPY plugin/new.so plugin/copy.so\r\n"}});
    auto window = Open("MAIN_UP", url);
    SaveTestPicture(*window, "updater-downloading");
    EXPECT_EQ(window->PatchMode(), pmZip);
    EXPECT_TRUE(QFileInfo(window->PatchFile()).fileName().startsWith("patch_"));
    ASSERT_TRUE(WaitUntil([&] { return window->Status() == stUnextract; }));
    SaveTestPicture(*window, "updater-unpacking");
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));

    EXPECT_EQ(ReadWholeFile(Path("plugin/new.so")), "new");
    // The script copies a file that the same package brings, so this copy exists only if the
    // script ran after the unpacking.
    EXPECT_EQ(ReadWholeFile(Path("plugin/copy.so")), "new");
    EXPECT_EQ(InstalledVersion(), "152");
    EXPECT_TRUE(PatchFiles().isEmpty()) << PatchFiles().join(u' ').toStdString();
    // The restarted program is a process of its own and may write its record after the window is
    // hidden, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Record()) == "UPDATER_UP Qirra\n"; }));
}

TEST_F(UpdaterWindow, OpensCentredOnTheScreen)
{
    auto window = Open("MAIN_UP", Url("missing.zip"));
    EXPECT_EQ(window->geometry().center(), window->screen()->availableGeometry().center());
    // A missing package leaves the window open in the error state, so the test has to close it.
    ASSERT_TRUE(WaitUntil([&] { return window->Status() == stError; }));
    window->close();
}

TEST_F(UpdaterWindow, APackageWithUpdaterNewHandsOverToTheNewCopy)
{
    ASSERT_TRUE(WriteWholeFile(Path("Updater"), "old updater", true));
    const QString url =
        Publish("patch_152.7z",
                {{"Updater_New", ReadWholeFile(QStringLiteral(QIRRA_UPDATER)), TTestEntry::File, true}});
    auto window = Open("MAIN_UP", url);
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    // Qirra is started by the new copy, with the single argument.
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Record()) == "UPDATER_UP\n"; }));
    EXPECT_EQ(ReadWholeFile(Path("Updater")), ReadWholeFile(QStringLiteral(QIRRA_UPDATER)));
}

TEST_F(UpdaterWindow, MainUpRefusesAnUntrustedPackageAndShowsTheFailureArea)
{
    const struct
    {
        const char* Name;
        // Prepare runs when its case comes up, since several cases write the same package name.
        // The www folder is not emptied between cases, so NoSignature has to stay ahead of those
        // that leave patch_152.zip.sig behind.
        std::function<QString(UpdaterWindow&)> Prepare;
    } cases[] = {
        {"NoSignature",
         [](UpdaterWindow& t) {
             return t.Publish("patch_152.zip", {{"marker", "x"}}, false);
         }},
        {"OtherSigner",
         [](UpdaterWindow& t) {
             const QString url = t.Publish("patch_152.zip", {{"marker", "x"}}, false);
             // The temporary signer makes a key pair of its own, so the signature is well formed
             // but does not fit the key in the settings.
             EXPECT_TRUE(TTestSigner().SignFile(Www() + "/patch_152.zip"));
             return url;
         }},
        {"Tampered",
         [](UpdaterWindow& t) {
             const QString url = t.Publish("patch_152.7z", {{"marker", "x"}});
             QByteArray bytes = ReadWholeFile(Www() + "/patch_152.7z");
             // One bit is flipped after signing: the length stays the same and the signature no
             // longer fits the bytes.
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
             EXPECT_TRUE(WriteWholeFile(Www() + "/patch_152.7z", bytes));
             return url;
         }},
        {"PlainHttp",
         [](UpdaterWindow& t) {
             // The package is signed and served as usual; the scheme in the address is all that
             // differs.
             return t.Publish("patch_152.zip", {{"marker", "x"}}).replace(QStringLiteral("https:"), "http:");
         }},
        {"NotFound", [](UpdaterWindow& t) { return t.Url("missing.zip"); }},
        {"UnknownEnding",
         [](UpdaterWindow& t) {
             // The package writer makes a zip for endings other than .7z, and the file is signed,
             // so the ending is the one thing to refuse.
             return t.Publish("patch_152.tar", {{"marker", "x"}});
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        auto window = Open("MAIN_UP", test.Prepare(*this));
        ASSERT_TRUE(WaitUntil([&] { return window->Status() == stError; }));
        EXPECT_TRUE(window->FailureAreaShown());
        EXPECT_TRUE(window->isVisible());
        // Work that went on after the error would need a moment to show, so events run on before
        // files are checked for absence.
        RunEventsFor(std::chrono::milliseconds(100));
        EXPECT_FALSE(QFile::exists(Path("marker")));
        EXPECT_TRUE(PatchFiles().isEmpty());
        EXPECT_EQ(InstalledVersion(), "");
        if (QLatin1String(test.Name) == QLatin1String("OtherSigner"))
            SaveTestPicture(*window, "updater-failed");
        window->close();
    }
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(UpdaterWindow, PluginUpShowsAMessageAndEndsWhenTheDownloadFails)
{
    auto window = Open("PLUGIN_UP", Url("missing.exe"));
    QMessageBox* box = nullptr;
    // The box is a child of the window and appears once the download has failed. The condition
    // keeps the pointer for the checks below.
    ASSERT_TRUE(WaitUntil([&] { return (box = window->findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->text(),
              QStringLiteral("파일을 다운로드 할 수 없습니다.\r\n잠시 후 다시 시도해 주십시오."));
    EXPECT_FALSE(window->FailureAreaShown());
    SaveTestPicture(*box, "updater-download-message");
    box->accept();
    EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(UpdaterWindow, RunsASignedInstallerAndRestartsQirraOnlyForTheRuntime)
{
    const struct
    {
        QString Mode;
        // The script writes its arguments and a line end, so a run without arguments gives a bare
        // line end, while an installer that never ran gives an empty array.
        QByteArray InstallerArguments;
        QByteArray Restart;
    } cases[] = {
        {"PLUGIN_UP", "/verysilent\n", ""},
        {"MAIN_UP", "/verysilent\n", ""},
        {"WEBVIEW2_UP", "\n", "WEBVIEW2_UP Qirra\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Mode.toStdString());
        // The scripts append, so both records are removed or one case would read the lines of the
        // case before it.
        QFile::remove(Record());
        const QString installed = Home.Path() + "/installer.txt";
        QFile::remove(installed);
        auto window = Open(test.Mode, PublishInstaller("setup_152.exe", installed));
        ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
        EXPECT_EQ(ReadWholeFile(installed), test.InstallerArguments);
        if (!test.Restart.isEmpty()) {
            EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Record()) == test.Restart; }));
        }
        RunEventsFor(std::chrono::milliseconds(200)); // and nothing else is started
        EXPECT_EQ(ReadWholeFile(Record()), test.Restart);
        EXPECT_EQ(InstalledVersion(), "");
        EXPECT_TRUE(PatchFiles().isEmpty());
    }
}

// A package that cannot be unpacked is retried tick by tick; at the ninth tick
// the main program is ended. Then a .zip fails, and a .7z is replaced by the
// installer of the same address.
TEST_F(UpdaterWindow, RetriesUnpackingEndsQirraAtTheNinthTickThenGivesUp)
{
    const QString installed = Home.Path() + "/installer.txt";
    ASSERT_TRUE(QFile::remove(Path("Qirra")));
    // QFile::copy does not overwrite, hence the removal above. A script would run as its shell;
    // this copy runs as the program file Qirra itself.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Path("Qirra")));
    for (const QString& ending : {QStringLiteral("zip"), QStringLiteral("7z")}) {
        SCOPED_TRACE(ending.toStdString());
        QProcess qirra;
        qirra.start(Path("Qirra"), {"60"});
        ASSERT_TRUE(qirra.waitForStarted());
        // The entry that climbs out of the folder makes the unpacking fail. The good entry before
        // it shows that nothing of a failed package stays.
        const QString url = Publish("patch_152." + ending, {{"good", "x"}, {"../evil", "x"}});
        PublishInstaller("patch_152.exe", installed);
        auto window = Open("MAIN_UP", url, qirra.processId());
        // At 20 ms the nine ticks take about 180 ms.
        window->TimerUnPack().setInterval(20);
        ASSERT_TRUE(WaitUntil([&] { return window->Status() == stUnextract; }));
        // The process sleeps for 60 seconds, so an earlier end comes from the updater.
        ASSERT_TRUE(WaitUntil([&] { return qirra.state() == QProcess::NotRunning; }));
        if (ending == u"zip") {
            ASSERT_TRUE(WaitUntil([&] { return window->Status() == stError; }));
            EXPECT_TRUE(window->FailureAreaShown());
            SaveTestPicture(*window, "updater-unpack-failed");
            window->close();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
            // The record is shared by both turns and zip runs first: an installer started there
            // would leave a second line here.
            EXPECT_EQ(ReadWholeFile(installed), "/verysilent\n");
        }
        EXPECT_FALSE(QFile::exists(Path("good")));
        EXPECT_FALSE(QFile::exists(Program.filePath("../evil")));
        EXPECT_EQ(InstalledVersion(), "");
    }
}

} // namespace
