#pragma once

#include "untTestHttpServer.h"

#include <QHash>

// Download handlers of the file server, one per download "type".
class TTestFileTypes
{
public:
    void Register(int type, TTestHttpHandler handler);
    const TTestHttpHandler* Find(int type) const;

private:
    QHash<int, TTestHttpHandler> FTypes;
};

// The file server's download point "/file/api/down_proc.jsp" (GET and POST):
// a request goes to the handler of its "type"; an unknown type gets 404.
void RegisterFileServerRoutes(TTestHttpRoutes& routes, TTestFileTypes types);

// Type 17 with "d" = "mst": the stock and coin masters "stkcode.csv" and "coincode.csv".
void RegisterMasterFileTypes(TTestFileTypes& types);
