#include "EventWait.h"
#include "TestFiles.h"
#include "TestServerProcess.h"
#include "VqHTTP.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QTemporaryDir>

namespace {

// A blocking form POST to the loopback server's HTTPS port.
TVqHTTP& requestOver(TVqHTTP& http, quint16 port)
{
    http.SetBlockMode(true);
    http.SetURL(QStringLiteral("https://127.0.0.1:%1/api/ntccheck").arg(port));
    http.RequestHTTPData();
    return http;
}

} // namespace

// The default trust store is process-wide, so the whole story runs in one test:
// refused before, accepted after, and the system's authorities still listed.
TEST(TrustExtraCaFile, MakesThePrivateCaTrustedBesideTheSystemOnes)
{
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    TVqHTTP before;
    EXPECT_FALSE(requestOver(before, server.HttpPort()).Success());
    EXPECT_TRUE(before.StatusCode().isEmpty()) << "the handshake must fail, not the route";

    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("not.pem"));
    ASSERT_NO_FATAL_FAILURE(WriteTestFile(notPem, "no certificate here\n"));
    const qsizetype authoritiesBefore = QSslConfiguration::defaultConfiguration().caCertificates().size();
    EXPECT_FALSE(TrustExtraCaFile(notPem));
    EXPECT_FALSE(TrustExtraCaFile(dir.filePath(QStringLiteral("missing.pem"))));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), authoritiesBefore);

    ASSERT_TRUE(TrustExtraCaFile(server.CaFile()));
    TVqHTTP after;
    EXPECT_TRUE(requestOver(after, server.HttpPort()).Success());
    EXPECT_EQ(after.StatusCode(), QStringLiteral("200"));

    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate& system : QSslConfiguration::systemCaCertificates())
        ASSERT_TRUE(trusted.contains(system)) << system.subjectDisplayName().toStdString();
    const qsizetype count = trusted.size();
    ASSERT_TRUE(TrustExtraCaFile(server.CaFile()));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), count) << "added once";
}

// Loaded on a worker: a request started right away waits for the authorities
// instead of failing its handshake, and a waiter hears of the end once.
TEST(TrustExtraCaFile, InTheBackgroundRequestsWaitForIt)
{
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    int told = 0;
    QObject context;
    TrustExtraCaFileInBackground(server.CaFile());
    WhenTrustedAuthoritiesReady(&context, [&told] { ++told; });
    TVqHTTP request;
    EXPECT_TRUE(requestOver(request, server.HttpPort()).Success());
    EXPECT_TRUE(TrustedAuthoritiesReady());
    ASSERT_TRUE(WaitUntil([&told] { return told == 1; }));
    WhenTrustedAuthoritiesReady(&context, [&told] { ++told; });
    EXPECT_EQ(told, 2) << "after the end a waiter is called at once";
}

// Connecting to an address, the certificate is still checked against the name asked for.
TEST(TrustExtraCaFile, ConnectAddressKeepsTheCertificateCheckOnTheName)
{
    TestServerProcess server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(TrustExtraCaFile(server.CaFile()));
    const std::pair<const char*, bool> cases[] = {{"localhost", true}, {"pinned.invalid", false}};
    for (const auto& [host, verified] : cases) {
        TVqHTTP http;
        http.SetBlockMode(true);
        http.SetConnectAddress(QHostAddress(QHostAddress::LocalHost));
        http.SetURL(
            QStringLiteral("https://%1:%2/api/ntccheck").arg(QLatin1String(host)).arg(server.HttpPort()));
        http.RequestHTTPData();
        EXPECT_EQ(http.Success(), verified) << host;
    }
}
