/*
 * Serves one HTTP request per TLS connection. An accepted socket gets an exchange object that
 * gathers bytes until header and body are complete, finds the handler by method and path, writes
 * its answer and closes. The exchange is a child of its socket, and the socket is deleted on
 * disconnect, so buffers and pending timers end with the connection. Context and route table are
 * held by reference and must outlive the server.
 */
#include "untTestHttpServer.h"

#include "untHttpRequestHead.h"
#include "untVqJSON.h"
#include "untVqLogger.h"

#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

QByteArray reasonText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

TTestHttpResponse refusal(int status)
{
    return {status, "text/plain", reasonText(status)};
}

QByteArray responseBytes(const TTestHttpResponse& response)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + reasonText(response.Status) +
                       "\r\nContent-Type: " + response.ContentType +
                       "\r\nContent-Length: " + QByteArray::number(response.Body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    return bytes + response.Body;
}

// Fills the request from its header (without the blank line) and gives the
// length of the body, or -1 for a malformed header.
qsizetype parseHeader(const QByteArray& header, TTestHttpRequest& request)
{
    const THttpRequestHead head = ParseHttpRequestHead(header);
    if (!head.WellFormed())
        return -1;
    request.Method = QString::fromLatin1(head.Method);
    const QUrl url = head.Url();
    request.Path = url.path();
    request.Query = QUrlQuery(url);
    request.Headers = head.FieldsByLowerName();
    // A head that yields no length gives -1 as well, so TakeHeader answers 400 for it.
    return head.ContentLength().value_or(-1);
}

// One connection's request: gathers the header and then the body, answers once
// and closes. The end of the header is looked for in the new bytes only, so a
// header sent in many small pieces costs no more than one sent at once.
class TTestHttpExchange : public QObject
{
public:
    TTestHttpExchange(QSslSocket& socket, TTestContext& context, const TTestHttpRoutes& routes,
                      std::chrono::milliseconds requestTimeout);

private:
    void Receive();
    bool TakeHeader();
    TTestHttpResponse Handle() const;
    void Answer(const TTestHttpResponse& response);

    QSslSocket& FSocket;
    TTestContext& FContext;
    const TTestHttpRoutes& FRoutes;
    QByteArray FBuffer;
    // Bytes of FBuffer already searched for the blank line.
    qsizetype FScanned = 0;
    qsizetype FBodyStart = -1; // known once the header is complete
    qsizetype FBodyLength = 0;
    TTestHttpRequest FRequest;
    bool FAnswered = false;
};

TTestHttpExchange::TTestHttpExchange(QSslSocket& socket, TTestContext& context, const TTestHttpRoutes& routes,
                                     std::chrono::milliseconds requestTimeout)
    : QObject(&socket), FSocket(socket), FContext(context), FRoutes(routes)
{
    connect(&FSocket, &QSslSocket::readyRead, this, &TTestHttpExchange::Receive);
    // The timer belongs to this object, so it dies with the socket. FAnswered is also set while a
    // delayed answer waits, so a slow handler is not overtaken by a 408.
    QTimer::singleShot(requestTimeout, this, [this] {
        if (!FAnswered)
            Answer(refusal(408));
    });
    // Bytes that came in before the connect above may raise no further readyRead, so they are
    // taken here.
    if (FSocket.bytesAvailable() > 0)
        Receive();
}

void TTestHttpExchange::Receive()
{
    const QByteArray bytes = FSocket.readAll();
    // What a client sends after its answer (the rest of a refused header) is dropped.
    if (FAnswered)
        return;
    FBuffer.append(bytes);
    if (FBodyStart < 0 && !TakeHeader())
        return;
    // If the body starts at 104 and 20 bytes were announced, the handler runs once the buffer
    // holds 124 bytes; whatever follows them is ignored.
    if (FBuffer.size() - FBodyStart < FBodyLength)
        return;
    FRequest.Body = FBuffer.mid(FBodyStart, FBodyLength);
    const TTestHttpResponse response = Handle();
    if (response.DelayMs <= 0) {
        Answer(response);
        return;
    }
    // Set before the wait, or more bytes from the client would run the handler a second time. The
    // lambda keeps its own copy of the response, since the local one is gone by then.
    FAnswered = true;
    QTimer::singleShot(response.DelayMs, this, [this, response] { Answer(response); });
}

// False while the header is incomplete, and when it is refused.
bool TTestHttpExchange::TakeHeader()
{
    // The blank line may have begun in the bytes scanned before.
    const qsizetype end = HttpHeadEnd(FBuffer, std::max<qsizetype>(0, FScanned - (HttpHeadEndSize - 1)));
    FScanned = FBuffer.size();
    // Tested while the end is still missing too, so a header that never ends stops at the limit
    // instead of filling the buffer.
    if ((end < 0 ? FBuffer.size() : end + HttpHeadEndSize) > TestHttpMaxHeader) {
        Answer(refusal(431));
        return false;
    }
    if (end < 0)
        return false;
    FBodyLength = parseHeader(FBuffer.left(end), FRequest);
    // A body that is too large is refused on its announced length, without waiting for it to
    // arrive.
    if (FBodyLength < 0 || FBodyLength > TestHttpMaxBody) {
        Answer(refusal(FBodyLength < 0 ? 400 : 413));
        return false;
    }
    // Set last: from here on Receive skips TakeHeader and only waits for the body.
    FBodyStart = end + HttpHeadEndSize;
    return true;
}

TTestHttpResponse TTestHttpExchange::Handle() const
{
    const TTestHttpHandler* handler = FRoutes.Find(FRequest.Method, FRequest.Path);
    if (!handler)
        return {404, "text/plain", "no such route"};
    try {
        // A std::exception from the handler is logged and turned into a 500, so the client still
        // gets an answer and the exception does not reach Qt's event loop.
        return (*handler)(FContext, FRequest);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("HTTP %1 failed").arg(FRequest.Path), error);
        return {500, "text/plain", "handler failed"};
    }
}

void TTestHttpExchange::Answer(const TTestHttpResponse& response)
{
    FAnswered = true;
    FBuffer.clear();
    FSocket.write(responseBytes(response));
    // Qt sends the bytes still waiting before it closes; the disconnected signal then deletes the
    // socket and this exchange with it.
    FSocket.disconnectFromHost();
}

} // namespace

QString TTestHttpRequest::Field(const QString& name) const
{
    // Matched as a prefix, so a charset parameter after the type does no harm.
    if (Headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
        QByteArray form = Body;
        // QUrlQuery leaves "+" as it is, so it becomes a blank before the percent decoding:
        // "a+b%2Bc" gives "a b+c".
        form.replace('+', ' ');
        const QUrlQuery fields(QString::fromUtf8(form));
        if (fields.hasQueryItem(name))
            return fields.queryItemValue(name, QUrl::FullyDecoded);
    }
    return Query.queryItemValue(name, QUrl::FullyDecoded);
}

TTestHttpResponse JsonAnswer(const TVqJson& body)
{
    return {200, "application/json; charset=utf-8", body.ToUtf8()};
}

TTestHttpResponse JsonResult(const QString& result)
{
    return JsonAnswer(TVqJson().Put("result", result));
}

TTestHttpResponse NotFound(const QByteArray& text)
{
    return {404, "text/plain", text};
}

void TTestHttpRoutes::Register(const QString& method, const QString& path, TTestHttpHandler handler)
{
    // The key reads like "GET /some/path"; registering the same pair again replaces the earlier
    // handler.
    FRoutes.insert(method + u' ' + path, std::move(handler));
}

void TTestHttpRoutes::RegisterFallback(const QString& method, TTestHttpHandler handler)
{
    FFallbacks.insert(method, std::move(handler));
}

// An exact route wins over the method's fallback. The pointer leads into the hash, so it holds
// only until the next registration.
const TTestHttpHandler* TTestHttpRoutes::Find(const QString& method, const QString& path) const
{
    const auto found = FRoutes.constFind(method + u' ' + path);
    if (found != FRoutes.constEnd())
        return &found.value();
    const auto fallback = FFallbacks.constFind(method);
    return fallback == FFallbacks.constEnd() ? nullptr : &fallback.value();
}

TTestHttpServer::TTestHttpServer(TTestContext& context, const TTestHttpRoutes& routes, QObject* parent)
    : QObject(parent), FContext(context), FRoutes(routes)
{
    connect(&FServer, &QSslServer::pendingConnectionAvailable, this, &TTestHttpServer::Accept);
}

void TTestHttpServer::Accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* next = FServer.nextPendingConnection()) {
        auto* socket = static_cast<QSslSocket*>(next);
        socket->setParent(this);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Not leaked: the constructor makes the socket the owner.
        new TTestHttpExchange(*socket, FContext, FRoutes, FRequestTimeout);
    }
}
