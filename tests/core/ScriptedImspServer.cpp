/*
 * Plays the server side of the protocol over TLS on loopback. Each accepted connection gets its
 * own parser: incoming bytes go into it, and each complete packet is recorded and then passed to
 * the scripted reply, which can answer through the send methods. Connections are addressed by
 * their position in a list that never shrinks, so an index stays valid after a drop.
 */
#include "ScriptedImspServer.h"

#include "ZOLPacketCodes.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

ScriptedImspServer::ScriptedImspServer(const TPemPair& certificate, const QString& hello, quint16 port)
    : FHello(hello)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.Certificate));
    configuration.setPrivateKey(QSslKey(certificate.Key, QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    FServer.setSslConfiguration(configuration);
    connect(&FServer, &QSslServer::pendingConnectionAvailable, this, &ScriptedImspServer::Accept);
    // Port 0, the default, lets the system choose a free port, which Port() then reports.
    FServer.listen(QHostAddress::LocalHost, port);
}

void ScriptedImspServer::Accept()
{
    while (FServer.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(FServer.nextPendingConnection());
        const int index = static_cast<int>(FConnections.size());
        TConnection connection{socket, std::make_unique<TZOLProtocol>()};
        connection.Protocol->SetOnPacket([this, index](TZOLPacket& packet) {
            // Recorded before the reply runs, so a reply already finds this packet in Packets().
            FPackets.push_back({index, packet.PTG(), packet.PTC(), packet.BodyUtf8().toByteArray()});
            if (FReply)
                FReply(*this, index, packet);
        });
        // Points at the heap object, so it stays valid when the list grows and moves its entries.
        TZOLProtocol* protocol = connection.Protocol.get();
        connect(socket, &QSslSocket::readyRead, this,
                [socket, protocol] { protocol->PutData(socket->readAll()); });
        // Must come before the greeting, because Send looks the connection up by its index.
        FConnections.push_back(std::move(connection));
        if (!FHello.isEmpty())
            Send(index, PTG_IMS_SYSTEM, PTC_IMS_SYSTEM_INFO,
                 "{\"params\":{\"server\":\"" + FHello.toUtf8() + "\"}}");
    }
}

void ScriptedImspServer::Send(int connection, qint32 ptg, qint32 ptc, const QByteArray& body)
{
    SendRaw(connection, TZOLProtocol::MakePacket(ptg, ptc, QByteArrayView(body)));
}

void ScriptedImspServer::SendAfter(std::chrono::milliseconds delay, int connection, qint32 ptg, qint32 ptc,
                                   const QByteArray& body)
{
    // Copies the body for the wait, and does nothing if the server is destroyed first.
    QTimer::singleShot(delay, this, [=, this] { Send(connection, ptg, ptc, body); });
}

void ScriptedImspServer::SendRaw(int connection, const QByteArray& bytes)
{
    // The pointer turns null once the socket is deleted; an unknown index throws.
    if (QSslSocket* socket = FConnections.at(connection).Socket)
        socket->write(bytes);
}

void ScriptedImspServer::Drop(int connection)
{
    if (QSslSocket* socket = FConnections.at(connection).Socket)
        socket->abort();
}

void ScriptedImspServer::DropAll()
{
    for (int i = 0; i < Connections(); ++i)
        Drop(i);
}

std::vector<TReceivedPacket> ScriptedImspServer::PacketsWith(qint32 ptc) const
{
    std::vector<TReceivedPacket> found;
    for (const TReceivedPacket& packet : FPackets)
        if (packet.PTC == ptc)
            found.push_back(packet);
    return found;
}

QByteArray HandOverBody(quint16 port, bool useSSL)
{
    return QStringLiteral(
               R"({"result":"success","params":{"address":"127.0.0.1","port":"%1","useSSL":"%2"}})")
        .arg(port)
        .arg(useSSL ? "true" : "false")
        .toUtf8();
}
