#pragma once

#include "EventWait.h"
#include "untMessengerProtocol.h"
#include "untTestCertificates.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct TReceivedPacket
{
    int Connection;
    qint32 PTG;
    qint32 PTC;
    QByteArray Body;
};

// A TLS IMSP server on 127.0.0.1 whose answers each test scripts.
class ScriptedImspServer : public QObject
{
public:
    using TReply = std::function<void(ScriptedImspServer& server, int connection, const TZOLPacket& packet)>;

    // hello: the "server" text it greets every connection with ("VqS", "IMS");
    // empty for none.
    ScriptedImspServer(const TPemPair& certificate, const QString& hello, quint16 port = 0);

    quint16 Port() const { return FServer.serverPort(); }
    void SetReply(TReply reply) { FReply = std::move(reply); }

    void Send(int connection, qint32 ptg, qint32 ptc, const QByteArray& body);
    // The same from the event loop once the delay has passed, as a slow server answers.
    void SendAfter(std::chrono::milliseconds delay, int connection, qint32 ptg, qint32 ptc,
                   const QByteArray& body);
    void SendRaw(int connection, const QByteArray& bytes);
    void Drop(int connection);
    void DropAll();
    void Close() { FServer.close(); }

    int Connections() const { return static_cast<int>(FConnections.size()); }
    const std::vector<TReceivedPacket>& Packets() const { return FPackets; }
    std::vector<TReceivedPacket> PacketsWith(qint32 ptc) const;

private:
    struct TConnection
    {
        QPointer<QSslSocket> Socket;
        std::unique_ptr<TZOLProtocol> Protocol;
    };

    void Accept();

    QSslServer FServer;
    QString FHello;
    TReply FReply;
    std::vector<TConnection> FConnections;
    std::vector<TReceivedPacket> FPackets;
};

// Hand-over answer pointing at the messaging server.
QByteArray HandOverBody(quint16 port, bool useSSL = true);
