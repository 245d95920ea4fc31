#pragma once

#include "untMessengerProtocol.h"

#include <QObject>
#include <QString>

#include <functional>

class QSslSocket;

// One accepted TLS connection: cuts the received bytes into packets, hands each
// on and writes frames back. A frame that breaks the format, or a body that is
// no JSON object, ends the connection.
class TTestConnection : public QObject
{
    Q_OBJECT

public:
    using TOnPacket = std::function<void(TTestConnection&, const TZOLPacket&)>;

    // Takes the socket over as its child.
    TTestConnection(QSslSocket* socket, TOnPacket onPacket, QObject* parent);

    // The group is the code's own (a PTC carries its PTG). Nothing is sent once
    // closing, nor a body over the clients' frame limit (that is logged).
    void Send(qint32 ptc, const QByteArray& body);
    // Ends the connection once the frames sent so far are written.
    void Close();
    // Ends it at once; bytes not yet handled are dropped.
    void Drop();

    // The signed-in user; empty before a login.
    const QString& UserId() const { return FUserId; }
    void SetUserId(const QString& userId) { FUserId = userId; }

Q_SIGNALS:
    // The socket is closed; the connection may be deleted later.
    void Closed(TTestConnection* connection);

private:
    void Receive();
    void HandlePacket(const TZOLPacket& packet);

    QSslSocket* FSocket;
    TZOLProtocol FProtocol;
    TOnPacket FOnPacket;
    QString FUserId;
    bool FClosing = false;
};
