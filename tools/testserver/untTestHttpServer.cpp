#include "untTestHttpServer.h"

#include "untVqJSON.h"
#include "untVqLogger.h"

#include <QSslSocket>
#include <QUrl>

namespace {

const char PendingProperty[] = "qirraHttpPending";

QByteArray reasonText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    default:
        return "Error";
    }
}

QByteArray responseBytes(const TTestHttpResponse& response)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + reasonText(response.Status) +
                       "\r\nContent-Type: " + response.ContentType +
                       "\r\nContent-Length: " + QByteArray::number(response.Body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    return bytes + response.Body;
}

// Parses one complete request from the buffer; false while more bytes are needed.
bool parseRequest(const QByteArray& buffer, TTestHttpRequest& request, bool& malformed)
{
    malformed = false;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
        malformed = true;
        return true;
    }
    request.Method = QString::fromLatin1(requestLine.at(0));
    const QUrl url(QString::fromUtf8(requestLine.at(1)));
    request.Path = url.path();
    request.Query = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.Headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    bool ok = true;
    const qsizetype length = request.Headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > TestHttpMaxBody) {
        malformed = true;
        return true;
    }
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.Body = buffer.mid(headerEnd + 4, length);
    return true;
}

} // namespace

QString TTestHttpRequest::Field(const QString& name) const
{
    if (Headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
        QByteArray form = Body;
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

void TTestHttpRoutes::Register(const QString& method, const QString& path, TTestHttpHandler handler)
{
    FRoutes.insert(method + u' ' + path, std::move(handler));
}

const TTestHttpHandler* TTestHttpRoutes::Find(const QString& method, const QString& path) const
{
    const auto found = FRoutes.constFind(method + u' ' + path);
    return found == FRoutes.constEnd() ? nullptr : &found.value();
}

TTestHttpServer::TTestHttpServer(TTestContext& context, const TTestHttpRoutes& routes, QObject* parent)
    : QObject(parent), FContext(context), FRoutes(routes)
{
    connect(&FServer, &QSslServer::pendingConnectionAvailable, this, &TTestHttpServer::Accept);
}

void TTestHttpServer::Accept()
{
    while (QTcpSocket* next = FServer.nextPendingConnection()) {
        auto* socket = static_cast<QSslSocket*>(next);
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void TTestHttpServer::Read(QSslSocket* socket)
{
    const QByteArray buffer = socket->property(PendingProperty).toByteArray() + socket->readAll();
    TTestHttpRequest request;
    bool malformed = false;
    if (!parseRequest(buffer, request, malformed)) {
        socket->setProperty(PendingProperty, buffer);
        return;
    }
    socket->setProperty(PendingProperty, QByteArray());
    TTestHttpResponse response;
    if (malformed) {
        response = {400, "text/plain", "malformed request"};
    } else if (const TTestHttpHandler* handler = FRoutes.Find(request.Method, request.Path)) {
        try {
            response = (*handler)(FContext, request);
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("HTTP %1 failed").arg(request.Path), error);
            response = {500, "text/plain", "handler failed"};
        }
    } else {
        response = {404, "text/plain", "no such route"};
    }
    socket->write(responseBytes(response));
    socket->disconnectFromHost();
}
