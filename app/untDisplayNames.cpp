/*
 * Derives what to call users and rooms from the form of the user id and from a user directory
 * passed in by the caller. Sign-in providers are read from the id alone through one table. Names
 * come from single directory attributes, with the given name as the fallback.
 */
#include "untDisplayNames.h"

#include <array>

namespace {

struct TLoginProvider
{
    const char* Name;
    const char* Caption;
};

// In the order they are tested.
constexpr std::array<TLoginProvider, 5> LoginProviders = {{{"google", "구글 계정 로그인"},
                                                           {"kakao", "카카오 계정 로그인"},
                                                           {"naver", "네이버 계정 로그인"},
                                                           {"facebook", "페이스북 계정 로그인"},
                                                           {"apple", "애플 계정 로그인"}}};

// The first table entry whose "#" and name occur anywhere in the id wins, matched by case;
// "abc#kakao" gives the kakao entry. The result points into the constant table, so it stays valid.
const TLoginProvider* loginProviderOf(const QString& userId)
{
    if (!userId.contains(u'#'))
        return nullptr;
    for (const TLoginProvider& provider : LoginProviders) {
        if (userId.contains(u'#' + QLatin1String(provider.Name)))
            return &provider;
    }
    return nullptr;
}

} // namespace

bool IsSNSUserID(const QString& userId)
{
    // At least three characters must precede the last "#": "abc#x" passes and "ab#x" does not. The
    // provider table is not consulted.
    return !userId.startsWith(u"##") && userId.lastIndexOf(u'#') >= 3;
}

QString GetLoginProvider(const QString& userId)
{
    const TLoginProvider* provider = loginProviderOf(userId);
    return provider ? QString::fromLatin1(provider->Name) : QStringLiteral("qirra");
}

QString GetLoginProviderCaption(const QString& userId)
{
    const TLoginProvider* provider = loginProviderOf(userId);
    return provider ? QString::fromUtf8(provider->Caption) : userId;
}

bool IsUserEmailCertified(const QString& userId, const TUserDirectory& directory)
{
    // An unknown user yields no value, which never equals "1", so it counts as not certified.
    return directory(userId, "email_crtfc") == QStringLiteral("1");
}

QString GetUserDisplayName(const QString& userId, const QString& name, const TUserDirectory& directory)
{
    // No alias and an empty alias are treated alike.
    const QString alias = directory(userId, "alias").value_or(QString());
    return alias.isEmpty() ? name : alias;
}

QString RoomDisplayTitle(qint32 roomType, const QString& roomName, const QString& destUserId,
                         const TUserDirectory& directory)
{
    // An empty std::function would throw when called, so a missing directory is settled here; the
    // other functions need a callable one.
    if (roomType != 0 || !directory)
        return roomName;
    try {
        return GetUserDisplayName(destUserId, roomName, directory);
    } catch (const std::exception&) {
        return roomName;
    }
}

QString GetRoomUserDisplayName(qint32 roomType, const QString& userId, const QString& name,
                               const TUserDirectory& directory)
{
    if (roomType == 2 || roomType == 3 || roomType == 7)
        return name;
    return GetUserDisplayName(userId, name, directory);
}

QString GetUserNameOrDefault(const QString& userId, const QString& defaultName,
                             const TUserDirectory& directory)
{
    // Unlike the alias, an empty "username" is returned as it is; the default stands in only when
    // the directory has no value.
    return directory(userId, "username").value_or(defaultName);
}
