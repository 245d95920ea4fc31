#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TTestHttpRoutes;

// The request codes each messaging connection sent, in order, for tests to check
// what a client asked for.
class TTestRequestLog
{
public:
    // A new connection; numbers start at 1.
    int Open();
    void Record(int connection, qint32 ptc);
    // Kept once set, so a connection that was kicked off still names its user.
    void SetUserId(int connection, const QString& userId);
    // [{"connection": 1, "userId": "u1", "ptcs": ["0x10001", ...]}, ...]
    QByteArray ToJson() const;

private:
    struct TEntry
    {
        QString UserId;
        QList<qint32> Ptcs;
    };
    QList<TEntry> FEntries;
};

// GET /test/requests: the log as JSON.
void RegisterRequestLogRoute(TTestHttpRoutes& routes, const TTestRequestLog& log);
