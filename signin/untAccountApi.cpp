/*
 * Sends account requests and hands each answer to a callback. Post and Get both go through Run,
 * which counts the request in FPending and wraps the callback, then passes it to the set transport
 * or to SendHttp. Post also wraps the body in a TAccountAnswer, while Get passes it on raw.
 */
#include "untAccountApi.h"

#include "VqHTTP.h"
#include "untAddressConfig.h"
#include "untVqJSON.h"

#include <QPointer>

// The body of a failed request is not parsed, so its texts all read as empty.
TAccountAnswer::TAccountAnswer(bool delivered, const QByteArray& body)
    : FDelivered(delivered), FJson(delivered ? ParseJsonText(body) : nullptr)
{
}

QString TAccountAnswer::Text(std::string_view name) const
{
    return FJson && FJson->HasTree() ? FJson->GetString(name) : QString();
}

TAccountApi::TAccountApi(QObject* parent) : QObject(parent) {}

void TAccountApi::Post(const QString& path, const QList<std::pair<QString, QString>>& fields,
                       std::function<void(const TAccountAnswer&)> done)
{
    Run({QStringLiteral("POST"), path, fields},
        [done = std::move(done)](bool success, const QByteArray& body) {
            done(TAccountAnswer(success, body));
        });
}

void TAccountApi::Get(const QString& path, int timeOut, TAccountReply done)
{
    Run({QStringLiteral("GET"), path, {}, timeOut}, std::move(done));
}

void TAccountApi::Run(const TAccountRequest& request, TAccountReply done)
{
    ++FPending;
    TAccountReply guarded = [self = QPointer<TAccountApi>(this),
                             done = std::move(done)](bool success, const QByteArray& body) {
        // The client may be deleted before a transport answers; neither the counter nor the
        // callback is touched then.
        if (!self)
            return;
        // Counted down before the callback, so that Busy no longer includes this request and done
        // may start the next one, or delete the client.
        --self->FPending;
        done(success, body);
    };
    if (FTransport)
        FTransport(request, std::move(guarded));
    else
        SendHttp(request, std::move(guarded));
}

// One component per request; it goes with its answer, or with this client.
void TAccountApi::SendHttp(const TAccountRequest& request, TAccountReply done)
{
    auto* http = new TVqHTTP(this);
    http->SetURL(AddressConfig().ApiAddress(request.Path));
    http->SetMethod(request.Method);
    http->SetTimeOut(request.TimeOut);
    http->SetCharSet(QStringLiteral("UTF-8"));
    http->SetAutoHTTPEncode(true);
    http->SetKeepAlive(false);
    for (const auto& [name, value] : request.Fields)
        http->AddData(name, value);
    connect(http, &TVqHTTP::OnEnd, this, [http, done = std::move(done)](bool success) {
        // The component is still emitting OnEnd, so it can't be deleted directly. Deletion waits
        // for the event loop, which keeps ReturnStr readable below.
        http->deleteLater();
        done(success, http->ReturnStr());
    });
    http->RequestHTTPData();
}
