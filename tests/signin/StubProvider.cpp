/*
 * Plays a small sign-in provider over loopback HTTP, with routes looked up by path. Accept hooks
 * up each new socket, Read gathers its bytes until parse finds a whole request, records it, runs
 * the route and closes the connection after the answer. The authorization page and the token point
 * are linked through Challenge: the page stores what it was given and the token point checks the
 * verifier against it, so the page has to be visited first for that check to mean anything.
 */
#include "StubProvider.h"

#include "untHttpRequestHead.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QUrl>

namespace {

const char PendingProperty[] = "stubPending";

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "200 OK";
    case 302:
        return "302 Found";
    case 400:
        return "400 Bad Request";
    default:
        return "404 Not Found";
    }
}

QUrlQuery formQuery(const QByteArray& body)
{
    QByteArray form = body;
    // QUrlQuery leaves a plus sign alone, so it becomes a space here, before percent-decoding:
    // "a+b%2Bc" is read as "a b+c", keeping the encoded plus.
    form.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(form));
}

// One whole request, or false while bytes are missing.
bool parse(const QByteArray& buffer, TStubProvider::TRequest& request)
{
    const std::optional<THttpRequestBytes> bytes = HttpRequestAtFront(buffer);
    if (!bytes)
        return false;
    request.Method = QString::fromLatin1(bytes->Head.Method);
    const QUrl url = bytes->Head.Url();
    request.Path = url.path();
    request.Query = QUrlQuery(url);
    request.Headers = bytes->Head.FieldsByLowerName();
    request.Form = formQuery(bytes->Body);
    return true;
}

QString value(const TStubProvider::TRequest& request, const QString& name)
{
    // A field in the body wins over one in the address, even when its value is empty.
    if (request.Form.hasQueryItem(name))
        return request.Form.queryItemValue(name, QUrl::FullyDecoded);
    return request.Query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

TStubProvider::TStubProvider()
{
    connect(&FServer, &QTcpServer::newConnection, this, &TStubProvider::Accept);
    // Port 0 lets the system pick a free port, which Port() then reports.
    FServer.listen(QHostAddress::LocalHost, 0);
}

QString TStubProvider::Address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void TStubProvider::AddRoute(const QString& path, TRoute route)
{
    // A second route for the same path replaces the first.
    FRoutes.insert(path, std::move(route));
}

void TStubProvider::AddAuthorizePage(const QString& path)
{
    AddRoute(path, [this](const TRequest& request) {
        // Overwritten on each visit, and emptied by a request without a challenge.
        Challenge = value(request, QStringLiteral("code_challenge"));
        const QString state =
            StateOverride.isEmpty() ? value(request, QStringLiteral("state")) : StateOverride;
        QUrl target(value(request, QStringLiteral("redirect_uri")));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("code"), QString::fromLatin1(Code));
        query.addQueryItem(QStringLiteral("state"), state);
        // This replaces the whole query of the redirect address, including parameters it already
        // had.
        target.setQuery(query);
        return TAnswer{302, QByteArray(), target.toEncoded()};
    });
}

void TStubProvider::AddTokenPoint(const QString& path)
{
    AddRoute(path, [this](const TRequest& request) {
        const QString verifier = value(request, QStringLiteral("code_verifier"));
        // The S256 form of PKCE: the 32-byte SHA-256 digest becomes 43 base64url characters once
        // the padding is dropped.
        const QByteArray digest =
            QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // If the page saw no challenge, the verifier is not checked and the code alone decides.
        const bool verified = Challenge.isEmpty() || QString::fromLatin1(digest) == Challenge;
        if (value(request, QStringLiteral("code")) != QLatin1String(Code) || !verified)
            return TAnswer{400, R"({"error":"invalid_grant"})", {}};
        return TAnswer{200,
                       QByteArray(R"({"access_token":")") + AccessToken +
                           R"(","refresh_token":"stub-refresh","token_type":"bearer",)"
                           R"("expires_in":3600,"scope":"profile"})",
                       {}};
    });
}

const TStubProvider::TRequest* TStubProvider::RequestTo(const QString& path) const
{
    for (const TRequest& request : Requests) {
        if (request.Path == path)
            return &request;
    }
    // A returned pointer leads into Requests, so it should not be kept across further requests,
    // which append to that list.
    return nullptr;
}

void TStubProvider::Accept()
{
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TStubProvider::Read(QTcpSocket* socket)
{
    // Bytes of an unfinished request wait in a property of the socket, so a body arriving in two
    // parts is parsed again from its start on the second read.
    const QByteArray buffer = socket->property(PendingProperty).toByteArray() + socket->readAll();
    TRequest request;
    if (!parse(buffer, request)) {
        socket->setProperty(PendingProperty, buffer);
        return;
    }
    // Recorded before the route is looked up, so requests to unknown paths are kept as well.
    Requests.append(request);
    const auto route = FRoutes.constFind(request.Path);
    const TAnswer answer =
        route == FRoutes.constEnd() ? TAnswer{404, "no such page", {}} : route.value()(request);
    QByteArray bytes = "HTTP/1.1 " + statusText(answer.Status) + "\r\n";
    if (!answer.Location.isEmpty())
        bytes += "Location: " + answer.Location + "\r\n";
    // The type follows the first byte of the body: an opening brace means JSON, and anything else,
    // an empty body included, goes out as HTML.
    bytes += "Content-Type: " + QByteArray(answer.Body.startsWith('{') ? "application/json" : "text/html") +
             "; charset=utf-8\r\nContent-Length: " + QByteArray::number(answer.Body.size()) +
             "\r\nConnection: close\r\n\r\n" + answer.Body;
    socket->write(bytes);
    // Qt closes the socket only after the bytes written above have been sent.
    socket->disconnectFromHost();
}
