#pragma once

#include "untPeerLink.h"
#include "untPeerSockets.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTimer;

// One computer's side of a transfer as the other learns it.
struct TPeerInfo
{
    // The computer's local address as the messaging connection sees it.
    QString PeerAddress;
    qint32 PeerPort = 0;
    // Never filled by this system; kept for the direct test.
    QString NatAddress;
    qint32 NatPort = 0;
};

enum TConnectedType
{
    ctTcpDirect,
    ctTcpRouter, // through the relay server
    ctUdpDirect,
    ctUdpRouter
};

// Peer commands, carried by the messaging server between the two sides.
inline constexpr char P2P_SEND_ACTIVE_SERVER[] = "P2P_SEND_ACTIVE_SERVER";
inline constexpr char P2P_RECV_ACTIVE_SERVER[] = "P2P_RECV_ACTIVE_SERVER";
inline constexpr char P2P_R_S_DIRECT_CHANGE_RETRY[] = "P2P_R_S_DIRECT_CHANGE_RETRY";
inline constexpr char P2P_S_R_P2P_CONNOT_ERROR[] = "P2P_S_R_P2P_CONNOT_ERROR";
inline constexpr char P2P_R_S_P2P_CONNOT_ERROR[] = "P2P_R_S_P2P_CONNOT_ERROR";
inline constexpr char P2P_S_R_PROXY_SESSION[] = "P2P_S_R_PROXY_SESSION";
inline constexpr char P2P_R_S_PROXY_SESSION_OK[] = "P2P_R_S_PROXY_SESSION_OK";
inline constexpr char P2P_R_S_PROXY_SESSION_ERROR[] = "P2P_R_S_PROXY_SESSION_ERROR";
inline constexpr char P2P_S_R_PROXY_SESSION_OK[] = "P2P_S_R_PROXY_SESSION_OK";

// Gives the two transfer windows one connected TCP socket between the two
// users' computers: first direct (the sending side listens, the receiving side
// connects, and on failure the roles swap once), else through the relay
// server, which joins two registered connections into one channel. It never
// talks to the other side itself: what it must tell goes out through
// OnSendCommand, and what the other side tells arrives through RecvCommand.
//
// A listener binds to this side's own address and accepts only the other
// side's announced address. A connect that does not stand within
// ConnectTimeout counts as a failed one, so the swap and the relay follow.
// After the hand-over the link is still watched: once it hangs up, the
// component is no longer Active and a new Start links again.
// Everything runs on the owner's thread.
class TP2PSocket : public QObject
{
    Q_OBJECT

public:
    explicit TP2PSocket(QObject* owner = nullptr);
    ~TP2PSocket() override;

    // True while a peer link stands; setting it starts or ends the connecting.
    bool Active() const { return FActive; }
    void SetActive(bool value);
    void Start() { SetActive(true); }
    // Hands the next command from the other side in.
    void RecvCommand(const QString& command, const QString& data);

    TConnectedType ConnectedType() const { return FConnectedType; }
    bool IsSender() const { return FIsSender; }
    void SetIsSender(bool value) { FIsSender = value; }
    // The first port to try for listening; afterwards the port in use.
    qint32 ServerPort() const { return FServerPort; }
    void SetServerPort(qint32 value) { FServerPort = value; }
    const QString& ProxyAddress() const { return FProxyAddress; }
    void SetProxyAddress(const QString& value) { FProxyAddress = value; }
    qint32 ProxyPort() const { return FProxyPort; }
    void SetProxyPort(qint32 value) { FProxyPort = value; }
    std::chrono::milliseconds ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(std::chrono::milliseconds value) { FConnectTimeout = value; }
    TPeerInfo& SenderInfo() { return FSenderInfo; }
    TPeerInfo& ReceiverInfo() { return FReceiverInfo; }
    // The peer link while Active.
    const TPeerLinkPtr& PeerSocket() const { return FPeerSocket; }

Q_SIGNALS:
    // A command for the other side.
    void OnSendCommand(const QString& command, const QString& data);
    // A command from the other side, before it is acted on.
    void OnRecvCommand(const QString& command, const QString& data);
    // The link stands; the transfer reads and writes it from now on.
    void OnP2PConnect(const TPeerLinkPtr& socket);
    // No link can be made.
    void OnP2PCannot();

private:
    // The one outgoing connection: direct to the other side or to the relay.
    struct TClient
    {
        TSocketHandle Socket;
        std::unique_ptr<QSocketNotifier> Notifier;
        QByteArray Received; // relay messages not yet read
        bool Connected = false;
    };
    // A descriptor the event loop watches for reading.
    struct TWatched
    {
        TSocketHandle Socket;
        std::unique_ptr<QSocketNotifier> Notifier;
    };

    TPeerInfo& ownInfo() { return FIsSender ? FSenderInfo : FReceiverInfo; }
    TPeerInfo& otherInfo() { return FIsSender ? FReceiverInfo : FSenderInfo; }
    bool relayMode() const { return FConnectedType == ctTcpRouter; }
    void sendCommand(const char* command, const QString& data);
    // Tells the other side that no link is possible, and the window.
    void giveUp();
    void cannot();

    qint32 listenOnFreePort();
    void closeListener();
    void closeClient();
    void closePeer();
    // Forgets the peer link without ending it: the worker may still read what came before its end.
    void dropPeer();
    void peerHungUp();
    void connectClient();
    void clientWritable();
    void clientReadable();
    void connectFailed();
    void connectionStands();
    void acceptWaiting();
    void takeAsPeer(int descriptor, QByteArray received);
    void takeClientAsPeer();
    void relayMessage(const QByteArray& text);
    void sendRelayMessage(const QByteArray& json);
    void relayJoinAnswered(bool success);

    bool FActive = false;
    TConnectedType FConnectedType = ctTcpDirect;
    bool FIsSender = false;
    qint32 FServerPort = 0;
    QString FProxyAddress;
    qint32 FProxyPort = 443;
    QString FProxySession;
    QString FDestProxySession;
    bool FProxyChannelOpen = false;
    TPeerInfo FSenderInfo;
    TPeerInfo FReceiverInfo;
    std::chrono::milliseconds FConnectTimeout{5000};
    QTimer* FTimer;
    TClient FClient;
    quint64 FClientAttempt = 0; // changes whenever the client connection is closed
    TWatched FListener;
    TPeerLinkPtr FPeerSocket;
    TWatched FPeerWatch; // tells when FPeerSocket hangs up
};
