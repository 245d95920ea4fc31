#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A plug-in program asks the running Qirra who is signed in, over the
// single-instance socket: a 9000 message with its plug-in id and the nonce
// Qirra handed it at launch, answered on the same connection by 9001.
struct TPluginHandShakeRequest
{
    QString PluginId;
    QString Nonce;
};

struct TPluginIdentity
{
    QString UserId;
    QString UserName;
    // Empty unless the plug-in proved it was started by this program.
    QString Token;
};

namespace PluginWire {
constexpr quint32 HandShake = 9000;
constexpr quint32 Reply = 9001;
// Each field is this many UTF-16 units, zero-filled; a text fills at most one less.
constexpr int FieldUnits = 1025;

QByteArray EncodeHandShake(const TPluginHandShakeRequest& request);
// None unless the message is a whole 9000 record.
std::optional<TPluginHandShakeRequest> DecodeHandShake(const QByteArray& message);
QByteArray EncodeReply(const TPluginIdentity& identity);
std::optional<TPluginIdentity> DecodeReply(const QByteArray& message);
} // namespace PluginWire

// A fresh random nonce for a plug-in this program starts now; the plug-in gets
// it in its environment (PluginNonceVariable) and the previous one of that id ends.
QString IssuePluginNonce(const QString& pluginId);
inline constexpr char PluginNonceVariable[] = "QIRRA_PLUGIN_NONCE";
// The answer to a hand-shake: the user's id and name always; the access token
// only for a named plug-in whose nonce is the one issued to it.
TPluginIdentity AnswerPluginHandShake(const TPluginHandShakeRequest& request, const QString& userId,
                                      const QString& userName, const QString& accessToken);
// What a plug-in does: one hand-shake with the running instance; none when
// nobody answered in time.
std::optional<TPluginIdentity> RequestPluginIdentity(const QString& socketPath,
                                                     const TPluginHandShakeRequest& request);
