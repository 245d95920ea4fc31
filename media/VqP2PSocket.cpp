/*
 * Runs the connecting as a chain of socket and timer events. connectClient starts an attempt,
 * clientWritable or the timer ends it, and connectFailed picks the next way: swap the roles, go to
 * the relay, or give up. On the relay each side registers and gets a session id, the receiver asks
 * to join the sender's session, then the sender the receiver's, and the commands passed between
 * them keep these steps in order. Whichever direction stands first goes through takeAsPeer, which
 * ends the listening and hands the link out.
 */
#include "VqP2PSocket.h"

#include "VqUtils.h"
#include "untAnsiText.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace {

// Relay messages are short; more unread text than this before the channel
// opens is no relay speaking.
constexpr qsizetype RelayMessageLimit = 4096;
constexpr qint32 LastListenPort = 65520;

// Text that does not parse gives an empty command and leaves session and result as they were, so
// relayMessage passes over it.
QString relayCommand(const QByteArray& text, QString& session, QString& result)
{
    const std::unique_ptr<TVqJSONParser> json = ParseJsonText(DecodeCp949(text));
    if (!json->HasTree())
        return {};
    session = json->GetString("session");
    result = json->GetString("result");
    return json->GetString("cmd");
}

} // namespace

TP2PSocket::TP2PSocket(QObject* owner) : QObject(owner), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] {
        Logger().i(QStringLiteral("p2p: the connect did not stand in time"));
        connectFailed();
    });
}

TP2PSocket::~TP2PSocket()
{
    closePeer();
}

// Switching off keeps FConnectedType, so a start after a relay transfer goes straight to the relay
// instead of trying the direct way again.
void TP2PSocket::SetActive(bool value)
{
    if (!value) {
        // Also while still connecting, so a window that gave up gets no late link.
        closeClient();
        closeListener();
        closePeer();
        return;
    }
    if (FActive)
        return;
    closePeer();
    // Two NatAddress values left empty are equal, so the direct way is tried. It is passed over
    // only when they differ from each other and each from its own side's PeerAddress.
    const bool sameNat = FSenderInfo.NatAddress == FReceiverInfo.NatAddress ||
                         FSenderInfo.NatAddress == FSenderInfo.PeerAddress ||
                         FReceiverInfo.NatAddress == FReceiverInfo.PeerAddress;
    if (FConnectedType != ctTcpRouter && sameNat) {
        FConnectedType = ctTcpDirect;
        const qint32 port = listenOnFreePort();
        sendCommand(P2P_SEND_ACTIVE_SERVER, QString::number(port));
    } else {
        FConnectedType = ctTcpRouter;
        connectClient();
    }
}

void TP2PSocket::RecvCommand(const QString& command, const QString& data)
{
    Q_EMIT OnRecvCommand(command, data);
    const QString value = data.section(u'\t', 0, 0);
    if (command == QLatin1String(P2P_SEND_ACTIVE_SERVER)) {
        FConnectedType = ctTcpDirect;
        // The announcing side is the sender. The role must be set before connectClient, because
        // otherInfo picks the address and port by it.
        FIsSender = false;
        closePeer();
        closeClient();
        closeListener();
        FSenderInfo.PeerPort = StrToIntDef(value, 0);
        connectClient();
    } else if (command == QLatin1String(P2P_R_S_DIRECT_CHANGE_RETRY)) {
        closePeer();
        closeClient();
        closeListener();
        FReceiverInfo.PeerPort = StrToIntDef(value, 0);
        connectClient();
    } else if (command == QLatin1String(P2P_S_R_P2P_CONNOT_ERROR) ||
               command == QLatin1String(P2P_R_S_P2P_CONNOT_ERROR)) {
        cannot();
    } else if (command == QLatin1String(P2P_S_R_PROXY_SESSION)) {
        FDestProxySession = value;
        closePeer();
        closeClient();
        FConnectedType = ctTcpRouter;
        connectClient();
    } else if (command == QLatin1String(P2P_R_S_PROXY_SESSION_OK)) {
        // The receiver has joined, and this is its session. The sender now asks for the same join
        // from its end.
        FDestProxySession = value;
        if (relayMode() && FClient.Connected)
            sendRelayMessage(
                TVqJson().Put("cmd", QStringLiteral("SESSION")).Put("dst_session", value).ToUtf8());
    } else if (command == QLatin1String(P2P_S_R_PROXY_SESSION_OK)) {
        // Only a relay connection that the relay has joined can carry the transfer.
        if (!FPeerSocket && relayMode() && FProxyChannelOpen && FClient.Connected)
            takeClientAsPeer();
    }
    // P2P_RECV_ACTIVE_SERVER and P2P_R_S_PROXY_SESSION_ERROR ask for nothing.
}

void TP2PSocket::sendCommand(const char* command, const QString& data)
{
    Q_EMIT OnSendCommand(QString::fromLatin1(command), data);
}

// The other side answers this command with cannot, which sends nothing back, so the two do not
// tell each other for ever.
void TP2PSocket::giveUp()
{
    sendCommand(FIsSender ? P2P_S_R_P2P_CONNOT_ERROR : P2P_R_S_P2P_CONNOT_ERROR, QString());
    cannot();
}

void TP2PSocket::cannot()
{
    closeClient();
    closeListener();
    Q_EMIT OnP2PCannot();
}

// Binds to the first port that works, counting up from FServerPort, or from 1 when that is 0. With
// 5000 set and 5000 and 5001 taken, it returns 5002 and stores it, so the next listen begins
// there. Without an own address or a free port the result is -1.
qint32 TP2PSocket::listenOnFreePort()
{
    closeListener();
    const QString address = ResolveHostAddress(ownInfo().PeerAddress, QString());
    if (address.isEmpty()) {
        Logger().e(QStringLiteral("p2p: no own address to listen on"));
        return -1;
    }
    for (qint32 port = std::max(FServerPort, 1); port <= LastListenPort; ++port) {
        TSocketHandle socket = ListenTcp(address, quint16(port));
        if (!socket.IsValid())
            continue;
        FListener.Notifier = std::make_unique<QSocketNotifier>(socket.Descriptor(), QSocketNotifier::Read);
        connect(FListener.Notifier.get(), &QSocketNotifier::activated, this, &TP2PSocket::acceptWaiting);
        FListener.Socket = std::move(socket);
        FServerPort = port;
        return port;
    }
    return -1;
}

void TP2PSocket::closeListener()
{
    // The notifier goes before its descriptor closes; otherwise the event loop would watch a
    // number that the system may give to another file.
    FListener.Notifier.reset();
    FListener.Socket.Reset();
}

void TP2PSocket::closeClient()
{
    // Makes a failure that connectClient has queued for this attempt find a different number and
    // do nothing.
    ++FClientAttempt;
    FTimer->stop();
    FClient.Notifier.reset();
    FClient.Socket.Reset();
    FClient.Received.clear();
    FClient.Connected = false;
    FProxyChannelOpen = false;
}

void TP2PSocket::closePeer()
{
    // The link is shared with whoever took it from OnP2PConnect, so forgetting it here would not
    // end it for them.
    if (FPeerSocket)
        FPeerSocket->Shutdown();
    dropPeer();
}

void TP2PSocket::dropPeer()
{
    FPeerWatch.Notifier.reset();
    FPeerWatch.Socket.Reset();
    FPeerSocket.reset();
    FActive = false;
    FProxyChannelOpen = false;
}

void TP2PSocket::peerHungUp()
{
    Logger().i(QStringLiteral("p2p: the peer link ended"));
    dropPeer();
}

// Only one outgoing attempt exists at a time, so the former one is closed first. The outcome
// arrives later: through the write notifier when the connect ends either way, or through the timer
// when it does neither.
void TP2PSocket::connectClient()
{
    closeClient();
    const TPeerInfo& other = otherInfo();
    const QString address = relayMode() ? ResolveHostAddress(FProxyAddress, QString())
                                        : ResolveHostAddress(other.PeerAddress, QString());
    const qint32 port = relayMode() ? FProxyPort : other.PeerPort;
    // A direct link leaves from the address the other side was told about.
    const QString from = relayMode() ? QString() : ResolveHostAddress(ownInfo().PeerAddress, QString());
    int error = 0;
    FClient.Socket = BeginTcpConnect(address, port, from, error);
    if (!FClient.Socket.IsValid()) {
        Logger().i(QStringLiteral("p2p: cannot connect to %1:%2 (%3)").arg(address).arg(port).arg(error));
        // Told later, as a socket reports a refused connect, unless the attempt is given up first.
        QTimer::singleShot(0, this, [this, attempt = FClientAttempt] {
            // If the attempt was 7 when queued and closeClient has made it 8 since, this failure
            // belongs to an abandoned connect.
            if (attempt == FClientAttempt)
                connectFailed();
        });
        return;
    }
    FClient.Notifier = std::make_unique<QSocketNotifier>(FClient.Socket.Descriptor(), QSocketNotifier::Write);
    connect(FClient.Notifier.get(), &QSocketNotifier::activated, this, &TP2PSocket::clientWritable);
    FTimer->start(FConnectTimeout);
}

void TP2PSocket::clientWritable()
{
    const int error = ConnectResult(FClient.Socket.Descriptor());
    if (error != 0) {
        Logger().i(QStringLiteral("p2p: the connect failed (%1)").arg(error));
        connectFailed();
        return;
    }
    FTimer->stop();
    FClient.Connected = true;
    // A connected socket is writable nearly all the time, so the write notifier would keep firing;
    // reading takes its place.
    FClient.Notifier = std::make_unique<QSocketNotifier>(FClient.Socket.Descriptor(), QSocketNotifier::Read);
    connect(FClient.Notifier.get(), &QSocketNotifier::activated, this, &TP2PSocket::clientReadable);
    // On a direct link the first bytes already belong to the transfer, so they must stay in the
    // socket.
    FClient.Notifier->setEnabled(relayMode());
    connectionStands();
}

void TP2PSocket::connectFailed()
{
    // This leaves FConnectedType as it is, so the branches below still judge by the way that
    // failed.
    closeClient();
    if (relayMode()) {
        giveUp();
    } else if (FPeerSocket) {
        return;
    } else if (FIsSender) {
        if (FProxyAddress.isEmpty()) {
            giveUp();
        } else {
            FConnectedType = ctTcpRouter;
            connectClient();
        }
    } else {
        // The listener is opened before the command leaves, so the sender can connect as soon as
        // it reads the port.
        sendCommand(P2P_R_S_DIRECT_CHANGE_RETRY, QString::number(listenOnFreePort()));
    }
}

void TP2PSocket::connectionStands()
{
    if (relayMode()) {
        sendRelayMessage(TVqJson().Put("cmd", QStringLiteral("REGISTER")).Put("id", QString()).ToUtf8());
    } else if (!FPeerSocket) {
        takeClientAsPeer();
    } else {
        closeClient(); // the other link was first
    }
}

void TP2PSocket::acceptWaiting()
{
    const QString expected = ResolveHostAddress(otherInfo().PeerAddress, QString());
    for (;;) {
        QString from;
        TSocketHandle socket = AcceptTcp(FListener.Socket.Descriptor(), from);
        if (!socket.IsValid())
            return;
        if (!SameAddress(from, expected)) {
            Logger().i(QStringLiteral("p2p: refused a connection from %1").arg(from));
            continue;
        }
        if (FPeerSocket || relayMode())
            continue;
        FTimer->stop();
        // takeAsPeer closes the listener, so the loop must not accept again.
        takeAsPeer(socket.Release(), QByteArray());
        return;
    }
}

void TP2PSocket::takeAsPeer(int descriptor, QByteArray received)
{
    FPeerSocket = std::make_shared<TPeerLink>(descriptor, std::move(received));
    // Set before the signal, so a handler of OnP2PConnect already sees Active() true.
    FActive = true;
    closeListener();
    FPeerWatch.Socket = WatchHangUp(descriptor);
    if (FPeerWatch.Socket.IsValid()) {
        FPeerWatch.Notifier =
            std::make_unique<QSocketNotifier>(FPeerWatch.Socket.Descriptor(), QSocketNotifier::Read);
        connect(FPeerWatch.Notifier.get(), &QSocketNotifier::activated, this, &TP2PSocket::peerHungUp);
    } else {
        // The link is still handed out, but peerHungUp will not be called for it.
        Logger().e(QStringLiteral("p2p: the peer link cannot be watched"));
    }
    Q_EMIT OnP2PConnect(FPeerSocket);
}

void TP2PSocket::takeClientAsPeer()
{
    // Bytes that arrived behind the last relay message are the other side's first transfer bytes,
    // so they travel with the descriptor.
    QByteArray received = std::exchange(FClient.Received, QByteArray());
    FClient.Notifier.reset();
    const int descriptor = FClient.Socket.Release();
    takeAsPeer(descriptor, std::move(received));
}

void TP2PSocket::clientReadable()
{
    char buffer[RelayMessageLimit];
    for (;;) {
        const ssize_t count = ::recv(FClient.Socket.Descriptor(), buffer, sizeof(buffer), 0);
        if (count > 0) {
            FClient.Received.append(buffer, count);
            if (FClient.Received.size() > RelayMessageLimit)
                break;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // The relay closed before joining: it cannot serve us.
        Logger().i(QStringLiteral("p2p: the relay closed the connection"));
        giveUp();
        return;
    }
    // Each message may change the connection, so it is looked at again every time.
    while (FClient.Socket.IsValid() && FClient.Notifier && !FProxyChannelOpen) {
        // Zero means the object is not complete yet, so more bytes are awaited up to the limit;
        // below zero means the text cannot be one.
        const qsizetype length = JsonObjectLength(FClient.Received);
        if (length == 0 && FClient.Received.size() <= RelayMessageLimit)
            return;
        if (length <= 0) {
            Logger().e(QStringLiteral("p2p: the relay sent no message it speaks"));
            giveUp();
            return;
        }
        const QByteArray text = FClient.Received.left(length);
        // Cut off before the message is acted on, because a successful join can hand the rest of
        // Received to the peer link.
        FClient.Received.remove(0, length);
        relayMessage(text);
    }
}

void TP2PSocket::relayMessage(const QByteArray& text)
{
    QString session;
    QString result;
    const QString command = relayCommand(text, session, result);
    if (command == u"REGISTER") {
        FProxySession = session;
        if (FIsSender)
            sendCommand(P2P_S_R_PROXY_SESSION, FProxySession);
        else
            sendRelayMessage(TVqJson()
                                 .Put("cmd", QStringLiteral("SESSION"))
                                 .Put("dst_session", FDestProxySession)
                                 .ToUtf8());
    } else if (command == u"OVERLIMIT") {
        giveUp();
    } else if (command == u"SESSION") {
        relayJoinAnswered(result == u"success");
    }
}

void TP2PSocket::relayJoinAnswered(bool success)
{
    if (!success) {
        // A failed join leaves no channel; both sides are told, not left waiting.
        if (!FIsSender)
            sendCommand(P2P_R_S_PROXY_SESSION_ERROR, FProxySession);
        giveUp();
        return;
    }
    // From here on the connection carries the transfer; nothing more is read here.
    FProxyChannelOpen = true;
    FClient.Notifier->setEnabled(false);
    // The receiver does not take the link yet: the sender still has to join from its end, and its
    // P2P_S_R_PROXY_SESSION_OK is the sign to go on.
    if (!FIsSender) {
        sendCommand(P2P_R_S_PROXY_SESSION_OK, FProxySession);
        return;
    }
    if (!FPeerSocket)
        takeClientAsPeer();
    sendCommand(P2P_S_R_PROXY_SESSION_OK, FProxySession);
}

void TP2PSocket::sendRelayMessage(const QByteArray& json)
{
    // Our messages are ASCII (ids are hex), which CP949 keeps as they are.
    const QByteArray bytes = EncodeCp949(QString::fromUtf8(json));
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE. A partly sent
    // message counts as failed too, since no rest is kept to send later.
    const ssize_t sent =
        ::send(FClient.Socket.Descriptor(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (sent != bytes.size()) {
        Logger().e(QStringLiteral("p2p: the relay message could not be sent"));
        giveUp();
    }
}
