#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// One request the main window sends, its body as the command's "params".
struct TMainRequest
{
    qint32 Ptg = 0;
    qint32 Ptc = 0;
    QByteArray Params;

    bool operator==(const TMainRequest&) const = default;
};

// What a successful sign-in sends, in order. A first sign-in (since start or
// the last sign-out) asks for the address list, and for the advertisements
// when the server shows them; every sign-in, a reconnection too, then asks for
// the rest.
QList<TMainRequest> SignInRequests(const QString& userId, bool firstSignIn, bool showAds);
// The room list, asked for once the address list has arrived.
TMainRequest RoomListRequest(const QString& userId);

// The server's latest build when it is newer than ours; none when it is not,
// or the text is no number.
std::optional<qint32> NewerBuild(const QString& versionText, qint32 ownBuild);

// Where the window goes at sign-in: the saved "left,top,width,height" when its
// top-left corner lies on one of the screens, else the current size centred
// on the primary screen.
QRect RestoredPlacement(const QString& position, const QList<QRect>& screens, QSize current,
                        const QRect& primary);
// "left,top,width,height" as the settings keep it.
QString PlacementText(const QRect& rect);

// Unverified users are asked to verify, unless they said not to or the server does not ask.
bool NeedsVerificationPrompt(const QString& emailVerified, const QString& phoneVerified,
                             const QString& ignoreSetting, const QString& serverAsks);
