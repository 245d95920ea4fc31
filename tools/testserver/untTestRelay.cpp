#include "untTestRelay.h"

#include "untAnsiText.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

// One client connection. Deleted later once closed, so a caller further up
// the stack may still look at it.
class TTestRelayLink : public QObject
{
public:
    TTestRelayLink(QTcpSocket* socket, QObject* parent) : QObject(parent), Socket(socket)
    {
        Socket->setParent(this);
        IdleTimer.setSingleShot(true);
    }

    QTcpSocket* Socket;
    QTimer IdleTimer; // runs until spliced, restarted by every byte received
    // Before the join the message text not cut yet; after it the bytes held
    // until the partner joins back.
    QByteArray Text;
    QString Session;                    // empty until registered
    TTestRelayLink* Target = nullptr;   // the session this one joined
    TTestRelayLink* JoinedBy = nullptr; // the connection that joined this session
    TTestRelayLink* Partner = nullptr;  // set once spliced
    bool Closing = false;               // nothing more is read from it or answered
};

namespace {

// Bytes taken from a socket at a time, and bytes a side may have unwritten
// before its partner is no longer read: the kernel's buffers then hold the
// sending client back.
constexpr qint64 ReadChunk = 1024 * 1024;
constexpr qint64 HighWater = 4 * 1024 * 1024;

QString newSessionId(const QHash<QString, TTestRelayLink*>& taken)
{
    QString id;
    do {
        std::array<quint32, 4> words;
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        id = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
    } while (taken.contains(id));
    return id;
}

QByteArray messageBytes(const TVqJson& message)
{
    return EncodeCp949(message.ToString());
}

} // namespace

TTestRelay::TTestRelay(int sessionLimit, QObject* parent) : QObject(parent), FSessionLimit(sessionLimit)
{
    connect(&FServer, &QTcpServer::newConnection, this, &TTestRelay::Accept);
}

void TTestRelay::Start(const QHostAddress& host, quint16 port)
{
    if (!FServer.listen(host, port))
        throw std::runtime_error("relay: " + FServer.errorString().toStdString());
}

void TTestRelay::Accept()
{
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        auto* link = new TTestRelayLink(socket, this);
        // A full buffer stops Qt reading from the kernel (see Forward).
        socket->setReadBufferSize(ReadChunk);
        // Small frames a client waits on, such as acknowledgements, go out at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, link, [this, link] { Receive(*link); });
        connect(socket, &QTcpSocket::bytesWritten, link, [this, link] {
            if (link->Partner)
                Forward(*link->Partner);
        });
        connect(socket, &QTcpSocket::disconnected, link, [this, link] { Forget(*link); });
        connect(&link->IdleTimer, &QTimer::timeout, link, [this, link] { Expire(*link); });
        link->IdleTimer.start(FIdleTimeout);
    }
}

void TTestRelay::Receive(TTestRelayLink& link)
{
    if (link.Closing)
        return;
    if (link.Partner) {
        Forward(link);
        return;
    }
    link.IdleTimer.start();
    if (link.Target)
        link.Text += link.Socket->read(std::max<qint64>(0, HighWater - link.Text.size()));
    else
        ReadMessages(link);
}

void TTestRelay::ReadMessages(TTestRelayLink& link)
{
    link.Text += link.Socket->readAll();
    while (!link.Closing && !link.Target) {
        // The raw bytes can be cut: no second byte of a CP949 character is a
        // quote, a backslash or a bracket.
        const qsizetype length = JsonObjectLength(link.Text);
        if (length < 0) {
            Close(link, QStringLiteral("bytes that start no JSON object"));
            return;
        }
        if (length == 0)
            break;
        const QByteArray text = link.Text.left(length);
        link.Text.remove(0, length);
        HandleMessage(link, text);
    }
    // After a join the rest is the client's own data, held for the partner.
    if (!link.Closing && !link.Target && link.Text.size() > TestRelayMaxMessageText)
        Close(link, QStringLiteral("%1 bytes without a whole message").arg(link.Text.size()));
}

void TTestRelay::HandleMessage(TTestRelayLink& link, const QByteArray& text)
{
    const auto reader = ParseJsonText(DecodeCp949(text));
    const TJsonValue* tree = reader->JSON();
    if (!tree || !tree->IsObject()) {
        Close(link, QStringLiteral("malformed message, ") + reader->ErrorText());
        return;
    }
    const QString command = JsonObjectValue(tree, "cmd");
    if (command == u"REGISTER")
        Register(link);
    else if (command == u"SESSION")
        Join(link, JsonObjectValue(tree, "dst_session"));
    else
        Logger().e(QStringLiteral("relay: unknown command \"%1\", ignored").arg(command));
}

void TTestRelay::Register(TTestRelayLink& link)
{
    if (link.Session.isEmpty()) {
        if (FSessions.size() >= FSessionLimit) {
            link.Socket->write(messageBytes(TVqJson().Put("cmd", QStringLiteral("OVERLIMIT"))));
            Close(link, QStringLiteral("register refused, %1 sessions live").arg(FSessions.size()));
            return;
        }
        link.Session = newSessionId(FSessions);
        FSessions.insert(link.Session, &link);
    }
    link.Socket->write(
        messageBytes(TVqJson().Put("cmd", QStringLiteral("REGISTER")).Put("session", link.Session)));
}

void TTestRelay::Join(TTestRelayLink& link, const QString& session)
{
    TTestRelayLink* target = FSessions.value(session);
    // An unregistered link could never be named back. A session another
    // connection joined, or one that joined a third, is taken.
    const bool free = !link.Session.isEmpty() && target && target != &link && !target->Closing &&
                      !target->JoinedBy && (!target->Target || target->Target == &link);
    link.Socket->write(
        messageBytes(TVqJson()
                         .Put("cmd", QStringLiteral("SESSION"))
                         .Put("result", free ? QStringLiteral("success") : QStringLiteral("fail"))));
    if (!free)
        return;
    link.Target = target;
    target->JoinedBy = &link;
    if (target->Target == &link)
        Splice(link, *target);
}

// Aborted, not closed: what is queued for a client that may never read again must not keep it.
void TTestRelay::Expire(TTestRelayLink& link)
{
    Logger().e(QStringLiteral("relay: connection closed: nothing for %1 ms before its partner joined")
                   .arg(FIdleTimeout.count()));
    link.Socket->abort();
}

// A spliced pair may be quiet as long as the transfer waits on its users.
void TTestRelay::Splice(TTestRelayLink& first, TTestRelayLink& second)
{
    first.Partner = &second;
    second.Partner = &first;
    first.IdleTimer.stop();
    second.IdleTimer.stop();
    for (TTestRelayLink* side : {&first, &second}) {
        if (!side->Text.isEmpty())
            side->Partner->Socket->write(std::exchange(side->Text, QByteArray()));
    }
    Forward(first);
    if (second.Partner)
        Forward(second);
}

// Moves what the partner can take now; the partner's bytesWritten calls again.
void TTestRelay::Forward(TTestRelayLink& from)
{
    while (from.Partner && from.Partner->Socket->bytesToWrite() < HighWater) {
        const QByteArray chunk = from.Socket->read(ReadChunk);
        if (chunk.isEmpty())
            break;
        from.Partner->Socket->write(chunk);
    }
}

void TTestRelay::Close(TTestRelayLink& link, const QString& reason)
{
    if (!reason.isEmpty())
        Logger().e(QStringLiteral("relay: connection closed: ") + reason);
    link.Closing = true;
    link.Socket->disconnectFromHost(); // after what is queued for it is written
}

void TTestRelay::Forget(TTestRelayLink& link)
{
    link.Closing = true;
    link.IdleTimer.stop();
    FSessions.remove(link.Session);
    if (TTestRelayLink* target = std::exchange(link.Target, nullptr))
        target->JoinedBy = nullptr;
    if (TTestRelayLink* partner = std::exchange(link.Partner, nullptr)) {
        partner->Partner = nullptr;
        partner->Target = nullptr;
        partner->JoinedBy = nullptr;
        // The last bytes this side sent still reach the other before it closes.
        partner->Socket->write(link.Socket->readAll());
        Close(*partner, QString());
    } else if (TTestRelayLink* joiner = link.JoinedBy) {
        // It waited for this session, which can no longer join back.
        joiner->Target = nullptr;
        Close(*joiner, QString());
    }
    link.JoinedBy = nullptr;
    link.deleteLater();
}
