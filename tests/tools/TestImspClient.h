#pragma once

#include "untMessengerProtocol.h"

#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

#include <memory>

// A TLS client of the test server on 127.0.0.1 that trusts only the given CA,
// verifies the peer and keeps every packet it receives until a test takes it.
class TTestImspClient
{
public:
    explicit TTestImspClient(const QSslCertificate& ca);

    // Changed before Connect, for tests of the server's TLS rules.
    QSslConfiguration& Tls() { return FTls; }

    // Waits for the encrypted session; false when the handshake fails.
    bool Connect(quint16 port);
    bool IsConnected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    bool WaitForDisconnect();
    const QList<QSslError>& SslErrors() const { return FSslErrors; }

    // The group is the code's own.
    void Send(qint32 ptc, const QByteArray& body);
    void SendParams(qint32 ptc, const TVqJson& params);
    void SendRaw(const QByteArray& bytes) { FSocket.write(bytes); }

    // Takes the first kept packet of that code, waiting a few seconds for it; null when none came.
    std::unique_ptr<TZOLPacket> Take(qint32 ptc);
    // Whether a packet of that code is kept now (no waiting).
    bool Holds(qint32 ptc) const;

private:
    struct TReceived
    {
        qint32 PTG = 0;
        qint32 PTC = 0;
        QByteArray Body;
    };

    QSslSocket FSocket;
    QSslConfiguration FTls;
    TZOLProtocol FProtocol;
    QList<TReceived> FReceived;
    QList<QSslError> FSslErrors;
};

// A file of the source tree, from the folder of this test.
QString SourceTreePath(const QString& relativePath);

struct TTestHttpsAnswer
{
    int Status = 0; // 0: no answer
    QByteArray ContentType;
    QByteArray Body;
};

// One GET of the target (sent as given) to the test server's HTTPS port on 127.0.0.1.
TTestHttpsAnswer HttpsGet(const QSslCertificate& ca, quint16 port, const QByteArray& target);
// One POST of an application/x-www-form-urlencoded form, the same way.
TTestHttpsAnswer HttpsPost(const QSslCertificate& ca, quint16 port, const QByteArray& target,
                           const QByteArray& form);
// One POST of a body of the given content type, the same way.
TTestHttpsAnswer HttpsPostBody(const QSslCertificate& ca, quint16 port, const QByteArray& target,
                               const QByteArray& contentType, const QByteArray& body);
