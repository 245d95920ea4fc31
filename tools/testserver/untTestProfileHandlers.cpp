#include "untTestProfileHandlers.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untMessengerProtocol.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace {

// What the seed does not hold: birthday and sex, and the uploaded photos.
struct TProfileState
{
    QHash<QString, QString> BirthDays;
    QHash<QString, QString> Sexes;
    QHash<QString, QByteArray> Photos;
    // Makes the passwords of outside accounts; new at every start of the server.
    QByteArray SnsKey;
};
using TProfileStatePtr = std::shared_ptr<TProfileState>;

const QStringList SnsProviders = {QStringLiteral("naver"), QStringLiteral("kakao"), QStringLiteral("google"),
                                  QStringLiteral("facebook"), QStringLiteral("apple")};

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

void userInfo(const TProfileStatePtr& state, TTestContext& context, TTestConnection& connection,
              const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    TVqJson params;
    params.Put("userId", user->UserId)
        .Put("userName", user->UserName)
        .Put("birthDay", state->BirthDays.value(user->UserId))
        .Put("sex", state->Sexes.value(user->UserId, QStringLiteral("0")))
        .Put("tel", user->Tel)
        .Put("email", user->Email)
        .Put("email_crtfc", BoolTo01(!user->Email.isEmpty()))
        .Put("tel_crtfc", BoolTo01(!user->Tel.isEmpty()));
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

void changeName(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    // Kept as sent: the client checks the trimmed name and sends it as typed.
    const QString name = packet.GetJsonParamValues("userName");
    if (name.trimmed().isEmpty()) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid")));
        return;
    }
    user->UserName = name;
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"),
                                             TVqJson().Put("userId", user->UserId).Put("userName", name)));
}

void changePhoto(const TProfileStatePtr& state, TTestContext& context, TTestConnection& connection,
                 const TZOLPacket& packet)
{
    TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    const bool hasPhoto = packet.GetJsonParamValues("photoType") == u"1";
    user->ProfileImage = hasPhoto ? packet.GetJsonParamValues("photoData") : QString();
    if (!hasPhoto)
        state->Photos.remove(user->UserId);
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"),
                                             TVqJson()
                                                 .Put("userId", user->UserId)
                                                 .Put("photoType", packet.GetJsonParamValues("photoType"))
                                                 .Put("photoData", user->ProfileImage)));
}

// The sign-up wizard's extra data sends the phone number as well.
void changeBaseInfo(const TProfileStatePtr& state, TTestContext& context, TTestConnection& connection,
                    const TZOLPacket& packet)
{
    TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    state->BirthDays.insert(user->UserId, packet.GetJsonParamValues("birthday"));
    state->Sexes.insert(user->UserId, packet.GetJsonParamValues("sex"));
    if (const QString tel = packet.GetJsonParamValues("tel"); !tel.isEmpty())
        user->Tel = tel;
    connection.Send(packet.PTC(),
                    ResultBody(QStringLiteral("success"), TVqJson().Put("userId", user->UserId)));
}

void changePassword(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    if (!user->CheckPassword(packet.GetJsonParamValues("now_password"))) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("now_password_error")));
        return;
    }
    const QString password = packet.GetJsonParamValues("new_password");
    if (password.isEmpty()) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid")));
        return;
    }
    user->SetPassword(password);
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success")));
}

bool leadsChannel(TTestContext& context, const QString& userId)
{
    for (const TTestRoom* room : context.Data.RoomsOf(userId)) {
        if ((room->Type == u"2" || room->Type == u"3") && room->OwnerId == userId)
            return true;
    }
    return false;
}

// The seed has no way to remove a user: a withdrawn account stays blocked.
void withdraw(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    if (leadsChannel(context, user->UserId)) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("chat_leader")));
        return;
    }
    user->Blocked = true;
    for (auto key = context.UserIdKeys.begin(); key != context.UserIdKeys.end();)
        key = key.value() == user->UserId ? context.UserIdKeys.erase(key) : std::next(key);
    connection.Send(packet.PTC(),
                    ResultBody(QStringLiteral("success"), TVqJson().Put("userId", user->UserId)));
}

bool isSnsUserId(const QString& userId)
{
    const qsizetype hash = userId.lastIndexOf(u'#');
    return hash > 0 && SnsProviders.contains(userId.mid(hash + 1));
}

QString snsPassword(const TProfileStatePtr& state, const QString& userId)
{
    const QByteArray mac =
        QMessageAuthenticationCode::hash(userId.toUtf8(), state->SnsKey, QCryptographicHash::Sha256);
    return QString::fromLatin1(
        mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).left(16));
}

// An outside account signs up once and in afterwards: both get the password
// the server made for it. Every other sign-up goes to the session handler.
TTestHandler snsSignUp(const TProfileStatePtr& state, TTestHandler plainSignUp)
{
    return [state, plainSignUp](TTestContext& context, TTestConnection& connection,
                                const TZOLPacket& packet) {
        const QString userId = packet.GetJsonParamValues("userId").trimmed();
        if (!isSnsUserId(userId) || !packet.GetJsonParamValues("password").isEmpty()) {
            if (plainSignUp)
                plainSignUp(context, connection, packet);
            return;
        }
        const QString password = snsPassword(state, userId);
        if (!context.Data.FindUser(userId)) {
            TTestUser user;
            user.UserId = userId;
            user.UserName = packet.GetJsonParamValues("userName").trimmed();
            if (user.UserName.isEmpty())
                user.UserName = userId;
            user.UserType = QStringLiteral("0");
            user.SetPassword(password);
            context.Data.AddUser(user);
        }
        connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"),
                                                 TVqJson().Put("userId", userId).Put("password", password)));
    };
}

bool isPicture(const QByteArray& data)
{
    return data.startsWith("\xFF\xD8\xFF") || data.startsWith("\x89PNG\r\n\x1A\n");
}

TTestHttpResponse uploadPhoto(const TProfileStatePtr& state, TTestContext& context,
                              const TTestHttpRequest& request)
{
    const QHash<QString, TTestFormPart> form = ParseMultipartForm(request);
    const QString userId =
        context.UserIdKeys.value(QString::fromUtf8(form.value(QStringLiteral("userid")).Data));
    const TTestFormPart file = form.value(QStringLiteral("file"));
    if (userId.isEmpty() || !context.Data.FindUser(userId))
        return JsonResult(QStringLiteral("invalid_user"));
    if (!isPicture(file.Data))
        return JsonResult(QStringLiteral("invalid_file"));
    state->Photos.insert(userId, file.Data);
    return JsonResult(QStringLiteral("success"));
}

TTestHttpResponse deletePhoto(const TProfileStatePtr& state, TTestContext& context,
                              const TTestHttpRequest& request)
{
    const QString userId = request.Field(QStringLiteral("userid"));
    if (!context.Data.FindUser(userId))
        return JsonResult(QStringLiteral("invalid_user"));
    state->Photos.remove(userId);
    return JsonResult(QStringLiteral("success"));
}

// The account id of Apple's identity token; the relay of a real server checks
// the token's signature against Apple's keys first.
QString appleAccountId(const QString& idToken)
{
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        return {};
    const QByteArray payload = QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding);
    return JsonTextValue(QString::fromUtf8(payload), "sub");
}

QString appleUserName(const QString& userJson)
{
    const std::unique_ptr<TVqJSONParser> json = ParseJsonText(userJson);
    const TJsonValue* name = json->HasTree() ? json->GetJSONObject("name") : nullptr;
    return (JsonObjectValue(name, "firstName") + u' ' + JsonObjectValue(name, "lastName")).trimmed();
}

QString queryValue(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Apple posts its answer here; the browser goes on to the callback address,
// where the program takes code, account id, name and state.
TTestHttpResponse appleRelay(TTestContext&, const TTestHttpRequest& request)
{
    const QString callback = QStringLiteral("/snsauth/apple/callback?code=%1&id=%2&username=%3&state=%4")
                                 .arg(queryValue(request.Field(QStringLiteral("code"))),
                                      queryValue(appleAccountId(request.Field(QStringLiteral("id_token")))),
                                      queryValue(appleUserName(request.Field(QStringLiteral("user")))),
                                      queryValue(request.Field(QStringLiteral("state"))));
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                            "<meta http-equiv=\"refresh\" content=\"0;url=" +
                            callback.toUtf8() + "\"></head><body></body></html>";
    return {200, "text/html; charset=utf-8", page};
}

TTestHttpResponse appleCallback(TTestContext&, const TTestHttpRequest&)
{
    return {200, "text/html; charset=utf-8",
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                           "<body>로그인 중입니다.</body></html>")
                .toUtf8()};
}

template <typename Handler> TTestHttpHandler withState(const TProfileStatePtr& state, Handler handler)
{
    return [state, handler](TTestContext& context, const TTestHttpRequest& request) {
        return handler(state, context, request);
    };
}

} // namespace

QHash<QString, TTestFormPart> ParseMultipartForm(const TTestHttpRequest& request)
{
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    static const QRegularExpression namePattern(QStringLiteral("(?:^|;)\\s*name=\"([^\"]*)\""));
    static const QRegularExpression fileNamePattern(QStringLiteral("filename=\"([^\"]*)\""));
    QHash<QString, TTestFormPart> parts;
    const QString type = QString::fromLatin1(request.Headers.value("content-type"));
    const QRegularExpressionMatch boundary = boundaryPattern.match(type);
    if (!type.startsWith(u"multipart/form-data") || !boundary.hasMatch())
        return parts;
    const QByteArray delimiter = "--" + boundary.captured(1).toLatin1();
    const QByteArray& body = request.Body;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0 && body.mid(at + delimiter.size(), 2) == "\r\n") {
        const qsizetype start = at + delimiter.size() + 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", start);
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (headerEnd < 0 || next < 0 || headerEnd > next)
            break;
        const QString headers = QString::fromUtf8(body.mid(start, headerEnd - start));
        TTestFormPart part;
        part.Name = namePattern.match(headers).captured(1);
        part.FileName = fileNamePattern.match(headers).captured(1);
        part.Data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.insert(part.Name, part);
        at = next + 2;
    }
    return parts;
}

void RegisterProfileHandlers(TTestHandlerTable& imsp, TTestHttpRoutes& routes)
{
    const auto state = std::make_shared<TProfileState>();
    state->SnsKey = randomBytes(32);
    const auto stateful = [state](void (*handler)(const TProfileStatePtr&, TTestContext&, TTestConnection&,
                                                  const TZOLPacket&)) {
        return [state, handler](TTestContext& context, TTestConnection& connection,
                                const TZOLPacket& packet) { handler(state, context, connection, packet); };
    };
    imsp.Register(PTC_IMS_USER_USERINFO, TTestAccess::SignedIn, stateful(userInfo));
    imsp.Register(PTC_IMS_USER_CHANGE_NAME, TTestAccess::SignedIn, changeName);
    imsp.Register(PTC_IMS_USER_CHANGE_PHOTO, TTestAccess::SignedIn, stateful(changePhoto));
    imsp.Register(PTC_IMS_USER_CHANGE_BASEINFO, TTestAccess::SignedIn, stateful(changeBaseInfo));
    imsp.Register(PTC_IMS_USER_CHANGE_PASSWORD, TTestAccess::SignedIn, changePassword);
    imsp.Register(PTC_IMS_USER_WITHDRAW, TTestAccess::SignedIn, withdraw);
    const TTestHandlerEntry* plainEntry = imsp.Find(PTC_IMS_USER_NAVO_REGISTER);
    const TTestHandler plainSignUp = plainEntry ? plainEntry->Handler : TTestHandler();
    imsp.Register(PTC_IMS_USER_NAVO_REGISTER, TTestAccess::Anyone, snsSignUp(state, plainSignUp));

    const QString post = QStringLiteral("POST");
    routes.Register(post, QStringLiteral("/file/api/profileupload_proc.jsp"), withState(state, uploadPhoto));
    routes.Register(post, QStringLiteral("/file/api/profiledelete_proc.jsp"), withState(state, deletePhoto));
    routes.Register(post, QStringLiteral("/snsauth/apple/"), appleRelay);
    routes.Register(QStringLiteral("GET"), QStringLiteral("/snsauth/apple/callback"), appleCallback);
}
