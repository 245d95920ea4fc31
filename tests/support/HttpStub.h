#pragma once

#include "EventWait.h"
#include "untHttpRequestHead.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <utility>

class QTcpSocket;

using HttpStubHeaders = THttpFields;

// One request as it arrived.
struct HttpStubRequest
{
    QByteArray RequestLine; // "GET /path?query HTTP/1.1"
    QByteArray Method;
    QByteArray Target; // path and query as sent
    HttpStubHeaders Headers;
    QByteArray Body;

    // First value of the header, name compared case-insensitively; empty when absent.
    QByteArray Header(const QByteArray& name) const;
};

// What the stub answers.
struct HttpStubReply
{
    HttpStubReply(int status = 200, QByteArray body = {}, HttpStubHeaders headers = {})
        : Status(status), Body(std::move(body)), Headers(std::move(headers))
    {
    }
    // Keeps the connection open and never answers (time-outs, Stop).
    static HttpStubReply Silent();

    int Status = 200;
    QByteArray Body;
    HttpStubHeaders Headers; // besides Content-Length and Connection: close
    int DelayMs = 0;
    bool NeverAnswer = false; // keeps the connection open without a word
    // Announced instead of the body's length: a longer one makes a body cut short.
    qint64 ContentLength = -1;
};

// Loopback HTTP/1.1 server for tests, on 127.0.0.1 at a free port. Each
// connection carries one request (Content-Length bodies); it is answered and
// closed. Stops listening when destroyed.
class HttpStub
{
public:
    HttpStub();
    ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    bool IsListening() const { return FServer.isListening(); }
    quint16 Port() const { return FServer.serverPort(); }
    // "http://127.0.0.1:<port>" + target.
    QString Url(const QString& target = QStringLiteral("/")) const;

    // The answer for every path that has none of its own.
    void SetReply(const HttpStubReply& reply) { FDefaultReply = reply; }
    // The answer for one path (the target without its query).
    void SetReply(const QByteArray& path, const HttpStubReply& reply) { FReplies.insert(path, reply); }

    const QList<HttpStubRequest>& Requests() const { return FRequests; }
    // Connections the client or the stub has closed so far.
    int ClosedConnections() const { return FClosedConnections; }

    // A port on 127.0.0.1 where nothing listens (free a moment ago).
    static quint16 UnusedPort();

private:
    void accept();
    void receive(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpStubReply& reply);

    QTcpServer FServer;
    HttpStubReply FDefaultReply;
    QHash<QByteArray, HttpStubReply> FReplies;
    QHash<QTcpSocket*, QByteArray> FPending;
    QList<HttpStubRequest> FRequests;
    int FClosedConnections = 0;
};
