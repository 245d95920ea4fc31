#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

class TVqJSONParser;

// One request of the API server's account routes.
struct TAccountRequest
{
    QString Method;
    QString Path;
    QList<std::pair<QString, QString>> Fields;
    int TimeOut = 10000;
};

// The answer: JSON with "result" and, on refusal, "reason". A request that
// failed at the HTTP level is not delivered; a delivered body that is no JSON
// object reads as empty texts.
class TAccountAnswer
{
public:
    TAccountAnswer(bool delivered, const QByteArray& body);

    bool Delivered() const { return FDelivered; }
    QString Text(std::string_view name) const;
    QString Result() const { return Text("result"); }
    QString Reason() const { return Text("reason"); }

private:
    bool FDelivered;
    std::shared_ptr<const TVqJSONParser> FJson;
};

// Runs a request and later (never before it returns) calls done once with the
// HTTP-level success and the body.
using TAccountReply = std::function<void(bool success, const QByteArray& body)>;
using TAccountTransport = std::function<void(const TAccountRequest& request, TAccountReply done)>;

// The account windows' client of the API server: form POSTs encoded as UTF-8,
// answered asynchronously on the owner's thread. The address is the program's
// API server (AddressConfig). Answers for a client that is gone are dropped.
class TAccountApi : public QObject
{
    Q_OBJECT

public:
    explicit TAccountApi(QObject* parent = nullptr);

    // Tests answer requests themselves; an empty transport brings back HTTP.
    void SetTransport(TAccountTransport transport) { FTransport = std::move(transport); }
    // A request is under way; the windows start no second one meanwhile, as the
    // blocking calls of the original never could.
    bool Busy() const { return FPending > 0; }

    void Post(const QString& path, const QList<std::pair<QString, QString>>& fields,
              std::function<void(const TAccountAnswer&)> done);
    void Get(const QString& path, int timeOut, TAccountReply done);

private:
    void Run(const TAccountRequest& request, TAccountReply done);
    void SendHttp(const TAccountRequest& request, TAccountReply done);

    TAccountTransport FTransport;
    int FPending = 0;
};
