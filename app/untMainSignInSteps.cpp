/*
 * Works out the data needed around a sign-in: which requests go out and in what order, whether a
 * newer build exists, where the window goes and whether to prompt for verification. Each function
 * computes from its arguments alone and hands back a value; none sends, stores or shows anything
 * itself. PlacementText and RestoredPlacement form a pair, so the field order and the comma must
 * stay the same in both.
 */
#include "untMainSignInSteps.h"

#include "ZOLPacketCodes.h"
#include "untVqJSON.h"

#include <algorithm>

namespace {

QByteArray userParams(const QString& userId)
{
    return TVqJson().Put("userId", userId).ToUtf8();
}

} // namespace

QList<TMainRequest> SignInRequests(const QString& userId, bool firstSignIn, bool showAds)
{
    // A first sign-in gives six requests with advertisements and five without; a reconnection
    // gives four.
    QList<TMainRequest> requests;
    if (firstSignIn) {
        requests.append({PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_LIST, userParams(userId)});
        if (showAds)
            requests.append({PTG_IMS_ADVERTISE, PTC_IMS_ADVERTISE_LIST, QByteArray("{}")});
    }
    requests.append({PTG_IMS_SYSTEM, PTC_IMS_SYSTEM_NORECV_DATA, userParams(userId)});
    requests.append({PTG_IMS_LINK, PTC_IMS_LINK_LIST, userParams(userId)});
    requests.append({PTG_IMS_SERVICE, PTC_IMS_SERVICE_PLUGIN_LIST,
                     TVqJson().Put("mode", QStringLiteral("main")).ToUtf8()});
    requests.append({PTG_IMS_USER, PTC_IMS_USER_KEYWORD_LIST, QByteArray("{}")});
    return requests;
}

TMainRequest RoomListRequest(const QString& userId)
{
    return {PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_ROOM_LIST, userParams(userId)};
}

std::optional<qint32> NewerBuild(const QString& versionText, qint32 ownBuild)
{
    bool isNumber = false;
    // Text such as "1.2" or an empty one fails toInt and gives none. With ownBuild 120, "120"
    // gives none and " 121 " gives 121.
    const qint32 build = versionText.trimmed().toInt(&isNumber);
    if (!isNumber || build <= ownBuild)
        return std::nullopt;
    return build;
}

QRect RestoredPlacement(const QString& position, const QList<QRect>& screens, QSize current,
                        const QRect& primary)
{
    const QStringList parts = position.split(u',');
    if (parts.size() == 4) {
        int values[4] = {};
        bool allNumbers = true;
        for (int i = 0; i < 4; ++i) {
            bool isNumber = false;
            values[i] = parts.at(i).trimmed().toInt(&isNumber);
            allNumbers = allNumbers && isNumber;
        }
        const QRect saved(values[0], values[1], values[2], values[3]);
        const bool onScreen = std::any_of(screens.cbegin(), screens.cend(), [&saved](const QRect& screen) {
            return screen.contains(saved.topLeft());
        });
        // The corner test keeps a window saved on a screen that is gone from being restored out of
        // sight.
        if (allNumbers && saved.width() > 0 && saved.height() > 0 && onScreen)
            return saved;
    }
    // A 400x600 window on a 1920x1080 primary screen at 0,0 goes to left 760, top 240.
    return {primary.left() + (primary.width() - current.width()) / 2,
            primary.top() + (primary.height() - current.height()) / 2, current.width(), current.height()};
}

QString PlacementText(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.left())
        .arg(rect.top())
        .arg(rect.width())
        .arg(rect.height());
}

bool NeedsVerificationPrompt(const QString& emailVerified, const QString& phoneVerified,
                             const QString& ignoreSetting, const QString& serverAsks)
{
    // Just the exact text "0" counts as unverified, so an empty state brings no prompt.
    return emailVerified == u"0" && phoneVerified == u"0" && ignoreSetting != u"1" && serverAsks == u"1";
}
