#include "untTestRequestLog.h"

#include "untTestHttpServer.h"
#include "untVqJSON.h"

int TTestRequestLog::Open()
{
    FEntries.append(TEntry());
    return static_cast<int>(FEntries.size());
}

void TTestRequestLog::Record(int connection, qint32 ptc)
{
    FEntries[connection - 1].Ptcs.append(ptc);
}

void TTestRequestLog::SetUserId(int connection, const QString& userId)
{
    if (!userId.isEmpty())
        FEntries[connection - 1].UserId = userId;
}

QByteArray TTestRequestLog::ToJson() const
{
    TVqJsonArray connections;
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        TVqJsonArray ptcs;
        for (const qint32 ptc : FEntries.at(i).Ptcs)
            ptcs.Add(QStringLiteral("0x%1").arg(static_cast<quint32>(ptc), 0, 16));
        connections.Add(TVqJson()
                            .Put("connection", static_cast<qint32>(i + 1))
                            .Put("userId", FEntries.at(i).UserId)
                            .Put("ptcs", ptcs));
    }
    return JsonToText(connections.JSON());
}

void RegisterRequestLogRoute(TTestHttpRoutes& routes, const TTestRequestLog& log)
{
    routes.Register(QStringLiteral("GET"), QStringLiteral("/test/requests"),
                    [&log](TTestContext&, const TTestHttpRequest&) {
                        return TTestHttpResponse{200, "application/json; charset=utf-8", log.ToJson()};
                    });
}
