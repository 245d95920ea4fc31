#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QUrlQuery>

#include <functional>

struct TTestContext;
class QSslSocket;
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
};

// A 200 answer with the object as its JSON body.
TTestHttpResponse JsonAnswer(const TVqJson& body);
// A 200 answer carrying only {"result": result}.
TTestHttpResponse JsonResult(const QString& result);

using TTestHttpHandler = std::function<TTestHttpResponse(TTestContext&, const TTestHttpRequest&)>;

// Routes by method and path. Each area unit registers its own routes.
class TTestHttpRoutes
{
public:
    void Register(const QString& method, const QString& path, TTestHttpHandler handler);
    const TTestHttpHandler* Find(const QString& method, const QString& path) const;

private:
    QHash<QString, TTestHttpHandler> FRoutes;
};

// HTTP/1.1 over TLS on a loopback port: the API server and the file server of
// the system, one request per connection.
class TTestHttpServer : public QObject
{
    Q_OBJECT

public:
    TTestHttpServer(TTestContext& context, const TTestHttpRoutes& routes, QObject* parent = nullptr);

    QSslServer& Server() { return FServer; }
    quint16 Port() const { return FServer.serverPort(); }

private:
    void Accept();
    void Read(QSslSocket* socket);

    TTestContext& FContext;
    const TTestHttpRoutes& FRoutes;
    QSslServer FServer;
};

// Bodies larger than this are refused.
constexpr qsizetype TestHttpMaxBody = 32 * 1024 * 1024;
