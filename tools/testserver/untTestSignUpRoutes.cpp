/*
 * Plays the account web service for tests: id and name checks, id and password recovery, and codes
 * sent by mail or SMS. Handlers that need memory share one TAccountState, made when the routes are
 * registered and kept alive by their closures. Issuing a code stores it under a token and in the
 * outbox, a test reads it there, and confirming it uses it up. A password reset follows the same
 * path by phone, while by mail the link alone is enough.
 */
#include "untTestSignUpRoutes.h"

#include "VqUtils.h"
#include "untTestContext.h"
#include "untVqJSON.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <functional>
#include <memory>

namespace {

// A code sent by mail or SMS. A phone password reset hands out its reset token
// at once, but the token opens the reset only once this code was confirmed.
struct TIssuedCode
{
    QString Code;
    // Empty for a plain code; otherwise the reset token that confirming this code arms.
    QString ResetToken;
};

// One of the two is set and the other empty: issueCode stores a code, a reset by mail stores a
// link.
struct TSentMessage
{
    QString Code;
    QString Link;
};

// Shared by all handlers registered through withState. Codes and reset tokens have no expiry: they
// stay until they are used or the state is destroyed.
struct TAccountState
{
    QHash<QString, TIssuedCode> Codes;   // by issue token
    QHash<QString, QString> ResetTokens; // reset token -> user id, each used once
    // Reset tokens that changePasswordByMail accepts: those from a mail request at once, those
    // from a phone request after confirmCode.
    QSet<QString> ArmedResetTokens;
    QHash<QString, QString> PhoneResets;    // phone digits -> reset token a new code there arms
    QHash<QString, TSentMessage> Outbox;    // last message by address
    QHash<QString, QString> ResetPasswords; // user id -> "pw" of the last reset
};

using TAccountStatePtr = std::shared_ptr<TAccountState>;

TTestHttpResponse refusal(const QString& reason)
{
    return JsonAnswer(TVqJson().Put("result", QStringLiteral("fail")).Put("reason", reason));
}

QString newSignUpToken()
{
    // 24 random bytes, filled as six 32-bit numbers, give 48 hex digits; the size must stay a
    // multiple of 4.
    QByteArray bytes(24, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString newCode()
{
    // A number from 0 to 9999 padded with zeros to four digits, so 7 becomes "0007". The code is
    // compared as text, so the zeros count.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10, QLatin1Char('0'));
}

QString mailKey(const QString& address)
{
    // One spelling for storing and finding: capitals or blanks around an address do not lead to a
    // different account or outbox entry.
    return address.trimmed().toLower();
}

bool samePhone(const QString& a, const QString& b)
{
    // Only digits are compared, so "010-1234" equals "0101234". Two numbers without digits do not
    // match, or an empty request would find every account that has no phone.
    const QString digits = DigitsOnly(a);
    return !digits.isEmpty() && digits == DigitsOnly(b);
}

// The issue token of a new code, which is "sent" to the address.
QString issueCode(TAccountState& state, const QString& address, const QString& resetToken = QString())
{
    // A new code replaces the last message in the outbox but not earlier codes: each has its own
    // token and can still be confirmed.
    const QString token = newSignUpToken();
    const TIssuedCode issued{newCode(), resetToken};
    state.Codes.insert(token, issued);
    state.Outbox.insert(address, {issued.Code, QString()});
    return token;
}

QStringList idsWhere(const TTestServerData& data, const std::function<bool(const TTestUser&)>& matches)
{
    QStringList ids;
    for (const TTestUser* user : data.Users()) {
        if (matches(*user))
            ids.append(user->UserId);
    }
    return ids;
}

TTestHttpResponse checkId(TTestContext& context, const TTestHttpRequest& request)
{
    const QString userId = request.Field(QStringLiteral("userid")).trimmed();
    // A blank id gets "error", apart from "exist_user", so the client can tell a missing entry
    // from a taken one.
    if (userId.isEmpty())
        return JsonResult(QStringLiteral("error"));
    return JsonResult(context.Data.FindUser(userId) ? QStringLiteral("exist_user")
                                                    : QStringLiteral("success"));
}

TTestHttpResponse checkUserName(TTestContext& context, const TTestHttpRequest& request)
{
    const QString name = request.Field(QStringLiteral("username")).trimmed();
    // The name is compared exactly, with upper and lower case distinct. An empty name and a taken
    // one get the same refusal.
    const bool taken =
        !idsWhere(context.Data, [&name](const TTestUser& user) { return user.UserName == name; }).isEmpty();
    return name.isEmpty() || taken ? refusal(QStringLiteral("unusable_username"))
                                   : JsonResult(QStringLiteral("success"));
}

TTestHttpResponse findId(TTestContext& context, const TTestHttpRequest& request)
{
    const QString email = mailKey(request.Field(QStringLiteral("email")));
    const QString tel = request.Field(QStringLiteral("tel"));
    // The e-mail decides when one is given, and the phone number is then ignored. Several accounts
    // may share an address, so the ids are collected and joined with commas, as in "ann,bob".
    const QStringList ids = idsWhere(context.Data, [&](const TTestUser& user) {
        return email.isEmpty() ? samePhone(user.Tel, tel) : mailKey(user.Email) == email;
    });
    if (ids.isEmpty())
        return refusal(QStringLiteral("user_not_found"));
    return JsonAnswer(TVqJson().Put("result", QStringLiteral("success")).Put("userid", ids.join(u',')));
}

TTestHttpResponse resetPasswordRequest(const TAccountStatePtr& state, TTestContext& context,
                                       const TTestHttpRequest& request)
{
    const TTestUser* user = context.Data.FindUser(request.Field(QStringLiteral("userid")).trimmed());
    if (!user)
        return refusal(QStringLiteral("user_not_found"));
    const QString email = mailKey(request.Field(QStringLiteral("email")));
    const QString tel = request.Field(QStringLiteral("tel"));
    // An empty e-mail selects the phone way. With both fields empty samePhone returns false, so
    // the request ends in "user_matching_error".
    const bool byPhone = email.isEmpty();
    if (byPhone ? !samePhone(user->Tel, tel) : mailKey(user->Email) != email)
        return refusal(QStringLiteral("user_matching_error"));
    const QString resetToken = newSignUpToken();
    // Both ways record whose token it is, but that alone does not open the reset: the token must
    // also be armed.
    state->ResetTokens.insert(resetToken, user->UserId);
    if (!byPhone) {
        // No code follows a mail request, so its token is armed here; the link already carries all
        // that the change of password asks for.
        state->ArmedResetTokens.insert(resetToken);
        const QString link =
            QStringLiteral("merrow://tarn/find_password?userid=%1&token=%2").arg(user->UserId, resetToken);
        state->Outbox.insert(email, {QString(), link});
        return JsonResult(QStringLiteral("success"));
    }
    // Remembered by number so that a code requested again through issueSmsCode arms this same
    // reset. A later reset request for the number replaces the entry.
    state->PhoneResets.insert(DigitsOnly(tel), resetToken);
    // Two tokens go back: "sms_token" belongs to the code and is sent to confirmCode, while
    // "token" opens the password change once that code is confirmed.
    const QString smsToken = issueCode(*state, DigitsOnly(tel), resetToken);
    return JsonAnswer(TVqJson()
                          .Put("result", QStringLiteral("success"))
                          .Put("token", resetToken)
                          .Put("sms_token", smsToken));
}

TTestHttpResponse changePasswordByMail(const TAccountStatePtr& state, TTestContext&,
                                       const TTestHttpRequest& request)
{
    const QString token = request.Field(QStringLiteral("token"));
    const QString userId = request.Field(QStringLiteral("userid"));
    // The token must be armed and must belong to the user id sent with it, so a token issued for
    // one account does not change another.
    if (!state->ArmedResetTokens.contains(token) || state->ResetTokens.value(token) != userId)
        return refusal(QStringLiteral("token_no_valid"));
    // A used token leaves all three tables. Without the phone entry removed, a code sent to that
    // number later would arm the spent token again.
    state->ArmedResetTokens.remove(token);
    state->ResetTokens.remove(token);
    state->PhoneResets.removeIf([&token](const auto& reset) { return reset.value() == token; });
    // Kept as received, for the test route to read back; the account in context.Data is not
    // changed here.
    state->ResetPasswords.insert(userId, request.Field(QStringLiteral("pw")));
    return JsonResult(QStringLiteral("success"));
}

TTestHttpResponse issueMailCode(const TAccountStatePtr& state, TTestContext&, const TTestHttpRequest& request)
{
    const QString email = mailKey(request.Field(QStringLiteral("email")));
    if (email.isEmpty() || !email.contains(u'@'))
        return refusal(QStringLiteral("invalid_email"));
    return JsonAnswer(
        TVqJson().Put("result", QStringLiteral("success")).Put("token", issueCode(*state, email)));
}

TTestHttpResponse issueSmsCode(const TAccountStatePtr& state, TTestContext&, const TTestHttpRequest& request)
{
    const QString number = DigitsOnly(request.Field(QStringLiteral("cellno")));
    if (number.isEmpty())
        return refusal(QStringLiteral("invalid_cellno"));
    // value() gives an empty string when no reset is pending for the number, which makes this a
    // plain code.
    const QString token = issueCode(*state, number, state->PhoneResets.value(number));
    return JsonAnswer(TVqJson().Put("result", QStringLiteral("success")).Put("token", token));
}

// A code is confirmed once; a wrong code leaves it open for another try.
TTestHttpResponse confirmCode(const TAccountStatePtr& state, TTestContext&, const TTestHttpRequest& request)
{
    const auto issued = state->Codes.constFind(request.Field(QStringLiteral("token")));
    // An unknown token and a wrong code give the same answer. The end test comes first because the
    // iterator may be read only when it points to an entry.
    if (issued == state->Codes.constEnd() || issued->Code != request.Field(QStringLiteral("authnum")))
        return refusal(QStringLiteral("auth_mismatch"));
    // The reset token is read before the erase below, which makes the iterator invalid.
    if (!issued->ResetToken.isEmpty())
        state->ArmedResetTokens.insert(issued->ResetToken);
    state->Codes.erase(issued);
    return JsonResult(QStringLiteral("success"));
}

TTestHttpResponse countryCodes(TTestContext&, const TTestHttpRequest&)
{
    TTestHttpResponse response;
    response.ContentType = "text/plain; charset=utf-8";
    // Columns are separated by TAB: country code, dialling prefix, Korean name, English name. One
    // line in the middle is blank, so a reader of the list has to skip empty lines.
    response.Body = QStringLiteral("KR\t82\t대한민국\tKorea, Republic of\n"
                                   "US\t1\t미국\tUnited States\n"
                                   "\n"
                                   "JP\t81\t일본\tJapan\n"
                                   "CN\t86\t중국\tChina\n"
                                   "VN\t84\t베트남\tViet Nam\n"
                                   "KP\t850\t북한\tKorea, Democratic People's Republic of\n")
                        .toUtf8();
    return response;
}

TTestHttpResponse outbox(const TAccountStatePtr& state, TTestContext&, const TTestHttpRequest& request)
{
    const QString to = request.Query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
    // The key must be formed as it was when stored: mailKey for an address with "@", digits only
    // for a phone number.
    const auto sent = state->Outbox.constFind(to.contains(u'@') ? mailKey(to) : DigitsOnly(to));
    if (sent == state->Outbox.constEnd())
        return refusal(QStringLiteral("nothing_sent"));
    return JsonAnswer(
        TVqJson().Put("result", QStringLiteral("success")).Put("code", sent->Code).Put("link", sent->Link));
}

TTestHttpResponse resetPassword(const TAccountStatePtr& state, TTestContext&, const TTestHttpRequest& request)
{
    const QString userId = request.Query.queryItemValue(QStringLiteral("userid"), QUrl::FullyDecoded);
    // Tested apart from the value, so a reset with an empty "pw" still answers "success" and is
    // told from no reset at all.
    if (!state->ResetPasswords.contains(userId))
        return refusal(QStringLiteral("no_reset"));
    return JsonAnswer(
        TVqJson().Put("result", QStringLiteral("success")).Put("pw", state->ResetPasswords.value(userId)));
}

} // namespace

void RegisterSignUpRoutes(TTestHttpRoutes& routes)
{
    const TAccountStatePtr state = std::make_shared<TAccountState>();
    const auto withState = [&state](auto handler) -> TTestHttpHandler {
        // The inner lambda copies the shared pointer. The outer one holds only a reference to the
        // local variable, which is gone once registration ends, while the handlers live on.
        return [state, handler](TTestContext& context, const TTestHttpRequest& request) {
            return handler(state, context, request);
        };
    };
    const QString post = QStringLiteral("POST");
    routes.Register(post, QStringLiteral("/api/user/checkid"), checkId);
    routes.Register(post, QStringLiteral("/api/user/checkusername"), checkUserName);
    routes.Register(post, QStringLiteral("/api/user/findid"), findId);
    routes.Register(post, QStringLiteral("/api/user/resetpwemail"), withState(resetPasswordRequest));
    routes.Register(post, QStringLiteral("/api/user/chpw"), withState(changePasswordByMail));
    routes.Register(post, QStringLiteral("/api/user/issue_auth_token"), withState(issueMailCode));
    routes.Register(post, QStringLiteral("/api/user/issue_sms_auth_token"), withState(issueSmsCode));
    routes.Register(post, QStringLiteral("/api/user/confirm_auth_token"), withState(confirmCode));
    routes.Register(QStringLiteral("GET"), QStringLiteral("/static/signup/nationalcode.csv"), countryCodes);
    routes.Register(QStringLiteral("GET"), QStringLiteral("/test/outbox"), withState(outbox));
    routes.Register(QStringLiteral("GET"), QStringLiteral("/test/reset_password"), withState(resetPassword));
}
