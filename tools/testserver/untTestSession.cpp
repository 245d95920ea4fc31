/*
 * Answers the address request, login, sign-up and ping frames of the test server. The two Register
 * functions bind packet codes to the handlers above them, and a handler reads its members from the
 * packet, works on the shared context and replies on the same connection. Sign-up adds an account
 * to context.Data, where a later login finds it; a login that is not refused ties the connection
 * to the user and hands out fresh random tokens.
 */
#include "untTestSession.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"

#include <QRandomGenerator>

namespace {

void answerAddress(TTestContext& context, TTestConnection& connection, const TZOLPacket&)
{
    // The result comes from the server data, so a test can make the address service refuse. Only
    // "success" carries host, port and useSSL; with another result the params stay empty. The port
    // travels as a string, not as a number.
    const QString& result = context.Data.AddressServiceResult();
    TVqJson params;
    if (result == u"success") {
        params.Put("address", context.Imsp.Host)
            .Put("port", QString::number(context.Imsp.Port))
            .Put("useSSL", QStringLiteral("true"));
    }
    connection.Send(PTC_VQS_USER_ADDRESS, ResultBody(result, params));
}

QString newSessionToken()
{
    // 32 random bytes become 64 hex digits. They are filled as eight 32-bit numbers, so the size
    // must stay a multiple of 4 or the last bytes would remain zero.
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// The password is checked before any state of the account is told.
QString loginRefusal(const TTestUser* user, const TZOLPacket& packet)
{
    // An empty return value means the login may go on. The first failing test decides the answer,
    // so the order matters: a blocked user who is also unauthorized is told "blocked user".
    if (!user)
        return QStringLiteral("user not found");
    if (!user->CheckPassword(packet.GetJsonParamValues("userPassword")))
        return QStringLiteral("wrong password");
    if (user->Blocked)
        return QStringLiteral("blocked user");
    if (user->Unauthorized)
        return QStringLiteral("unauthorized user");
    // Consent is missing only while Agreed is false, and "agree" "1" in this same packet makes up
    // for it, so the client can repeat a login refused with "no_agree".
    if (!user->Agreed && packet.GetJsonParamValues("agree") != u"1")
        return QStringLiteral("no_agree");
    return QString();
}

QByteArray loginAnswer(TTestContext& context, const TTestUser& user)
{
    const QString userIdKey = newSessionToken();
    // The key is stored with its user before the answer is built, so it can be traced back to the
    // user as soon as the client knows it. The other tokens below are random and are not recorded
    // here.
    context.UserIdKeys.insert(userIdKey, user.UserId);
    TVqJson params;
    // The two "_crtfc" members are derived, not stored: an account counts as certified for mail or
    // phone when that field is not empty.
    params.Put("userId", user.UserId)
        .Put("userName", user.UserName)
        .Put("profile_image", user.ProfileImage)
        .Put("profile_subject", user.ProfileSubject)
        .Put("email", user.Email)
        .Put("tel", user.Tel)
        .Put("user_type", user.UserType)
        .Put("email_crtfc", BoolTo01(!user.Email.isEmpty()))
        .Put("tel_crtfc", BoolTo01(!user.Tel.isEmpty()))
        .Put("sessionData", newSessionToken())
        .Put("userIdKey", userIdKey)
        .Put("atk", newSessionToken())
        .Put("rtk", newSessionToken());
    TVqJsonArray config;
    for (const auto& [name, value] : context.Data.Config())
        config.Add(TVqJson().Put("cname", name).Put("cvalue", value));
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("params", params)
        .Put("config", config)
        .Put("coach_mark", TVqJson())
        .Put("guide_popup", TVqJson())
        .Put("advrts_popup", TVqJson());
    return body.ToUtf8();
}

void login(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* user = context.Data.FindUser(packet.GetJsonParamValues("userId"));
    const QString refusal = loginRefusal(user, packet);
    if (!refusal.isEmpty()) {
        connection.Send(PTC_IMS_LOGIN_LOGIN, ResultBody(refusal));
        return;
    }
    // Reached only after loginRefusal returned empty, so for a user who had agreed before this
    // changes nothing.
    user->Agreed = true; // a login with "agree" "1" gives the consent that was missing
    // The connection is signed in before the answer leaves, so the session already exists when the
    // client reacts to "success".
    context.Sessions.SignIn(connection, user->UserId);
    connection.Send(PTC_IMS_LOGIN_LOGIN, loginAnswer(context, *user));
}

TTestUser newUser(const TZOLPacket& packet)
{
    TTestUser user;
    user.UserId = packet.GetJsonParamValues("userId").trimmed();
    user.UserName = packet.GetJsonParamValues("userName").trimmed();
    // A sign-up without a name shows the id instead: id " ann " with a blank name gives "ann" for
    // both.
    if (user.UserName.isEmpty())
        user.UserName = user.UserId;
    user.ProfileSubject = packet.GetJsonParamValues("profile_subject");
    user.Tel = packet.GetJsonParamValues("tel");
    user.Email = packet.GetJsonParamValues("email");
    user.UserType = QStringLiteral("0");
    // Only an explicit "0" withholds consent; such an account then meets "no_agree" at its first
    // login.
    user.Agreed = packet.GetJsonParamValues("agreement") != u"0";
    return user;
}

// Both sign-up codes carry the same members; the answer goes back under the code asked.
void signUp(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser user = newUser(packet);
    const QString password = packet.GetJsonParamValues("password");
    TVqJson params;
    params.Put("userId", user.UserId);
    // The id was trimmed in newUser, so one made of blanks is refused here too. The password is
    // taken as sent.
    if (user.UserId.isEmpty() || password.isEmpty()) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid"), params));
        return;
    }
    // Set before AddUser, so that the account enters the data with its password in place.
    user.SetPassword(password);
    if (!context.Data.AddUser(user)) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("userid exist"), params));
        return;
    }
    // The sign-up window signs in with the id and password the answer gives back.
    params.Put("password", password);
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

// Frames that only need to arrive: the client counts any frame as a sign of life.
void acceptSilently(TTestContext&, TTestConnection&, const TZOLPacket&) {}

} // namespace

void RegisterAddressServiceHandlers(TTestHandlerTable& table)
{
    table.Register(PTC_VQS_USER_ADDRESS, TTestAccess::Anyone, answerAddress);
}

void RegisterSessionHandlers(TTestHandlerTable& table)
{
    // Open to anyone, as are sign-up and ping, because these codes arrive before a user is signed
    // in.
    table.Register(PTC_IMS_LOGIN_LOGIN, TTestAccess::Anyone, login);
    table.Register(PTC_IMS_USER_NAVO_REGISTER, TTestAccess::Anyone, signUp);
    table.Register(PTC_IMS_USER_REGISTER, TTestAccess::Anyone, signUp);
    table.Register(PTC_IMS_SYSTEM_PING, TTestAccess::Anyone, acceptSilently);
    table.Register(PTC_IMS_SYSTEM_NORECV_DATA, TTestAccess::SignedIn, acceptSilently);
}
