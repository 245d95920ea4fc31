#pragma once

#include "untTestServerData.h"
#include "untVqJSON.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class TTestConnection;
class TZOLPacket;

// The signed-in connections, at most one per user.
class TTestSessions
{
public:
    // Binds the user to the connection. An older connection of the same user
    // gets the kick-off push and is closed.
    void SignIn(TTestConnection& connection, const QString& userId);
    // Unbinds a connection that closed.
    void Forget(const TTestConnection& connection);
    TTestConnection* ConnectionOf(const QString& userId) const { return FConnections.value(userId); }
    // The frame to every listed user who is connected.
    void Push(const QStringList& userIds, qint32 ptc, const QByteArray& body) const;

private:
    QHash<QString, TTestConnection*> FConnections;
};

// Where the address service hands clients over to.
struct TTestEndpoint
{
    QString Host;
    quint16 Port = 0;
};

// What a handler reaches besides its connection and packet.
struct TTestContext
{
    TTestServerData Data;
    TTestSessions Sessions;
    TTestEndpoint Imsp;
    // The "userIdKey" of every login answer and its user: the file server's
    // uploads name the user by it.
    QHash<QString, QString> UserIdKeys;
};

// Answer bodies: "result" first, "reason" for errors, then "params": an object,
// or an array for the requests whose "params" is one.
QByteArray ResultBody(const QString& result, const TVqJson& params = TVqJson());
QByteArray ResultBody(const QString& result, const TVqJsonArray& params);
QByteArray ErrorBody(const QString& reason, const TVqJson& params = TVqJson());
QByteArray ErrorBody(const QString& reason, const TVqJsonArray& params);

// The signed-in user, when the request's "userId" names nobody else (a request
// acts on its sender's own account, lists and rooms). Otherwise null, and the
// refusal "not_allowed" has gone back under the request's code.
TTestUser* OwnUser(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet);
