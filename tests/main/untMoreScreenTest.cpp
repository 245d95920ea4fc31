/*
 * Runs the main window against a test server process to check the "more" screen and the banner,
 * and checks the inquiry mail address separately. SignIn starts the server, points the address
 * settings at it, builds the program and its window, and logs in through the login window. It has
 * to come first in a fixture test, because the panel pointers are null until it has found them.
 * Addresses meant for a browser or mail program end up in a recorder, where they can be compared
 * as text.
 */
#include "untMoreScreen.h"
#include "LoginTestKit.h"
#include "MainServiceFakes.h"
#include "MainWindowViews.h"
#include "TestMouse.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "untBannerPanel.h"
#include "untLogin.h"
#include "untMainScreens.h"
#include "untZOLMain.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

namespace {

// Takes the addresses the program would open in a browser or mail program.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices keeps one handler per scheme for the whole process and calls it by the name
    // of its slot, so renaming Open without changing this string would break the recording.
    UrlRecorder()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~UrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QStringList Opened;

public Q_SLOTS:
    // The fully encoded form keeps escapes such as %5B, which the default form of toString may
    // decode and which the tests compare.
    void Open(const QUrl& url) { Opened.append(url.toString(QUrl::FullyEncoded)); }
};

// The main window with the "more" screen and the banner, signed in on a server
// whose login answer asks for advertisements and points.
class MoreScreen : public SignInWindows
{
protected:
    MoreScreen() : AdServer(ShippedDataPath(QStringLiteral("testserver/banner.json"))) {}
    // The body runs before the members are destroyed, so the window goes while the program and the
    // views are still there. Deleting null is harmless if the sign-in never got as far as the
    // window.
    ~MoreScreen() override { delete Main.data(); }

    void SignIn()
    {
        // The port and the CA file are taken from the running server, so it starts before the
        // settings are filled. The settings in turn are in place before the window starts.
        ASSERT_TRUE(AdServer.Start());
        ASSERT_TRUE(TrustExtraCaFile(AdServer.CaFile()));
        AddressConfig().VqsAddress = QString::fromStdString(AdServer.ServerList());
        AddressConfig().ApiUrl = QStringLiteral("https://127.0.0.1:%1").arg(AdServer.HttpPort());
        AddressConfig().FileUrl = AddressConfig().ApiUrl + QStringLiteral("/file/api");
        AddressConfig().TlsCaFile = AdServer.CaFile();
        Properties().WriteText(MoreSettings::PointsAddress.Key,
                               AddressConfig().ApiUrl + QStringLiteral("/api/user_info"));
        Program = std::make_unique<TTestProgram>(Handler, State, Account);
        Main = new TfmZOLMain(Program->Session);
        Views = std::make_unique<TMainWindowViews>(*Main);
        Main->Start();
        TfmLogin* login = LoginWindow();
        ASSERT_NE(login, nullptr);
        // The fields are filled in and the button is pressed after the login window has finished
        // its notice check.
        ASSERT_TRUE(WaitUntil([login] { return login->NoticeChecked(); }));
        login->UserIDEdit()->setText(QStringLiteral("adfan01"));
        login->PasswordEdit()->setText(QStringLiteral("demo1234!"));
        login->LoginButton()->Click();
        ASSERT_TRUE(WaitUntil([this] { return Properties().Data.Main.IsLoginning && Main->isVisible(); }));
        More = Main->findChild<TMoreScreen*>();
        Banner = Main->findChild<TBannerPanel*>();
        ASSERT_NE(More, nullptr);
        ASSERT_NE(Banner, nullptr);
    }

    TestServerProcess AdServer;
    std::unique_ptr<TTestProgram> Program;
    QPointer<TfmZOLMain> Main;
    std::unique_ptr<TMainWindowViews> Views;
    // Both panels are found inside Main and belong to it, so these pointers are valid just as long
    // as the window lives.
    TMoreScreen* More = nullptr;
    TBannerPanel* Banner = nullptr;
    UrlRecorder Urls;
};

} // namespace

TEST(InquiryMail, EveryPartIsEncoded)
{
    // The user name holds "&" and "=". Encoded as %26 and %3D they stay inside the subject instead
    // of starting a cc field.
    EXPECT_EQ(InquiryMailUrl(QStringLiteral("help@qirra.example"), QStringLiteral("kim&cc=x")),
              QStringLiteral(
                  "mailto:help@qirra.example?subject=%5Bkim%26cc%3Dx%5D%EB%8B%98%EC%9D%98%20%EB%AC%B8%EC%"
                  "9D%98%EB%82%B4%EC%9A%A9&body=%ED%82%A4%EB%9D%BC%20%EB%AC%B8%EC%9D%98%EC%9E%85%EB%8B%88%"
                  "EB%8B%A4"));
    // The same goes for the address: its "?" becomes %3F, so the bcc stays part of the address and
    // the real query starts at the subject.
    EXPECT_TRUE(InquiryMailUrl(QStringLiteral("a@b.example?bcc=c@d.example"), QStringLiteral("u"))
                    .startsWith(u"mailto:a@b.example%3Fbcc%3Dc@d.example?subject="));
}

TEST_F(MoreScreen, ShowsTheBannerPointsAndFunctionsAfterSignIn)
{
    SignIn();
    // The hidden advertisement (an even "expsr_set") never joins the rotation.
    ASSERT_TRUE(WaitUntil([this] { return Banner->isVisible() && Banner->BannerIndex() == 0; }));
    EXPECT_EQ(DispatchData().AdvrtsList.Count(), 2);

    Main->Screens().PressTab(ttMore);
    Main->ScreenMode(smMore);
    ASSERT_TRUE(WaitUntil([this] { return More->PointLabel()->text() == u"1,250 골드"; }));
    EXPECT_TRUE(More->PointPanel()->isVisible());
    // The background follows the text: it ends 10 pixels past the right edge of the label.
    EXPECT_EQ(More->PointBackground()->width(), More->PointLabel()->x() + More->PointLabel()->width() + 10);
    EXPECT_EQ(Main->Screens().MoreUserNameLabel()->text(), u"배너왕");
    EXPECT_FALSE(More->PhotoImage()->pixmap().isNull());
    SaveTestPicture(*Main, QStringLiteral("more-screen"));

    // The buttons stand in three columns. Inquiry is in the third column of the first row, About
    // in the second column of the second row.
    const int third = More->FunctionPanel()->width() / 3;
    EXPECT_EQ(More->FunctionButton(TMoreAction::Inquiry)->pos(), QPoint(third * 2, 0));
    EXPECT_EQ(More->FunctionButton(TMoreAction::About)->pos(), QPoint(third, TMoreScreen::FunctionHeight));

    // Drops the calls recorded during sign-in. Of the four clicks below, Settings opens a window
    // and the other three open addresses, recorded in the order of the clicks.
    Program->Windows.Calls.clear();
    for (TMoreAction action :
         {TMoreAction::Settings, TMoreAction::Notice, TMoreAction::Inquiry, TMoreAction::Help})
        ClickMouse(*More->FunctionButton(action), QPoint(20, 20));
    EXPECT_EQ(Program->Windows.Calls, QStringList{QStringLiteral("settings")});
    ASSERT_EQ(Urls.Opened.size(), 3);
    EXPECT_EQ(Urls.Opened.at(0), AddressConfig().NoticeUrl);
    // The server names no operator address: the setting's default takes the mail.
    EXPECT_TRUE(Urls.Opened.at(1).startsWith(u"mailto:help@qirra.example?subject=%5Badfan01%5D"))
        << Urls.Opened.at(1).toStdString();
    EXPECT_EQ(Urls.Opened.at(2), AddressConfig().HelpUrl);
}

TEST_F(MoreScreen, SignOutStopsTheBanner)
{
    SignIn();
    ASSERT_TRUE(WaitUntil([this] { return Banner->BannerIndex() == 0; }));
    Main->MessengerLogout(false, false);
    // Signing out takes effect before MessengerLogout returns, so nothing is waited for here. The
    // index -1 means that no banner is current.
    EXPECT_FALSE(Banner->isVisible());
    EXPECT_EQ(Banner->BannerIndex(), -1);
}

#include "untMoreScreenTest.moc"
