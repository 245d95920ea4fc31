#include "untCommBrowser.h"
#include "LoginTestKit.h"
#include "TestPictures.h"
#include "untAbout.h"
#include "untSkinTitleBar.h"

#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QWebEngineView>

namespace {

using PopupBrowser = SignInWindows;

const QSize DesignSize(TfmCommBrowser::DesignClientWidth + 2,
                       TfmCommBrowser::DesignClientHeight + TSkinTitleBar::BarHeight + 2);

} // namespace

TEST_F(PopupBrowser, SizeIsTakenOnlyWhenAboveZero)
{
    const struct
    {
        int Width;
        int Height;
        QSize Expected;
    } cases[] = {
        {0, 0, DesignSize},
        {350, 500, QSize(350, 500)},
        {-1, 480, QSize(DesignSize.width(), 480)},
        {420, 0, QSize(420, DesignSize.height())},
    };
    for (const auto& c : cases) {
        TfmCommBrowser* window =
            ShowCommBrowser(QStringLiteral("공지"), QStringLiteral("https://127.0.0.1:1/"), c.Width, c.Height,
                            nullptr, fdCenter);
        EXPECT_EQ(window->size(), c.Expected) << c.Width << "x" << c.Height;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("공지"));
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_FALSE(window->ClosePanel()->isVisibleTo(window));
        delete window;
    }
}

TEST_F(PopupBrowser, EachCallMakesAWindowAndTheGlobalNamesTheLast)
{
    const QPointer<TfmCommBrowser> first = ShowCommBrowser(
        QStringLiteral("a"), QStringLiteral("https://127.0.0.1:1/a"), 0, 0, nullptr, fdCenter);
    const QPointer<TfmCommBrowser> second = ShowCommBrowser(
        QStringLiteral("b"), QStringLiteral("https://127.0.0.1:1/b"), 0, 0, nullptr, fdCenter);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(CommBrowser(), second.data());
    EXPECT_TRUE(second->Browser()->url().isEmpty()) << "the address opens a moment later";
    delete second.data();
    EXPECT_EQ(CommBrowser(), nullptr);
}

// The page's way to close its popup: the address is never loaded.
TEST_F(PopupBrowser, SelfcloseAddressClosesTheWindowInsteadOfLoading)
{
    QTcpServer page;
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost));
    const QPointer<TfmCommBrowser> window = ShowCommBrowser(
        QString(), QStringLiteral("http://127.0.0.1:%1/done?selfclose=1").arg(page.serverPort()), 0, 0,
        nullptr, fdCenter);
    ASSERT_TRUE(WaitUntil([&window] { return window.isNull(); }));
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(page.hasPendingConnections());
}

TEST(AboutWindow, ShowsTheProgramFilesVersionAndTheBuild)
{
    EXPECT_EQ(AboutVersionText({1, 2, 3, 4}, 151), QStringLiteral("1.2.3.4(151)"));
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Qirra"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Split, so this program's own file does not carry the marker.
    file.write(QByteArray("ELF...QIRRA-FILE") + "VERSION=1.2.3.4" + QByteArray(1, '\0') + "...");
    file.close();
    const struct
    {
        QString File;
        const char* Label;
    } cases[] = {
        {program, "Ver. 1.2.3.4(151)"},
        {dir.filePath(QStringLiteral("missing")), "Ver. "},
    };
    for (const auto& c : cases) {
        TfmAbout about(nullptr, c.File);
        EXPECT_EQ(about.VersionLabel()->text(), QString::fromLatin1(c.Label));
        EXPECT_EQ(about.windowTitle(), QStringLiteral("프로그램 정보"));
        EXPECT_EQ(about.size(),
                  QSize(TfmAbout::ClientWidth + 2, TfmAbout::ClientHeight + TSkinTitleBar::BarHeight + 2));
    }
}

TEST(AboutWindow, OneWindowAtATimeAndPicture)
{
    TfmAbout* about = TfmAbout::ShowAbout(nullptr);
    EXPECT_EQ(TfmAbout::ShowAbout(nullptr), about);
    EXPECT_EQ(AboutWindow(), about);
    const QImage picture = RenderWidget(*about);
    EXPECT_GT(
        CountInkPixels(picture,
                       QRect(about->findChild<QLabel*>(QStringLiteral("imgProgram"))->mapTo(about, QPoint()),
                             QSize(TfmAbout::PictureSize, TfmAbout::PictureSize))),
        1000);
    SaveTestPicture(*about, QStringLiteral("signin-about"));
    about->close();
    ASSERT_TRUE(WaitUntil([] { return AboutWindow() == nullptr; }));
}
