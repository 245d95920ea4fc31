#pragma once

#include "untTestCertificates.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"
#include "untTestHttpServer.h"
#include "untTestRequestLog.h"

#include <QHostAddress>
#include <QObject>
#include <QSslCipher>
#include <QSslServer>

#include <chrono>
#include <stdexcept>

class TTestConnection;

class ETestServerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The address service, the messaging server and the HTTP API and file server
// on three TLS ports of a loopback address. Every accepted connection first gets the server's hello; then its
// packets go to the handler table of its port.
class TTestServer : public QObject
{
    Q_OBJECT

public:
    explicit TTestServer(TTestServerData data, QObject* parent = nullptr);

    // Port 0 takes a free port. Throws ETestServerError.
    void Start(const QHostAddress& host, quint16 addressPort, quint16 imspPort, quint16 httpPort,
               const TTestCertificateFiles& files);

    quint16 AddressPort() const { return FAddressServer.serverPort(); }
    quint16 ImspPort() const { return FImspServer.serverPort(); }
    quint16 HttpPort() const { return FHttpServer.Port(); }
    TTestHttpServer& HttpServer() { return FHttpServer; }
    // How long a TLS handshake on any of the three ports may take before its
    // connection is dropped; for connections accepted from now on.
    void SetHandshakeTimeout(std::chrono::milliseconds timeout);
    // Serves the folder's files over HTTP (see untTestStaticFiles.h) and the
    // preview pages (see untTestPreviewRoutes.h).
    void ServeStaticFiles(const QString& folder);

private:
    // A connection is logged when log is set.
    void Accept(QSslServer& server, const TTestHandlerTable& table, const QString& serverName,
                TTestRequestLog* log);
    void Dispatch(const TTestHandlerTable& table, TTestConnection& connection, const TZOLPacket& packet);
    void Forget(TTestConnection* connection);

    TTestContext FContext;
    TTestRequestLog FRequestLog;
    TTestHandlerTable FAddressHandlers;
    TTestHandlerTable FImspHandlers;
    QSslServer FAddressServer;
    QSslServer FImspServer;
    TTestHttpRoutes FHttpRoutes;
    TTestHttpServer FHttpServer{FContext, FHttpRoutes};
};

// TLS 1.2 or later with ECDHE and AES-GCM or ChaCha20-Poly1305 only.
QList<QSslCipher> ForwardSecretAeadCiphers();
