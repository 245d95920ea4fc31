/*
 * Tests how TLS certificates for testing are made, stored and judged by a client. The first test
 * works on a folder of PEM files and compares their bytes to tell a kept file from one made again.
 * The second puts each certificate behind a real QSslServer and connects a client that trusts a
 * single CA.
 */
#include "untTestCertificates.h"
#include "TestImspClient.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TestCertificates, FolderIsMadeOnceWithPrivateKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("certs"));
    const TTestCertificateFiles files = EnsureTestCertificates(folder);
    // Qt reports the current user's rights beside the owner's, so the User bits are masked out
    // first. What remains must be read and write for the owner, with nothing for group or others.
    for (const QString& key : {files.CaKey, files.ServerKey})
        EXPECT_EQ(QFileInfo(key).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << key.toStdString();
    const QByteArray ca = readAll(files.CaCertificate);
    const QByteArray server = readAll(files.ServerCertificate);
    const QSslCertificate serverCertificate(server, QSsl::Pem);
    EXPECT_EQ(serverCertificate.issuerDisplayName(), QSslCertificate(ca, QSsl::Pem).subjectDisplayName());
    const auto names = serverCertificate.subjectAlternativeNames();
    EXPECT_TRUE(names.contains(QSsl::IpAddressEntry, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(names.contains(QSsl::DnsEntry, QStringLiteral("localhost")));

    // A second call on a filled folder must leave both certificates alone; newly made ones would
    // differ in their bytes.
    EnsureTestCertificates(folder);
    EXPECT_EQ(readAll(files.CaCertificate), ca);
    EXPECT_EQ(readAll(files.ServerCertificate), server);

    // A lost server key gives a new server certificate under the same CA.
    QFile::remove(files.ServerKey);
    EnsureTestCertificates(folder);
    EXPECT_EQ(readAll(files.CaCertificate), ca);
    EXPECT_NE(readAll(files.ServerCertificate), server);
}

TEST(TestCertificates, OnlyATrustedCertificateForTheHostPassesVerification)
{
    const TPemPair ca = MakeCertificateAuthority(QStringLiteral("Test CA"));
    const struct
    {
        const char* Name;
        TPemPair Server;
        QSslError::SslError Error;
    } cases[] = {
        {"for 127.0.0.1", MakeServerCertificate(ca, {QStringLiteral("127.0.0.1")}), QSslError::NoError},
        {"for another host", MakeServerCertificate(ca, {QStringLiteral("other.example")}),
         QSslError::HostNameMismatch},
        {"from an unknown CA", MakeUntrustedServerCertificate({QStringLiteral("127.0.0.1")}),
         QSslError::UnableToGetLocalIssuerCertificate},
    };
    for (const auto& item : cases) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(item.Server.Certificate, QSsl::Pem));
        tls.setPrivateKey(QSslKey(item.Server.Key, QSsl::Ec));
        QSslServer server;
        server.setSslConfiguration(tls);
        // No port is given, so the system picks a free one, which serverPort then tells the
        // client.
        ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost)));
        TTestImspClient client(QSslCertificate(ca.Certificate, QSsl::Pem));
        const bool encrypted = client.Connect(server.serverPort());
        EXPECT_EQ(encrypted, item.Error == QSslError::NoError) << item.Name;
        // NoError marks the row that has to connect, and there the search must find nothing. In
        // the other rows the connection fails and the row's own error must be among those
        // collected, so a failure for another reason does not pass.
        const auto errors = client.SslErrors();
        EXPECT_EQ(std::any_of(errors.cbegin(), errors.cend(),
                              [&item](const QSslError& error) { return error.error() == item.Error; }),
                  !encrypted)
            << item.Name;
    }
    // A host name with letters outside ASCII is refused with an exception instead of giving a
    // certificate.
    EXPECT_THROW(MakeServerCertificate(ca, {QStringLiteral("호스트.example")}), ETestCertificateError);
}

} // namespace
