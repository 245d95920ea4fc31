/*
 * Tests the account routes without a server or a socket. The fixture loads one user and registers
 * the routes; Call then looks up a handler and runs it on the shared Context, so what a control
 * route under /test/ changes is seen by the next call. Each test gets a fresh fixture and thus
 * fresh state.
 */
#include "untTestAccountRoutes.h"
#include "untTestContext.h"
#include "untVqJSON.h"

#include <gtest/gtest.h>

namespace {

class AccountRoutes : public testing::Test
{
protected:
    AccountRoutes()
    {
        Context.Data.LoadText(R"({"users": [{"userId": "u1", "password": "pw1"}]})");
        RegisterAccountRoutes(Routes);
    }

    // Gives 404 itself when no handler is registered for this method and path together.
    TTestHttpResponse Call(const QString& method, const QString& path, const QByteArray& form = QByteArray())
    {
        const TTestHttpHandler* handler = Routes.Find(method, path);
        if (!handler)
            return {404, "text/plain", QByteArray()};
        TTestHttpRequest request;
        request.Method = method;
        request.Path = path;
        // The name is inserted in lower case. The charset part makes the handlers cope with a
        // content type that is more than the bare form type.
        request.Headers.insert("content-type", "application/x-www-form-urlencoded; charset=UTF-8");
        request.Body = form;
        return (*handler)(Context, request);
    }

    TTestContext Context;
    TTestHttpRoutes Routes;
};

} // namespace

TEST_F(AccountRoutes, NoticeCheckAnswersNoNoticeUntilOneIsSet)
{
    EXPECT_EQ(Call(QStringLiteral("POST"), QStringLiteral("/api/ntccheck")).Body,
              QByteArray(R"({"ntc_tp":0})"));
    // The address is percent-encoded as a form value must be; %3A and %2F come back as a colon and
    // slashes below.
    Call(QStringLiteral("POST"), QStringLiteral("/test/notice"),
         "ntc_tp=1&ntc_url=https%3A%2F%2Fqirra.example%2Fn");
    TVqJSONParser notice;
    notice.ParseJSON(QByteArrayView(Call(QStringLiteral("POST"), QStringLiteral("/api/ntccheck")).Body));
    EXPECT_EQ(notice.GetInt("ntc_tp", 0), 1);
    EXPECT_EQ(notice.GetString("ntc_url"), QStringLiteral("https://qirra.example/n"));
    // The path is registered for POST, so a GET finds no handler.
    EXPECT_EQ(Call(QStringLiteral("GET"), QStringLiteral("/api/ntccheck")).Status, 404);
}

TEST_F(AccountRoutes, AgreeControlWithdrawsAndGivesTheConsent)
{
    TTestUser* user = Context.Data.FindUser(QStringLiteral("u1"));
    // The seed says nothing about consent, so this also checks that a user starts out agreed.
    ASSERT_TRUE(user && user->Agreed);
    Call(QStringLiteral("POST"), QStringLiteral("/test/agree"), "userid=u1&agree=0");
    // The pointer leads to the user inside Context.Data, so the change made by the handler is seen
    // without a new lookup.
    EXPECT_FALSE(user->Agreed);
    Call(QStringLiteral("POST"), QStringLiteral("/test/agree"), "userid=u1&agree=1");
    EXPECT_TRUE(user->Agreed);
    // An unknown user has to be reported in the body, not passed over in silence.
    EXPECT_TRUE(Call(QStringLiteral("POST"), QStringLiteral("/test/agree"), "userid=nobody&agree=0")
                    .Body.contains("fail"));
}

TEST_F(AccountRoutes, ServesBothTermsPagesAsHtml)
{
    for (const char* path : {"/static/agree/agree_service.html", "/static/agree/agree_info.html"}) {
        const TTestHttpResponse response = Call(QStringLiteral("GET"), QString::fromLatin1(path));
        EXPECT_EQ(response.Status, 200) << path;
        EXPECT_TRUE(response.ContentType.startsWith("text/html")) << path;
        // The heading shows that a page with content was served and not an empty one.
        EXPECT_TRUE(response.Body.contains("<h3>")) << path;
    }
}
