/*
 * Registers two update routes: a POST check that answers with the configured version as JSON, and
 * a GET page that shows release notes for the version named in its query.
 */
#include "untTestUpdateRoutes.h"

#include "untTestContext.h"
#include "untTestHttpServer.h"
#include "untVqJSON.h"

void RegisterUpdateRoutes(TTestHttpRoutes& routes)
{
    routes.Register(QStringLiteral("POST"), QStringLiteral("/api/upcheck"),
                    [](TTestContext& context, const TTestHttpRequest&) {
                        TVqJson body;
                        // Read from the data at each request, so a changed setting shows in the
                        // next check.
                        body.Put("ver_v", context.Data.ConfigValue(QStringLiteral("version_pc")))
                            .Put("pop_cn", QString());
                        return JsonAnswer(body);
                    });
    routes.Register(
        QStringLiteral("GET"), QStringLiteral("/pcuh"), [](TTestContext&, const TTestHttpRequest& request) {
            // The version comes from the query and goes into the page, so it is escaped: "<b>"
            // appears as text and not as markup.
            const QString version = request.Query.queryItemValue(QStringLiteral("ver_cd")).toHtmlEscaped();
            return TTestHttpResponse{
                200, "text/html; charset=utf-8",
                QStringLiteral("<html><body style=\"font-family:sans-serif\"><h2>키라 %1 업데이트 "
                               "내역</h2><ul><li>알림 목록 더보기</li><li>안정성 개선</li></ul>"
                               "</body></html>")
                    .arg(version)
                    .toUtf8()};
        });
}
