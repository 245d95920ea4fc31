#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>

class TTestRelayLink;

// Live registered sessions the relay keeps by default.
constexpr int TestRelayDefaultLimit = 64;
// Unparsed message text a connection may send before its join; more ends it.
constexpr qsizetype TestRelayMaxMessageText = 4 * 1024;
// A connection not yet joined with its partner that sends nothing for this long
// is closed and its session freed, so abandoned registrations do not use up the limit.
constexpr std::chrono::milliseconds TestRelayDefaultIdleTimeout{60000};

// The file-transfer relay on a plain TCP port of a loopback address. Clients
// register for a session id and join each other's session with JSON messages
// written without framing; once two have joined each other, every byte passes
// unchanged between them.
class TTestRelay : public QObject
{
    Q_OBJECT

public:
    // A register past sessionLimit live sessions is refused; 0 refuses all.
    explicit TTestRelay(int sessionLimit = TestRelayDefaultLimit, QObject* parent = nullptr);

    // Port 0 takes a free port. Throws std::runtime_error when it cannot listen.
    void Start(const QHostAddress& host, quint16 port);
    quint16 Port() const { return FServer.serverPort(); }
    // For connections accepted from now on.
    void SetIdleTimeout(std::chrono::milliseconds timeout) { FIdleTimeout = timeout; }
    // Sessions registered on connections still open.
    qsizetype SessionCount() const { return FSessions.size(); }

private:
    void Accept();
    void Receive(TTestRelayLink& link);
    void Expire(TTestRelayLink& link);
    void ReadMessages(TTestRelayLink& link);
    void HandleMessage(TTestRelayLink& link, const QByteArray& text);
    void Register(TTestRelayLink& link);
    void Join(TTestRelayLink& link, const QString& session);
    void Splice(TTestRelayLink& first, TTestRelayLink& second);
    void Forward(TTestRelayLink& from);
    void Close(TTestRelayLink& link, const QString& reason);
    void Forget(TTestRelayLink& link);

    QTcpServer FServer;
    int FSessionLimit;
    std::chrono::milliseconds FIdleTimeout = TestRelayDefaultIdleTimeout;
    QHash<QString, TTestRelayLink*> FSessions;
};
