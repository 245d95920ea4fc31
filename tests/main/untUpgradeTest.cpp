#include "untUpgrade.h"
#include "LoginTestKit.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TestServerProcess.h"
#include "VqButton.h"
#include "VqUtils.h"
#include "untAddressConfig.h"
#include "untTrustedWebPage.h"
#include "untUpgradeHistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A stand-in Updater in a folder of its own writes each argument it got on a line.
class UpdaterStub
{
public:
    UpdaterStub()
    {
        const QString updater = FFolder.filePath(QStringLiteral("Updater"));
        WriteTestFile(updater,
                      QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"%1.part\"\n"
                                     "mv \"%1.part\" \"%1\"\n")
                          .arg(Record())
                          .toUtf8());
        QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Folder() const { return FFolder.path(); }
    QString Record() const { return FFolder.filePath(QStringLiteral("arguments.txt")); }
    QStringList Arguments() const
    {
        return QString::fromUtf8(ReadTestFile(Record())).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir FFolder;
};

// The prompts start the stub Updater and count the ends of the program.
class UpgradePrompts : public testing::Test, public IUpdaterHost
{
protected:
    UpgradePrompts()
    {
        Properties().Data.Main.NewVersion = 152;
        Folder = Updater.Folder();
        SetDialogPresenter([this](TfmDialog& dialog) {
            Dialogs.push_back(dialog.MessageText());
            return int(mrOk);
        });
    }
    ~UpgradePrompts() override { SetDialogPresenter({}); }

    QString UpdaterFolder() const override { return Folder; }
    void EndProgram() override { ++Ends; }

    static TVqButton* ButtonNamed(TfmDialog& prompt, const QString& name)
    {
        for (TVqButton* button : prompt.Buttons()) {
            if (button->objectName() == name)
                return button;
        }
        return nullptr;
    }

    TSignInDataRoot Root;
    UpdaterStub Updater;
    QString Folder;
    int Ends = 0;
    std::vector<QString> Dialogs;
};

QStringList ExpectedArguments(const QString& mode, const QString& address)
{
    return {mode, QStringLiteral("152"), QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
            QString::number(QCoreApplication::applicationPid()), address};
}

} // namespace

// Yes hands the patch of the server's version to Updater and only then ends
// the program; No closes the prompt and nothing else happens.
TEST_F(UpgradePrompts, YesStartsUpdaterWithTheExactCommandLineAndNoOnlyCloses)
{
    const struct
    {
        bool WebView;
        const char* Button;
        const char* Mode;
        const char* Address;
    } cases[] = {
        {false, "Yes", "MAIN_UP",
         "https://file.qirra.example:8007/file/api/down_proc.jsp?type=13&serverfile=patch_152.exe"},
        {true, "Yes", "WEBVIEW2_UP",
         "https://file.qirra.example:8007/file/api/"
         "down_proc.jsp?type=13&serverfile=MicrosoftEdgeWebView2RuntimeInstallerX86.exe"},
        {false, "No", nullptr, nullptr},
        {true, "No", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.WebView ? "web view " : "main ") + c.Button);
        QFile::remove(Updater.Record());
        Ends = 0;
        QWidget owner;
        owner.resize(400, 600);
        QPointer<TfmDialog> prompt;
        if (c.WebView) {
            prompt = ShowWebView2Prompt(*this);
        } else {
            ShowUpgradeDialog(QString(), QStringLiteral("키라의 새로운 버전이 있습니다."), {}, nullptr,
                              DialogButton(mbYes) | DialogButton(mbNo), *this)
                ->SetVersion(QStringLiteral("152"));
            prompt = UpgradePrompt();
        }
        ASSERT_TRUE(prompt);
        ASSERT_EQ(prompt->Buttons().size(), 2);
        EXPECT_EQ(prompt->Buttons().at(0)->objectName(), QStringLiteral("No"));
        ButtonNamed(*prompt, QString::fromLatin1(c.Button))->Click();
        EXPECT_TRUE(WaitUntil([&prompt] { return prompt.isNull(); }));
        if (c.Mode) {
            ASSERT_TRUE(WaitUntil([this] { return QFile::exists(Updater.Record()); }));
            EXPECT_EQ(Updater.Arguments(),
                      ExpectedArguments(QString::fromLatin1(c.Mode), QString::fromLatin1(c.Address)));
            EXPECT_TRUE(WaitUntil([this] { return Ends == 1; }));
        } else {
            RunEventsFor(200ms);
            EXPECT_FALSE(QFile::exists(Updater.Record()));
            EXPECT_EQ(Ends, 0);
        }
    }
    EXPECT_TRUE(Dialogs.empty());
}

// Without an Updater to start the program says so and keeps running.
TEST_F(UpgradePrompts, AnUpdaterThatCannotStartLeavesTheProgramRunning)
{
    QTemporaryDir empty;
    Folder = empty.path();
    TfmUpgrade* prompt = ShowUpgradeDialog(QString(), QStringLiteral("업그레이드 하시겠습니까?"), {}, nullptr,
                                           DialogButton(mbYes) | DialogButton(mbNo), *this);
    prompt->SetVersion(QStringLiteral("152"));
    ButtonNamed(*prompt, QStringLiteral("Yes"))->Click();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs.front(), QStringLiteral("업데이트 프로그램을 실행할 수 없습니다."));
    RunEventsFor(100ms);
    EXPECT_EQ(Ends, 0);
}

// The main window's prompt names the server's version; its Yes ends the program
// as the exit action does, once Updater runs.
TEST_F(UpgradePrompts, TheMainWindowsPromptCarriesTheVersionAndEndsThroughTheExitAction)
{
    TMainHandler handler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
    int exits = 0;
    handler.MainWindowHooks().CloseMainWindow = [&exits] { ++exits; };
    TUpgradeWindows upgrades(handler);
    upgrades.ShowUpgradePrompt(QStringLiteral("152"));
    const QPointer<TfmUpgrade> prompt = UpgradePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->Version(), QStringLiteral("152"));
    EXPECT_EQ(prompt->MessageText(),
              QStringLiteral("키라의 새로운 버전이 있습니다.\r\n\r\n업그레이드 하시겠습니까?"));
    upgrades.EndProgram();
    EXPECT_EQ(exits, 1);
    prompt->close();
}

TEST_F(UpgradePrompts, Pictures)
{
    TfmUpgrade* prompt = ShowUpgradeDialog(
        QString(), QStringLiteral("키라의 새로운 버전이 있습니다.\r\n\r\n업그레이드 하시겠습니까?"), {},
        nullptr, DialogButton(mbYes) | DialogButton(mbNo), *this);
    EXPECT_EQ(prompt->Buttons().at(1)->Caption(), QStringLiteral("예"));
    SaveTestPicture(*prompt, QStringLiteral("main-upgrade-prompt"));
    TfmUpgradeWebView2* webView = ShowWebView2Prompt(*this);
    EXPECT_EQ(webView->Title(), QStringLiteral("키라"));
    SaveTestPicture(*webView, QStringLiteral("main-upgrade-webview2-prompt"));
    prompt->close();
    webView->close();
}

// Nothing at start makes the web engine's profile; the first page does, with
// the web views' storage below the data root.
TEST(WebProfile, TheFirstPageKeepsTheWebEnginesFilesBelowTheDataRoot)
{
    TSignInDataRoot root;
    TTrustedWebPage page;
    const QString folder = GetDataRoot() + QStringLiteral("/CustomCache");
    EXPECT_EQ(page.profile(), QWebEngineProfile::defaultProfile());
    EXPECT_EQ(page.profile()->persistentStoragePath(), folder);
    EXPECT_EQ(ProgramWebProfile(), page.profile());
}

TEST(UpdateHistory, TheAnswerAndTheInstalledBuildChooseThePage)
{
    AddressConfig().ApiUrl = QStringLiteral("https://api.example");
    const struct
    {
        const char* Answer;
        int Installed;
        const char* Page; // empty: the window does not show
    } cases[] = {
        {R"({"ver_v":"153","pop_cn":""})", 153, "https://api.example/pcuh?device=PC&ver_cd=153"},
        {R"({"ver_v":153,"pop_cn":"https://notes.example/153"})", 153, "https://notes.example/153"},
        {R"({"ver_v":"-1","pop_cn":"none"})", -1, "https://api.example/pcuh?device=PC"},
        {R"({"ver_v":"152","pop_cn":""})", 153, ""},
        {R"({"pop_cn":"https://notes.example"})", 153, ""},
        {"<html>", 153, ""},
        {"[1]", 153, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        EXPECT_EQ(UpdateHistoryAddress(QByteArray(c.Answer), c.Installed), QString::fromLatin1(c.Page));
    }
    AddressConfig() = TAddressConfig();
}

namespace {

// The API server is the loopback test server, whose check names the demo's
// server build 151; the main settings hold the build Updater installed.
class UpdateHistoryWindow : public testing::Test
{
protected:
    UpdateHistoryWindow() : FOldAddresses(AddressConfig()) {}
    ~UpdateHistoryWindow() override
    {
        delete UpdateHistory();
        AddressConfig() = FOldAddresses;
    }

    TSignInDataRoot Root;
    TestServerProcess Server;
    QWidget Main;

private:
    TAddressConfig FOldAddresses;
};

} // namespace

// After a restart by Updater the main window asks for the history: it shows
// only for the build written in the main settings, and a second restart frees
// the window of the first.
TEST_F(UpdateHistoryWindow, ShowsAfterARestartOnlyForTheInstalledBuild)
{
    ASSERT_TRUE(Server.Start());
    ASSERT_TRUE(TrustExtraCaFile(Server.CaFile()));
    const QString api = QStringLiteral("https://127.0.0.1:%1").arg(Server.HttpPort());
    TMainHandler handler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
    TUpgradeWindows upgrades(handler);
    const struct
    {
        const char* Name;
        int Installed;
        bool ServerUp;
        bool Shown;
    } cases[] = {
        {"other build", 150, true, false},
        {"no server", 151, false, false},
        {"installed build", 151, true, true},
    };
    QPointer<TfmUpdateHistory> previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        AddressConfig().ApiUrl = c.ServerUp ? api : QStringLiteral("https://127.0.0.1:1");
        Properties().MainConfig().SetValueInt(QStringLiteral("config"), QStringLiteral("version"),
                                              c.Installed);
        upgrades.ShowUpdateHistory(&Main);
        const QPointer<TfmUpdateHistory> window = UpdateHistory();
        ASSERT_TRUE(window);
        EXPECT_TRUE(previous.isNull());
        EXPECT_EQ(window->parentWidget(), &Main);
        EXPECT_FALSE(window->isVisible());
        bool loaded = false;
        QObject::connect(window->Browser(), &QWebEngineView::loadFinished,
                         [&loaded](bool ok) { loaded = ok; });
        ASSERT_TRUE(WaitUntil([&window] { return !window || window->Checked(); }));
        if (!c.Shown) {
            EXPECT_TRUE(!window || !window->isVisible());
            previous = window;
            continue;
        }
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("업데이트 내역"));
        EXPECT_EQ(window->ClientArea()->size(), TfmUpdateHistory::HistoryClientSize);
        ASSERT_TRUE(WaitUntil([&loaded] { return loaded; }));
        EXPECT_EQ(window->Browser()->url().toString(), api + QStringLiteral("/pcuh?device=PC&ver_cd=151"));
        SaveTestPicture(*window, QStringLiteral("main-update-history"));
    }
}
