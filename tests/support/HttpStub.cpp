/*
 * Answers HTTP requests from canned replies on the Qt event loop, so the stub's thread must
 * process events for a request to be served. accept() gives each socket a buffer; receive() fills
 * it until a whole request can be taken off, records that and looks up its reply; answer() writes
 * the reply and closes. These handlers share the buffers, requests and close count without a lock.
 */
#include "HttpStub.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Takes one whole request off the front of buffer, or nothing while it is incomplete.
std::optional<HttpStubRequest> takeRequest(QByteArray& buffer)
{
    std::optional<THttpRequestBytes> bytes = HttpRequestAtFront(buffer);
    if (!bytes)
        return std::nullopt;
    buffer.remove(0, bytes->Size);
    return HttpStubRequest{std::move(bytes->Head.RequestLine), std::move(bytes->Head.Method),
                           std::move(bytes->Head.Target), std::move(bytes->Head.Fields),
                           std::move(bytes->Body)};
}

} // namespace

QByteArray HttpStubRequest::Header(const QByteArray& name) const
{
    return FindHttpField(Headers, name).value_or(QByteArray());
}

HttpStubReply HttpStubReply::Silent()
{
    HttpStubReply reply;
    reply.NeverAnswer = true;
    return reply;
}

HttpStub::HttpStub()
{
    QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] { accept(); });
    FServer.listen(QHostAddress::LocalHost, 0);
}

// FServer is declared first and so destroyed last, together with its child sockets. By then
// FPending is gone, and a disconnected handler still attached would reach for it.
HttpStub::~HttpStub()
{
    // Closing sockets report their end; nobody is left to count it.
    for (QTcpSocket* socket : FServer.findChildren<QTcpSocket*>())
        socket->disconnect();
}

QString HttpStub::Url(const QString& target) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port()) + target;
}

quint16 HttpStub::UnusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void HttpStub::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        FPending.insert(socket, {});
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { receive(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            ++FClosedConnections;
            FPending.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpStub::receive(QTcpSocket* socket)
{
    QByteArray& buffer = FPending[socket];
    buffer += socket->readAll();
    const std::optional<HttpStubRequest> request = takeRequest(buffer);
    if (!request)
        return;
    FRequests.append(*request);
    // A target of "/a?x=1" looks up "/a", while the recorded request keeps its query.
    const qsizetype query = request->Target.indexOf('?');
    const QByteArray path = query < 0 ? request->Target : request->Target.left(query);
    const HttpStubReply reply = FReplies.value(path, FDefaultReply);
    if (reply.NeverAnswer)
        return;
    // With the socket as context, the timer is dropped if the socket is deleted first. The reply
    // is captured by value, so a later SetReply does not change an answer already under way.
    QTimer::singleShot(reply.DelayMs, socket, [this, socket, reply] { answer(socket, reply); });
}

void HttpStub::answer(QTcpSocket* socket, const HttpStubReply& reply)
{
    // A ContentLength of 0 is announced as 0; a negative one gives way to the body's size. With 10
    // announced and a 3-byte body, the client sees the connection close 7 bytes early.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reasonPhrase(reply.Status) +
                      "\r\nContent-Length: " +
                      QByteArray::number(reply.ContentLength < 0 ? reply.Body.size() : reply.ContentLength) +
                      "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.Headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + reply.Body);
    socket->disconnectFromHost(); // after the pending bytes are written
}
