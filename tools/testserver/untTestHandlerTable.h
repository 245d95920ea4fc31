#pragma once

#include <QHash>

#include <functional>

class TTestConnection;
class TZOLPacket;
struct TTestContext;

using TTestHandler = std::function<void(TTestContext&, TTestConnection&, const TZOLPacket&)>;

// Who may send a code: anyone connected, or only a signed-in connection.
enum class TTestAccess
{
    Anyone,
    SignedIn
};

struct TTestHandlerEntry
{
    TTestAccess Access = TTestAccess::SignedIn;
    TTestHandler Handler;
};

// Handlers by PTC (a PTC carries its group, so it alone is unique). Each area
// unit registers its own codes; a code registered twice keeps the later handler.
class TTestHandlerTable
{
public:
    void Register(qint32 ptc, TTestAccess access, TTestHandler handler);
    // Null for a code nobody registered.
    const TTestHandlerEntry* Find(qint32 ptc) const;

private:
    QHash<qint32, TTestHandlerEntry> FEntries;
};
