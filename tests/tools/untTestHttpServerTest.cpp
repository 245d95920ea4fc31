#include "untTestServer.h"

#include "EventWait.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

class TestHttpServer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FCertDir.isValid());
        const TTestCertificateFiles files = EnsureTestCertificates(FCertDir.path());
        FCa = QSslCertificate::fromPath(files.CaCertificate).value(0);
        FServer.Start(QHostAddress(QHostAddress::LocalHost), 0, 0, 0, files);
    }

    // An encrypted connection to the HTTP port; check isEncrypted().
    std::unique_ptr<QSslSocket> Connect()
    {
        auto socket = std::make_unique<QSslSocket>();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({FCa});
        socket->setSslConfiguration(tls);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), FServer.HttpPort());
        WaitUntil([&socket] {
            return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState;
        });
        return socket;
    }

    QTemporaryDir FCertDir;
    QSslCertificate FCa;
    TTestServer FServer{TTestServerData()};
};

// What the server sent before it closed the connection; empty when it kept it
// open. The bound is generous: pushing megabytes through TLS in one thread is
// slow under AddressSanitizer.
QByteArray answerUntilClosed(QSslSocket& socket)
{
    QByteArray answer;
    const bool closed = WaitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        std::chrono::seconds(30));
    return closed ? answer + socket.readAll() : QByteArray();
}

} // namespace

TEST_F(TestHttpServer, OversizedHeaderIsRefusedWhileOthersAreServed)
{
    const auto flood = Connect();
    const auto normal = Connect();
    ASSERT_TRUE(flood->isEncrypted() && normal->isEncrypted());
    flood->write("GET /nothing HTTP/1.1\r\nX-Flood: " + QByteArray(8 * 1024 * 1024, 'a'));
    normal->write("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(answerUntilClosed(*normal).startsWith("HTTP/1.1 404 "));
    EXPECT_TRUE(answerUntilClosed(*flood).startsWith("HTTP/1.1 431 "));
}

// A request that stops half-way, in its header or in the body it announced,
// is answered 408 and closed once its time is up.
TEST_F(TestHttpServer, RequestNotInWithinTheTimeOutIsRefusedAndClosed)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"half a header", "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
        {"half a body", "POST /test/message HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\n"
                        "roomid=r1&userid="},
    };
    FServer.HttpServer().SetRequestTimeout(std::chrono::milliseconds(300));
    for (const auto& [name, bytes] : cases) {
        const auto slow = Connect();
        ASSERT_TRUE(slow->isEncrypted()) << name;
        slow->write(bytes);
        EXPECT_TRUE(answerUntilClosed(*slow).startsWith("HTTP/1.1 408 ")) << name;
    }
}
