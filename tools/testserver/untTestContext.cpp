/*
 * Tracks which connection speaks for which user, builds the answer bodies and checks that a
 * request acts for its own sender. The sessions hold plain pointers, so Forget must be called
 * before a connection is deleted.
 */
#include "untTestContext.h"

#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untZOLPacket.h"

namespace {

QByteArray answerBody(const QString& result, const QString& reason, const TJsonValue& params)
{
    TVqJson body;
    body.Put("result", result);
    if (!reason.isEmpty())
        body.Put("reason", reason);
    body.Put("params", params);
    return body.ToUtf8();
}

} // namespace

void TTestSessions::SignIn(TTestConnection& connection, const QString& userId)
{
    // Without this, a connection that signs in again as somebody else would stay listed under its
    // first user and get that user's pushes.
    Forget(connection);
    TTestConnection* older = FConnections.value(userId);
    if (older && older != &connection) {
        // The user is taken off the older connection so that its own Forget, when it closes, finds
        // nothing to remove. The push must go before Close, since a closing connection sends
        // nothing.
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
    // The entry goes only if it is this very connection's; a newer connection of the same user
    // keeps its place.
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
    return answerBody(result, QString(), params.JSON());
}

QByteArray ResultBody(const QString& result, const TVqJsonArray& params)
{
    return answerBody(result, QString(), params.JSON());
}

QByteArray ErrorBody(const QString& reason, const TVqJson& params)
{
    return answerBody(QStringLiteral("error"), reason, params.JSON());
}

QByteArray ErrorBody(const QString& reason, const TVqJsonArray& params)
{
    return answerBody(QStringLiteral("error"), reason, params.JSON());
}

// On null an answer has already been sent, also when the user is not in the data, so the caller
// just returns.
TTestUser* OwnUser(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    // A body whose "params" is an array (the buddy delete) names its user beside it.
    const TJsonValue* params = packet.JsonParam();
    const QString named = JsonObjectValue(params ? params : packet.Json().JSON(), "userId");
    // A request that names no user is taken as the sender's own.
    if (!named.isEmpty() && named != connection.UserId()) {
        // Shaped like the request's "params", so a client walking the array finds nothing to apply.
        const QString reason = QStringLiteral("not_allowed");
        connection.Send(packet.PTC(),
                        packet.JsonParamArray() ? ErrorBody(reason, TVqJsonArray()) : ErrorBody(reason));
        return nullptr;
    }
    TTestUser* user = context.Data.FindUser(connection.UserId());
    if (!user)
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("user not found")));
    return user;
}
