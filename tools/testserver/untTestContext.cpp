#include "untTestContext.h"

#include "ZOLPacketCodes.h"
#include "untTestConnection.h"

void TTestSessions::SignIn(TTestConnection& connection, const QString& userId)
{
    Forget(connection);
    TTestConnection* older = FConnections.value(userId);
    if (older && older != &connection) {
        older->SetUserId(QString());
        older->Send(PTC_IMS_LOGIN_LOGOUT, TZOLPacketBody().Params("userId", userId).ToUtf8());
        older->Close();
    }
    connection.SetUserId(userId);
    FConnections.insert(userId, &connection);
}

void TTestSessions::Forget(const TTestConnection& connection)
{
    const QString& userId = connection.UserId();
    if (!userId.isEmpty() && FConnections.value(userId) == &connection)
        FConnections.remove(userId);
}

void TTestSessions::Push(const QStringList& userIds, qint32 ptc, const QByteArray& body) const
{
    for (const QString& userId : userIds) {
        if (TTestConnection* connection = FConnections.value(userId))
            connection->Send(ptc, body);
    }
}

QByteArray ResultBody(const QString& result, const TVqJson& params)
{
    TVqJson body;
    body.Put("result", result).Put("params", params);
    return body.ToUtf8();
}

QByteArray ErrorBody(const QString& reason, const TVqJson& params)
{
    TVqJson body;
    body.Put("result", QStringLiteral("error")).Put("reason", reason).Put("params", params);
    return body.ToUtf8();
}
