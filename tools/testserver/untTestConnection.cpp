/*
 * Passes the socket's bytes through the frame parser to the packet callback and writes outgoing
 * frames the other way. One closing flag, set by Close, Drop or the socket's end and never
 * cleared, stops sending, parsing and handling together.
 */
#include "untTestConnection.h"

#include "untVqLogger.h"

#include <QSslSocket>

TTestConnection::TTestConnection(QSslSocket* socket, TOnPacket onPacket, QObject* parent)
    : QObject(parent), FSocket(socket), FOnPacket(std::move(onPacket))
{
    FSocket->setParent(this);
    FProtocol.SetOnPacket([this](TZOLPacket& packet) { HandlePacket(packet); });
    FProtocol.SetOnError([this](const QString&) { Drop(); });
    connect(FSocket, &QSslSocket::readyRead, this, &TTestConnection::Receive);
    connect(FSocket, &QSslSocket::disconnected, this, [this] {
        FClosing = true;
        Q_EMIT Closed(this);
    });
    // Bytes that came with the handshake are handled after the server's hello.
    if (FSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TTestConnection::Receive, Qt::QueuedConnection);
}

void TTestConnection::Send(qint32 ptc, const QByteArray& body)
{
    if (FClosing)
        return;
    if (body.size() > imsp::MaxBodySize) {
        Logger().e(
            QStringLiteral("testserver: a body of %1 bytes for PTC 0x%2 is over the frame limit, not sent")
                .arg(body.size())
                .arg(static_cast<quint32>(ptc), 0, 16));
        return;
    }
    // The group is the code with its low 16 bits cleared: 0x00120034 goes out under 0x00120000.
    FSocket->write(TZOLProtocol::MakePacket(ptc & ~0xFFFF, ptc, QByteArrayView(body)));
}

void TTestConnection::Close()
{
    if (FClosing)
        return;
    // Set before disconnecting, so that packets arriving while the last frames are written are
    // ignored.
    FClosing = true;
    FSocket->disconnectFromHost();
}

void TTestConnection::Drop()
{
    // Drop can run from inside PutData; with the flag set first, HandlePacket ignores any packet
    // still delivered from the same bytes.
    FClosing = true;
    FProtocol.Clear();
    FSocket->abort();
}

void TTestConnection::Receive()
{
    if (!FClosing)
        FProtocol.PutData(FSocket->readAll());
}

void TTestConnection::HandlePacket(const TZOLPacket& packet)
{
    if (FClosing)
        return;
    const TJsonValue* tree = packet.Json().JSON();
    // A blank body passes without JSON, while "[]" or plain text ends the connection.
    if (!(tree && tree->IsObject()) && !packet.BodyUtf8().trimmed().isEmpty()) {
        Drop();
        return;
    }
    FOnPacket(*this, packet);
}
