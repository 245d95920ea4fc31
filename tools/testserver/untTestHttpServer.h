#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>

struct TTestContext;
class TVqJson;

struct TTestHttpRequest
{
    QString Method;
    QString Path;
    QUrlQuery Query;
    QHash<QByteArray, QByteArray> Headers; // names lower-cased
    QByteArray Body;

    // Fields of an application/x-www-form-urlencoded body, else of the query.
    QString Field(const QString& name) const;
};

struct TTestHttpResponse
{
    int Status = 200;
    QByteArray ContentType = "application/json; charset=utf-8";
    QByteArray Body;
    // The answer goes out this long after the request is in (a slow server).
    int DelayMs = 0;
};

// A 200 answer with the object as its JSON body.
TTestHttpResponse JsonAnswer(const TVqJson& body);
// A 200 answer carrying only {"result": result}.
TTestHttpResponse JsonResult(const QString& result);
// A 404 answer with a short plain text.
TTestHttpResponse NotFound(const QByteArray& text = "no such file");

using TTestHttpHandler = std::function<TTestHttpResponse(TTestContext&, const TTestHttpRequest&)>;

// Routes by method and path. Each area unit registers its own routes.
class TTestHttpRoutes
{
public:
    void Register(const QString& method, const QString& path, TTestHttpHandler handler);
    // Takes every path of the method that has no route of its own.
    void RegisterFallback(const QString& method, TTestHttpHandler handler);
    const TTestHttpHandler* Find(const QString& method, const QString& path) const;

private:
    QHash<QString, TTestHttpHandler> FRoutes;
    QHash<QString, TTestHttpHandler> FFallbacks;
};

// Bodies larger than this are refused.
constexpr qsizetype TestHttpMaxBody = 32 * 1024 * 1024;
// A request header larger than this is refused, and so is a request whose header
// and body are not in within the time-out: a client that never ends its header,
// or never sends the body it announced, must not cost memory or a connection.
constexpr qsizetype TestHttpMaxHeader = 64 * 1024;
constexpr std::chrono::milliseconds TestHttpRequestTimeout{30000};
// A client of any of the test server's TLS ports that has not finished its
// handshake by then is dropped.
constexpr std::chrono::milliseconds TestServerHandshakeTimeout{10000};

// HTTP/1.1 over TLS on a loopback port: the API server and the file server of
// the system, one request per connection.
class TTestHttpServer : public QObject
{
    Q_OBJECT

public:
    TTestHttpServer(TTestContext& context, const TTestHttpRoutes& routes, QObject* parent = nullptr);

    QSslServer& Server() { return FServer; }
    quint16 Port() const { return FServer.serverPort(); }
    // For connections accepted from now on.
    void SetRequestTimeout(std::chrono::milliseconds timeout) { FRequestTimeout = timeout; }

private:
    void Accept();

    TTestContext& FContext;
    const TTestHttpRoutes& FRoutes;
    QSslServer FServer;
    std::chrono::milliseconds FRequestTimeout = TestHttpRequestTimeout;
};
