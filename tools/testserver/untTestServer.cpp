/*
 * Runs the test server's three TLS listeners and passes what arrives on them to registered
 * handlers. The constructor fills two packet handler tables and the HTTP route table; Start then
 * gives all three listeners one TLS configuration and opens them, or throws with none of them left
 * listening. On the two packet ports an accepted socket becomes a connection object whose packets
 * go through Dispatch, which checks that a handler exists and that the sender is signed in where
 * the handler asks for it. The handlers share one context, which holds the seed data and the
 * sessions.
 */
#include "untTestServer.h"

#include "ZOLPacketCodes.h"
#include "untTestAccountRoutes.h"
#include "untTestBannerRoutes.h"
#include "untTestBuddyEdits.h"
#include "untTestChat.h"
#include "untTestChatFiles.h"
#include "untTestConnection.h"
#include "untTestDirectory.h"
#include "untTestFileServer.h"
#include "untTestMainLists.h"
#include "untTestNoticeHandlers.h"
#include "untTestPhotoFiles.h"
#include "untTestPluginRoutes.h"
#include "untTestPreviewRoutes.h"
#include "untTestProfileHandlers.h"
#include "untTestRooms.h"
#include "untTestSession.h"
#include "untTestSettingsHandlers.h"
#include "untTestSignUpRoutes.h"
#include "untTestStaticFiles.h"
#include "untTestUpdateRoutes.h"
#include "untVqLogger.h"

#include <QFile>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {

// QSslServer counts the connections still in their handshake as pending and
// stops accepting while there are this many, so each handshake runs beside the
// others up to here; the time-out drops those that stall.
constexpr int ConcurrentHandshakes = 1000;

// An empty file passes here; it gives a null certificate or key, which tlsConfiguration() refuses.
QByteArray readPem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETestServerError("cannot read " + path.toStdString());
    return file.readAll();
}

QSslConfiguration tlsConfiguration(const TTestCertificateFiles& files)
{
    const QSslCertificate certificate(readPem(files.ServerCertificate), QSsl::Pem);
    // Only an elliptic-curve key is read: an RSA key comes out null and is refused below. The TLS
    // 1.2 suites offered are ECDSA ones, which need such a key.
    const QSslKey key(readPem(files.ServerKey), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (certificate.isNull() || key.isNull())
        throw ETestServerError("the server certificate or key cannot be read");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setCiphers(ForwardSecretAeadCiphers());
    // Clients are not asked for a certificate; signing in happens in the packets.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QString codeText(qint32 code)
{
    // Cast to unsigned, so a negative code shows its bits and no minus sign: -1 gives 0xffffffff.
    return QStringLiteral("0x%1").arg(static_cast<quint32>(code), 0, 16);
}

} // namespace

QList<QSslCipher> ForwardSecretAeadCiphers()
{
    // TLS 1.3 suites all have ephemeral key exchange; the 1.2 ones are named.
    static const QStringList names = {
        QStringLiteral("TLS_AES_128_GCM_SHA256"),        QStringLiteral("TLS_AES_256_GCM_SHA384"),
        QStringLiteral("TLS_CHACHA20_POLY1305_SHA256"),  QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256"),
        QStringLiteral("ECDHE-ECDSA-AES256-GCM-SHA384"), QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"),
    };
    // Filtering the supported suites drops names the TLS library does not have, and the result
    // keeps the library's order, not that of the names above.
    QList<QSslCipher> ciphers;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        if (names.contains(cipher.name()))
            ciphers.append(cipher);
    }
    return ciphers;
}

TTestServer::TTestServer(TTestServerData data, QObject* parent) : QObject(parent)
{
    FContext.Data = std::move(data);
    RegisterAddressServiceHandlers(FAddressHandlers);
    RegisterSessionHandlers(FImspHandlers);
    RegisterDirectoryHandlers(FImspHandlers);
    RegisterBuddyEditHandlers(FImspHandlers, FHttpRoutes);
    RegisterRoomHandlers(FImspHandlers, FHttpRoutes);
    RegisterChatHandlers(FImspHandlers, FHttpRoutes);
    RegisterMainListHandlers(FImspHandlers);
    RegisterNoticeHandlers(FImspHandlers);
    RegisterUpdateRoutes(FHttpRoutes);
    RegisterProfileHandlers(FImspHandlers, FHttpRoutes);
    RegisterSettingsHandlers(FImspHandlers);
    RegisterSignUpRoutes(FHttpRoutes);
    RegisterAccountRoutes(FHttpRoutes);
    RegisterRequestLogRoute(FHttpRoutes, FRequestLog);
    TTestFileTypes fileTypes;
    RegisterMasterFileTypes(fileTypes);
    RegisterPhotoFileTypes(fileTypes);
    RegisterPluginRoutes(FHttpRoutes, fileTypes);
    RegisterBannerRoutes(FHttpRoutes, fileTypes);
    RegisterChatFileRoutes(FHttpRoutes, fileTypes);
    // The types are moved away here, so a registration that takes fileTypes has to come before
    // this one.
    RegisterFileServerRoutes(FHttpRoutes, std::move(fileTypes));
    SetHandshakeTimeout(TestServerHandshakeTimeout);
    connect(&FAddressServer, &QSslServer::pendingConnectionAvailable, this,
            [this] { Accept(FAddressServer, FAddressHandlers, QStringLiteral("VqS"), nullptr); });
    connect(&FImspServer, &QSslServer::pendingConnectionAvailable, this,
            [this] { Accept(FImspServer, FImspHandlers, QStringLiteral("IMS"), &FRequestLog); });
}

void TTestServer::SetHandshakeTimeout(std::chrono::milliseconds timeout)
{
    // Qt takes plain milliseconds as an int: 5 s becomes 5000.
    for (QSslServer* server : {&FAddressServer, &FImspServer, &FHttpServer.Server()})
        server->setHandshakeTimeout(static_cast<int>(timeout.count()));
}

void TTestServer::ServeStaticFiles(const QString& folder)
{
    RegisterStaticFileRoutes(FHttpRoutes, folder);
    RegisterPreviewRoutes(FHttpRoutes, folder);
}

void TTestServer::Start(const QHostAddress& host, quint16 addressPort, quint16 imspPort, quint16 httpPort,
                        const TTestCertificateFiles& files)
{
    const QSslConfiguration configuration = tlsConfiguration(files);
    for (QSslServer* server : {&FAddressServer, &FImspServer, &FHttpServer.Server()}) {
        server->setSslConfiguration(configuration);
        server->setMaxPendingConnections(ConcurrentHandshakes);
    }
    // Each failure closes the listeners opened before it, so a Start that throws leaves none of
    // the three ports taken.
    if (!FImspServer.listen(host, imspPort))
        throw ETestServerError("messaging server: " + FImspServer.errorString().toStdString());
    if (!FAddressServer.listen(host, addressPort)) {
        FImspServer.close();
        throw ETestServerError("address service: " + FAddressServer.errorString().toStdString());
    }
    if (!FHttpServer.Server().listen(host, httpPort)) {
        FImspServer.close();
        FAddressServer.close();
        throw ETestServerError("HTTP server: " + FHttpServer.Server().errorString().toStdString());
    }
    // Read back after listen(): with imspPort 0 the argument stays 0, while serverPort() gives the
    // port the system chose.
    FContext.Imsp = {host.toString(), FImspServer.serverPort()};
}

void TTestServer::Accept(QSslServer& server, const TTestHandlerTable& table, const QString& serverName,
                         TTestRequestLog* log)
{
    // One signal may stand for several waiting connections, so the queue is emptied until it gives
    // null.
    while (QTcpSocket* pending = server.nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(pending);
        if (!socket) {
            pending->deleteLater();
            continue;
        }
        const int number = log ? log->Open() : 0;
        // The lambda keeps a reference to the table, so the table must outlive its use here; the
        // constructor passes members of this server.
        auto* connection = new TTestConnection(
            socket,
            [this, &table, log, number](TTestConnection& from, const TZOLPacket& packet) {
                // Recorded before dispatch, so packets without a handler or refused for lack of
                // sign-in are logged too. The user id is set afterwards, since the packet just
                // handled may be the one that signs the connection in.
                if (log)
                    log->Record(number, packet.PTC());
                Dispatch(table, from, packet);
                if (log)
                    log->SetUserId(number, from.UserId());
            },
            this);
        connect(connection, &TTestConnection::Closed, this, &TTestServer::Forget);
        connection->Send(PTC_IMS_SYSTEM_INFO, TZOLPacketBody().Params("server", serverName).ToUtf8());
    }
}

// Bodies never reach the log: login and sign-up carry passwords, answers tokens.
void TTestServer::Dispatch(const TTestHandlerTable& table, TTestConnection& connection,
                           const TZOLPacket& packet)
{
    const TTestHandlerEntry* entry = table.Find(packet.PTC());
    if (!entry) {
        Logger().e(QStringLiteral("testserver: no handler for PTC %1, ignored").arg(codeText(packet.PTC())));
        return;
    }
    // The refusal carries the request's own PTC, so the client can match it to what it asked.
    if (entry->Access == TTestAccess::SignedIn && connection.UserId().isEmpty()) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("not_logged_in")));
        return;
    }
    // A lambda, so the text is only built when a handler throws.
    const auto failure = [&packet] {
        return QStringLiteral("testserver: handler of PTC %1 failed").arg(codeText(packet.PTC()));
    };
    // Exceptions end here, since Qt does not support throwing through its event loop. A failed
    // handler is logged and the connection stays open for later packets.
    try {
        entry->Handler(FContext, connection, packet);
    } catch (const std::exception& error) {
        Logger().e(failure(), error);
    } catch (...) {
        Logger().e(failure());
    }
}

// Deletion waits for the event loop: Closed comes from the connection itself, which may still be
// running, and the lambda in Accept() reads its user id after Dispatch() returns.
void TTestServer::Forget(TTestConnection* connection)
{
    FContext.Sessions.Forget(*connection);
    connection->deleteLater();
}
