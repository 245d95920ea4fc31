/*
 * Serves downloads at one path by handing each request to the handler registered for its "type"
 * number, and supplies the handler for the code lists held in memory. The types must be registered
 * before the routes, because the routes take over their own table and do not see later additions
 * to the caller's.
 */
#include "untTestFileServer.h"

#include "VqUtils.h"

namespace {

const QString DownloadPath = QStringLiteral("/file/api/down_proc.jsp");
constexpr int MasterType = 17;

// A few listed stocks and coins; one coin shares a stock's name.
const QHash<QString, QByteArray>& masterFiles()
{
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid between calls. Each row is a code, a tab and a name.
    static const QHash<QString, QByteArray> files{
        {QStringLiteral("stkcode.csv"), QByteArrayLiteral("005930\t삼성전자\n"
                                                          "005935\t삼성전자우\n"
                                                          "000660\tSK하이닉스\n"
                                                          "035420\tNAVER\n"
                                                          "035720\t카카오\n"
                                                          "373220\tLG에너지솔루션\n"
                                                          "005380\t현대차\n"
                                                          "000270\t기아\n"
                                                          "068270\t셀트리온\n"
                                                          "005490\tPOSCO홀딩스\n")},
        {QStringLiteral("coincode.csv"), QByteArrayLiteral("KRW-BTC\t비트코인\n"
                                                           "KRW-ETH\t이더리움\n"
                                                           "KRW-XRP\t리플\n"
                                                           "KRW-DOGE\t도지코인\n"
                                                           "KRW-KAKAO\t카카오\n")},
    };
    return files;
}

TTestHttpResponse masterFile(TTestContext&, const TTestHttpRequest& request)
{
    // Names are looked up, never used as paths.
    const auto found = masterFiles().constFind(request.Field(QStringLiteral("serverfile")));
    // A wrong "d" and an unknown name get the same 404.
    if (request.Field(QStringLiteral("d")) != u"mst" || found == masterFiles().constEnd())
        return NotFound();
    return {200, "text/csv; charset=utf-8", found.value()};
}

} // namespace

void TTestFileTypes::Register(int type, TTestHttpHandler handler)
{
    // A second handler for the same type replaces the first.
    FTypes.insert(type, std::move(handler));
}

const TTestHttpHandler* TTestFileTypes::Find(int type) const
{
    const auto found = FTypes.constFind(type);
    // Points into the table, so it holds only until the next Register.
    return found == FTypes.constEnd() ? nullptr : &found.value();
}

void RegisterFileServerRoutes(TTestHttpRoutes& routes, TTestFileTypes types)
{
    // The handler owns the table and cannot change it, so the pointers from Find stay valid during
    // a request.
    const TTestHttpHandler download = [types = std::move(types)](TTestContext& context,
                                                                 const TTestHttpRequest& request) {
        // A missing or non-numeric "type" becomes -1, which ends in a 404 as long as no handler is
        // registered under -1.
        const TTestHttpHandler* handler = types.Find(StrToIntDef(request.Field(QStringLiteral("type")), -1));
        return handler ? (*handler)(context, request) : NotFound();
    };
    routes.Register(QStringLiteral("GET"), DownloadPath, download);
    routes.Register(QStringLiteral("POST"), DownloadPath, download);
}

void RegisterMasterFileTypes(TTestFileTypes& types)
{
    types.Register(MasterType, masterFile);
}
