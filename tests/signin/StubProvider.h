#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

// An outside sign-in provider on 127.0.0.1 speaking plain HTTP/1.1, one request
// per connection: its authorization page sends the browser on to the redirect
// address with a code, its token point exchanges the code (checking the PKCE
// verifier against the challenge the page saw), and its user API answers with a
// profile. Every request is kept for the test to read.
class QTcpSocket;

class TStubProvider : public QObject
{
    Q_OBJECT

public:
    struct TRequest
    {
        QString Method;
        QString Path;
        QUrlQuery Query;
        QUrlQuery Form;
        QHash<QByteArray, QByteArray> Headers; // names lower-cased
    };

    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
        QByteArray Location;
    };
    using TRoute = std::function<TAnswer(const TRequest&)>;

    static constexpr char Code[] = "stub-code-42";
    static constexpr char AccessToken[] = "stub-access-token";

    TStubProvider();

    QString Address() const;
    quint16 Port() const { return FServer.serverPort(); }

    // The authorization page at the path: on to the redirect address with the
    // code and the state it was given (or stateOverride when set).
    void AddAuthorizePage(const QString& path);
    // The token point: the token answer for the code, 400 for another code or a
    // verifier that does not match the challenge.
    void AddTokenPoint(const QString& path);
    void AddRoute(const QString& path, TRoute route);

    QString StateOverride;
    QByteArray ProfileAnswer;
    QList<TRequest> Requests;
    // The code_challenge the authorization page was given (empty: none).
    QString Challenge;

    // The first request to the path, or null.
    const TRequest* RequestTo(const QString& path) const;

private:
    void Accept();
    void Read(QTcpSocket* socket);

    QTcpServer FServer;
    QHash<QString, TRoute> FRoutes;
};
