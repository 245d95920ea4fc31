/*
 * Answers the notice check and the terms pages from fixed texts and a little state that tests can
 * change. The notice lives in one object shared by the handler that reports it and the one that
 * sets it, while consent is stored with the user in the server's data. The two pages are built by
 * the same helpers and depend on neither the request nor the context.
 */
#include "untTestAccountRoutes.h"

#include "untTestContext.h"
#include "untVqJSON.h"

#include <memory>

namespace {

// Type 0 means that no notice is in force; Url is sent only with another type.
struct TNoticeInForce
{
    int Type = 0;
    QString Url;
};

TTestHttpResponse page(const QString& title, const QString& text)
{
    // The two texts are filled in by one arg() call, so a "%1" inside the text is not replaced
    // again. They go in as HTML, which is why the paragraphs from articles() take effect.
    const QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                       "<title>%1</title></head><body style=\"font-family:sans-serif;"
                       "font-size:13px;line-height:1.6;padding:12px\"><h3>%1</h3>%2</body></html>")
            .arg(title, text);
    return {200, "text/html; charset=utf-8", html.toUtf8()};
}

QString articles(const QStringList& items)
{
    QString text;
    // Articles count from 1 while the list counts from 0: the first item gets the heading "제1조".
    for (qsizetype i = 0; i < items.size(); ++i)
        text += QStringLiteral("<p><b>제%1조</b> %2</p>").arg(i + 1).arg(items.at(i));
    return text;
}

TTestHttpResponse servicePage(TTestContext&, const TTestHttpRequest&)
{
    return page(QStringLiteral("키라 서비스 이용약관"),
                articles({QStringLiteral("이 약관은 시험 서버가 보여 주는 예시 문서입니다."),
                          QStringLiteral("회원은 대화와 쪽지를 다른 회원에게 보낼 수 있습니다."),
                          QStringLiteral("회원은 다른 회원의 권리를 침해해서는 안 됩니다.")}));
}

TTestHttpResponse userInfoPage(TTestContext&, const TTestHttpRequest&)
{
    return page(QStringLiteral("개인정보 수집 및 이용 안내"),
                articles({QStringLiteral("수집 항목: 아이디, 대화명, 이메일 주소."),
                          QStringLiteral("이용 목적: 회원 식별과 서비스 제공."),
                          QStringLiteral("보유 기간: 회원 탈퇴 시까지.")}));
}

} // namespace

void RegisterAccountRoutes(TTestHttpRoutes& routes)
{
    // Held by both lambdas below, so it lives as long as either handler does and starts without a
    // notice for each call of RegisterAccountRoutes().
    const auto notice = std::make_shared<TNoticeInForce>();
    routes.Register(QStringLiteral("POST"), QStringLiteral("/api/ntccheck"),
                    [notice](TTestContext&, const TTestHttpRequest&) {
                        TVqJson body;
                        body.Put("ntc_tp", notice->Type);
                        if (notice->Type != 0)
                            body.Put("ntc_url", notice->Url);
                        return JsonAnswer(body);
                    });
    routes.Register(QStringLiteral("POST"), QStringLiteral("/test/notice"),
                    [notice](TTestContext&, const TTestHttpRequest& request) {
                        // toInt() gives 0 for text that is no number, so a request without a
                        // usable "ntc_tp" takes the notice back.
                        notice->Type = request.Field(QStringLiteral("ntc_tp")).toInt();
                        notice->Url = request.Field(QStringLiteral("ntc_url"));
                        return JsonResult(QStringLiteral("success"));
                    });
    routes.Register(QStringLiteral("POST"), QStringLiteral("/test/agree"),
                    [](TTestContext& context, const TTestHttpRequest& request) {
                        TTestUser* user = context.Data.FindUser(request.Field(QStringLiteral("userid")));
                        if (!user)
                            return JsonResult(QStringLiteral("fail"));
                        // Only the exact text "0" withdraws consent; other values count as
                        // agreeing.
                        user->Agreed = request.Field(QStringLiteral("agree")) != u"0";
                        return JsonResult(QStringLiteral("success"));
                    });
    // The pages are registered for both methods, so they open the same way from a link and from a
    // posted form.
    for (const QString& method : {QStringLiteral("GET"), QStringLiteral("POST")}) {
        routes.Register(method, QStringLiteral("/static/agree/agree_service.html"), servicePage);
        routes.Register(method, QStringLiteral("/static/agree/agree_info.html"), userInfoPage);
    }
}
