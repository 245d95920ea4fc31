#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// Who a user or a room is called: sign-in providers, aliases, room titles.

// Ids of outside-account sign-ins end in "#" and the provider; "##" ids are the system's own.
bool IsSNSUserID(const QString& userId);
// "google", "kakao", "naver", "facebook", "apple", or "qirra" for an own account.
QString GetLoginProvider(const QString& userId);
// "구글 계정 로그인" and the like for ids of outside accounts, the id itself otherwise.
QString GetLoginProviderCaption(const QString& userId);

// One attribute of a user in a user directory (the core's is CoreUserDirectory
// of untMainHandler); none when the directory does not know the user.
using TUserDirectory = std::function<std::optional<QString>(const QString& userId, std::string_view name)>;

bool IsUserEmailCertified(const QString& userId, const TUserDirectory& directory);
// The buddy's alias when set, else the given name.
QString GetUserDisplayName(const QString& userId, const QString& name, const TUserDirectory& directory);
// A room's display title: "room_name", for a 1:1 room (type 0) the partner's
// alias when the directory has one; a directory that fails keeps the name.
QString RoomDisplayTitle(qint32 roomType, const QString& roomName, const QString& destUserId,
                         const TUserDirectory& directory);
// Channels (types 2 and 3) and type 7 rooms keep the given name.
QString GetRoomUserDisplayName(qint32 roomType, const QString& userId, const QString& name,
                               const TUserDirectory& directory);
QString GetUserNameOrDefault(const QString& userId, const QString& defaultName,
                             const TUserDirectory& directory);
