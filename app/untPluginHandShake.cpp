/*
 * Packs the plug-in hand-shake and its reply into fixed-size records and unpacks them, then runs
 * both ends of the exchange. A plug-in calls RequestPluginIdentity, which sends an encoded request
 * and waits for the reply; the answering side decodes it and calls AnswerPluginHandShake. The
 * nonces kept by IssuePluginNonce are the state the answer depends on, so one must be issued
 * before a plug-in can get the token.
 */
#include "untPluginHandShake.h"

#include <QDataStream>
#include <QHash>
#include <QLocalSocket>
#include <QRandomGenerator>

namespace {

constexpr int TimeoutMs = 2000;
constexpr int FieldBytes = PluginWire::FieldUnits * 2;

// The text is cut to 1024 units, so the last of the 1025 is a zero and readField finds an end.
void writeField(QDataStream& out, const QString& text)
{
    const QString cut = text.left(PluginWire::FieldUnits - 1);
    for (int i = 0; i < PluginWire::FieldUnits; ++i)
        out << quint16(i < cut.size() ? cut.at(i).unicode() : 0);
}

// Up to the first zero unit or the field's end.
QString readField(QDataStream& in)
{
    QString text;
    bool ended = false;
    for (int i = 0; i < PluginWire::FieldUnits; ++i) {
        quint16 unit = 0;
        in >> unit;
        // Once a zero is met the rest is still read but ignored, which leaves the stream at the
        // start of the next field.
        ended = ended || unit == 0;
        if (!ended)
            text += QChar(unit);
    }
    return text;
}

// A message shorter than four bytes reads as type 0, which matches neither record.
quint32 typeOf(const QByteArray& message)
{
    QDataStream in(message);
    quint32 type = 0;
    in >> type;
    return type;
}

QHash<QString, QString>& issuedNonces()
{
    static QHash<QString, QString> nonces;
    return nonces;
}

} // namespace

QByteArray PluginWire::EncodeHandShake(const TPluginHandShakeRequest& request)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << HandShake;
    writeField(out, request.PluginId);
    writeField(out, request.Nonce);
    return message;
}

std::optional<TPluginHandShakeRequest> PluginWire::DecodeHandShake(const QByteArray& message)
{
    // A whole request is 4 + 2 * 2050 = 4104 bytes; checking this first means the fields can be
    // read without error checks.
    if (message.size() != 4 + 2 * FieldBytes || typeOf(message) != HandShake)
        return std::nullopt;
    QDataStream in(message);
    in.skipRawData(4);
    TPluginHandShakeRequest request;
    request.PluginId = readField(in);
    request.Nonce = readField(in);
    return request;
}

QByteArray PluginWire::EncodeReply(const TPluginIdentity& identity)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << Reply;
    writeField(out, identity.UserId);
    writeField(out, identity.UserName);
    writeField(out, identity.Token);
    return message;
}

std::optional<TPluginIdentity> PluginWire::DecodeReply(const QByteArray& message)
{
    if (message.size() != 4 + 3 * FieldBytes || typeOf(message) != Reply)
        return std::nullopt;
    QDataStream in(message);
    in.skipRawData(4);
    TPluginIdentity identity;
    identity.UserId = readField(in);
    identity.UserName = readField(in);
    identity.Token = readField(in);
    return identity;
}

QString IssuePluginNonce(const QString& pluginId)
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString nonce = QString::fromLatin1(bytes.toHex());
    // The 64 hex digits replace the id's earlier nonce. Both this and the lookup trim the id, so
    // they use the same key.
    issuedNonces().insert(pluginId.trimmed(), nonce);
    return nonce;
}

TPluginIdentity AnswerPluginHandShake(const TPluginHandShakeRequest& request, const QString& userId,
                                      const QString& userName, const QString& accessToken)
{
    const QString pluginId = request.PluginId.trimmed();
    const QString issued = issuedNonces().value(pluginId);
    // An id without an issued nonce looks up as an empty string, which must not match a request
    // whose nonce is empty too.
    const bool proven = !pluginId.isEmpty() && !issued.isEmpty() && request.Nonce == issued;
    return {userId, userName, proven ? accessToken : QString()};
}

std::optional<TPluginIdentity> RequestPluginIdentity(const QString& socketPath,
                                                     const TPluginHandShakeRequest& request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(TimeoutMs))
        return std::nullopt;
    const QByteArray message = PluginWire::EncodeHandShake(request);
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << quint32(message.size());
    socket.write(framed + message);
    QByteArray received;
    // Length prefix, type and three fields: 4 + 4 + 6150 = 6158 bytes.
    const qsizetype expected = 4 + 4 + 3 * FieldBytes;
    // The reply may come in pieces; the timeout applies to each wait, not to the whole exchange.
    while (received.size() < expected && socket.waitForReadyRead(TimeoutMs))
        received += socket.readAll();
    socket.disconnectFromServer();
    if (received.size() != expected)
        return std::nullopt;
    return PluginWire::DecodeReply(received.mid(4));
}
