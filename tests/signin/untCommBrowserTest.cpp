/*
 * Checks which sizes, addresses and certificates the popup browser accepts, and what the about
 * window shows as its version. The certificate test loads real pages from TLS servers that run
 * inside the test process on the loopback address, so no outside host has a say in the result. A
 * load is judged by the outcome the browser reports, together with the page's address or title.
 * Where the popup's own closing is not the subject, tests delete it themselves before opening the
 * next.
 */
#include "untCommBrowser.h"
#include "LoginTestKit.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "untAbout.h"
#include "untSkinTitleBar.h"
#include "untTestCertificates.h"

#include <QFile>
#include <QLabel>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QWebEngineView>

#include <optional>

namespace {

using PopupBrowser = SignInWindows;

// The outer size to expect when the caller names none: the design's client area, the title bar and
// two pixels more each way.
const QSize DesignSize(TfmCommBrowser::DesignClientWidth + 2,
                       TfmCommBrowser::DesignClientHeight + TSkinTitleBar::BarHeight + 2);

// Holds letters outside ASCII, so the title read back matches only if the page's UTF-8 was decoded
// as such.
const QString PageTitle = QStringLiteral("공지 본문");

// One notice page over TLS on 127.0.0.1, under the certificate given.
class TlsPageServer
{
public:
    // The TLS configuration is complete before the server listens, so no connection can arrive
    // without it. The key is read as an elliptic curve key in PEM form, and the pair given has to
    // hold one.
    explicit TlsPageServer(const TPemPair& certificate)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificate.Certificate, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(certificate.Key, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey));
        // Asks the client for no certificate. The browser's check of this server's certificate is
        // not touched by it.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(configuration);
        // No port is given, so the system picks a free one; two servers can run side by side, and
        // Url reads the port afterwards.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QSslServer::pendingConnectionAvailable, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString Url() const { return QStringLiteral("https://127.0.0.1:%1/notice").arg(FServer.serverPort()); }

private:
    static void answer(QTcpSocket& socket)
    {
        // Peeking leaves the bytes in place: when a request comes in two pieces, the first call
        // returns here and the second sees the whole head up to its blank line.
        if (!socket.peek(socket.bytesAvailable()).contains("\r\n\r\n"))
            return;
        socket.readAll();
        const QByteArray page = "<html><head><title>" + PageTitle.toUtf8() + "</title></head></html>";
        // The length counts bytes, not letters: the four Hangul letters and the space of the title
        // alone take 4 * 3 + 1 = 13 bytes.
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                     "Content-Length: " +
                     QByteArray::number(page.size()) + "\r\n\r\n" + page);
        // Closes only after the bytes still waiting have been written.
        socket.disconnectFromHost();
    }

    QSslServer FServer;
};

// Whether the popup's page loaded, once it has ended loading.
std::optional<bool> LoadOf(TfmCommBrowser& window)
{
    // Starts empty to tell a failed load from one that never ended. An empty optional equals
    // neither true nor false, so a wait that runs out fails either expectation of the callers.
    std::optional<bool> loaded;
    QObject::connect(window.Browser(), &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    WaitUntil([&loaded] { return loaded.has_value(); });
    return loaded;
}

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
    // Width and height are judged apart: -1 by 480 keeps the design's width but takes the height
    // 480, and 420 by 0 does the reverse.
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
    // Deleting the newest popup sets the global to null; it does not fall back to the first one.
    delete second.data();
    EXPECT_EQ(CommBrowser(), nullptr);
}

// The page's way to close its popup: the address is never loaded.
TEST_F(PopupBrowser, SelfcloseAddressClosesTheWindowInsteadOfLoading)
{
    // A bare listener that answers nothing; a connection waiting on it would betray an attempt to
    // load the address.
    QTcpServer page;
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost));
    const QPointer<TfmCommBrowser> window = ShowCommBrowser(
        QString(), QStringLiteral("http://127.0.0.1:%1/done?selfclose=1").arg(page.serverPort()), 0, 0,
        nullptr, fdCenter);
    ASSERT_TRUE(WaitUntil([&window] { return window.isNull(); }));
    // The window may vanish before a request already on its way arrives, so events run a little
    // longer before the listener is asked.
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(page.hasPendingConnections());
}

// An address a server names opens only on the web: a local file or other scheme shows nothing.
TEST_F(PopupBrowser, OnlyWebAddressesOpen)
{
    // The web engine could show both of these without any network, so a popup that passed them on
    // would be caught.
    for (const char* address : {"file:///etc/os-release", "data:text/html,<title>data</title>"}) {
        TfmCommBrowser* window =
            ShowCommBrowser(QStringLiteral("공지"), QString::fromLatin1(address), 0, 0, nullptr, fdCenter);
        EXPECT_EQ(LoadOf(*window), false) << address;
        EXPECT_TRUE(window->Browser()->url().isEmpty()) << address;
        EXPECT_FALSE(window->Browser()->title().contains(QStringLiteral("data"))) << address;
        delete window;
    }
}

// The popup trusts the authorities the program trusts, the extra CA file's among
// them, and no others.
TEST_F(PopupBrowser, APageShowsOnlyUnderAnAuthorityTheProgramTrusts)
{
    const TPemPair authority = MakeCertificateAuthority(QStringLiteral("Qirra Private CA"));
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    // A fatal failure inside a helper ends only the helper; this macro ends the test too.
    ASSERT_NO_FATAL_FAILURE(WriteTestFile(caFile, authority.Certificate));
    ASSERT_TRUE(TrustExtraCaFile(caFile));
    // Both server certificates name the host that Url uses, so a refusal comes from the issuer and
    // not from a wrong host name.
    const QStringList hosts = {QStringLiteral("127.0.0.1")};
    TlsPageServer trusted(MakeServerCertificate(authority, hosts));
    TlsPageServer unknown(MakeUntrustedServerCertificate(hosts));
    // The extra authority is already trusted when the unknown server is tried, so trusting one
    // must not let in another.
    for (const auto& [url, shown] : {std::pair(unknown.Url(), false), std::pair(trusted.Url(), true)}) {
        TfmCommBrowser* window = ShowCommBrowser(QStringLiteral("공지"), url, 0, 0, nullptr, fdCenter);
        EXPECT_EQ(LoadOf(*window), shown) << url.toStdString();
        EXPECT_EQ(window->Browser()->title() == PageTitle, shown) << url.toStdString();
        delete window;
    }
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
    // Closing writes out buffered bytes before the about window reads the file. The version ends
    // at the zero byte: the dots after it must not reach the label.
    file.close();
    const struct
    {
        QString File;
        const char* Label;
    } cases[] = {
        {program, "Ver. 1.2.3.4(151)"},
        {dir.filePath(QStringLiteral("missing")), "Ver. "},
    };
    // The file holds no build number, so the 151 in the label comes from the program. Without a
    // file the label keeps its bare prefix and drops the build too.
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
    // Asks for more than 1000 ink pixels inside the picture's square, so an empty or nearly empty
    // picture fails.
    EXPECT_GT(
        CountInkPixels(picture,
                       QRect(about->findChild<QLabel*>(QStringLiteral("imgProgram"))->mapTo(about, QPoint()),
                             QSize(TfmAbout::PictureSize, TfmAbout::PictureSize))),
        1000);
    SaveTestPicture(*about, QStringLiteral("signin-about"));
    // No fixture stands behind this test to tidy up, so it closes the window itself and waits
    // until it is gone.
    about->close();
    ASSERT_TRUE(WaitUntil([] { return AboutWindow() == nullptr; }));
}
