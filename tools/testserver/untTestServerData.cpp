// Seed file: one UTF-8 JSON object. Flags are "1"/"0" (or true/false); every
// member but the ids, "password" and "members" is optional.
//
// {
//   "config": [{"cname": "version_pc", "cvalue": "151"}],  server settings of the login answer
//   "addressService": "success",      the address service's answer ("noserver", "overlimit" refuse)
//   "links": [{"link_type": "0", "link_tag": "home", "link_action": "https://qirra.example/"}],
//   "plugins": [{"pid": "memo", "p_name": "메모", "p_type": "URL", "p_data": "https://..."}],
//   "advertisements": [{"advrts_code": "ad1", "image_url": "https://...", "link_url": "", "expsr_set": "1"}],
//                                     these three are sent as given; each entry needs its key member
//   "users": [{
//     "userId": "demo01", "password": "demo1234!", "userName": "김민준",
//     "profile_subject": "", "profile_image": "", "email": "", "tel": "", "user_type": "0",
//     "photo": "avatars/demo01.png",    profile photo, a picture of data/testserver/photos (none: 404)
//     "blocked": "0", "unauthorized": "0", "agree": "1",    login refusals for tests
//     "buddies": ["demo02"], "favorites": ["demo02"],        favorites are buddies
//     "hidden": ["demo03"], "blockedBuddies": ["demo04"],    buddies kept out of the tree
//     "aliases": {"demo02": "서연"},                          names the owner gave buddies
//     "groups": [{"gId": "g1", "grpNm": "스터디", "grpTy": "0", "members": ["demo02"]}],
//     "keywords": ["삼성전자"]                                 alert keywords
//   }],
//   "rooms": [{
//     "roomId": "r1", "room_type": "0", "room_name": "", "ownerId": "demo01" (default: first member),
//     "gId": "", "chnl_type": "", "room_reg_date": "2024-05-01 09:00:00",
//     "members": ["demo01", "demo02"],
//     "notEntered": ["demo02"],         members who see an open channel as not entered
//     "messages": [{"senderId": "demo02", "message": "안녕하세요", "regDate": "2024-05-01 09:00:00",
//                   "messageType": "0", "chatType": "0", "title": "", "attachment": "", "chatId": ""}],
//     "readUpTo": {"demo01": "1"},  last cId a member has read; unlisted members have read all
//     "notices": [{"chatId": "r1-2", "ownerId": "demo01"}]   messages registered as notices,
//                                   oldest first; "ownerId" (who registered it) defaults to the owner
//   }]
// }
//
// Dates may also count back from the server's start: "-2d 09:30" (two days ago at
// 09:30, seconds optional), "-2d", "-5h", "-40m". A room's messages keep the order given.
// Messages get the sequence numbers (cId) 1, 2, ... of their room in the order given;
// a message without a chat id gets "<roomId>-<cId>".

#include "untTestServerData.h"

#include "VqUtils.h"
#include "untVqJSON.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

#include <openssl/crypto.h>

namespace {

// Every check on the seed ends here when it fails. As it does not return, callers go on after the
// check without an else branch.
[[noreturn]] void refuse(const QString& reason)
{
    throw ETestSeedError(reason.toStdString());
}

// A string_view need not end in a zero byte, so the length is passed along.
QString nameText(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString text(const TJsonValue& object, std::string_view name)
{
    return JsonObjectValue(&object, name);
}

// The default counts only when the member is absent. Any text but "1" and "true" means false, even
// where the default is true: "agree": "yes" gives false.
bool flag(const TJsonValue& object, std::string_view name, bool defaultValue)
{
    const TJsonValue* value = JsonFindMember(object, name);
    if (!value)
        return defaultValue;
    const QString value01 = JsonValueText(*value);
    return value01 == u"1" || value01 == u"true";
}

// Null means the member is absent, which the callers take as an empty list; a member of another
// type stops the load.
const TJsonValue* arrayMember(const TJsonValue& object, std::string_view name, const QString& where)
{
    const TJsonValue* value = JsonFindMember(object, name);
    if (value && !value->IsArray())
        refuse(QStringLiteral("%1: \"%2\" is not an array").arg(where, nameText(name)));
    return value;
}

// The elements are taken as they come. Whether an id in the list exists is checked later, by
// checkBuddies() or parseRoom().
QStringList textList(const TJsonValue& object, std::string_view name, const QString& where)
{
    QStringList list;
    if (const TJsonValue* items = arrayMember(object, name, where)) {
        for (const auto& item : items->GetArray())
            list.append(JsonValueText(item));
    }
    return list;
}

// The pointers lead into the parsed document and must not be kept after the reader in LoadText()
// is gone.
QList<const TJsonValue*> objectList(const TJsonValue& object, std::string_view name, const QString& where)
{
    QList<const TJsonValue*> list;
    if (const TJsonValue* items = arrayMember(object, name, where)) {
        for (const auto& item : items->GetArray()) {
            if (!item.IsObject())
                refuse(
                    QStringLiteral("%1: an element of \"%2\" is not an object").arg(where, nameText(name)));
            list.append(&item);
        }
    }
    return list;
}

// Trimmed before the test, so a value of blanks counts as missing and " r1 " becomes "r1".
QString requiredText(const TJsonValue& object, std::string_view name, const QString& where)
{
    const QString value = text(object, name).trimmed();
    if (value.isEmpty())
        refuse(QStringLiteral("%1: \"%2\" is missing").arg(where, nameText(name)));
    return value;
}

// A set drops repeats, so a smaller set shows there were some: "a", "b", "a" has 3 entries but 2
// in the set.
void refuseDuplicates(const QStringList& ids, const QString& where)
{
    if (ids.size() != QSet<QString>(ids.cbegin(), ids.cend()).size())
        refuse(QStringLiteral("%1: an id is listed twice").arg(where));
}

// A name-to-text object such as "aliases" or "readUpTo"; none gives no pairs.
QList<QPair<QString, QString>> textPairs(const TJsonValue& object, std::string_view name,
                                         const QString& where)
{
    QList<QPair<QString, QString>> pairs;
    const TJsonValue* members = JsonFindMember(object, name);
    if (!members)
        return pairs;
    if (!members->IsObject())
        refuse(QStringLiteral("%1: \"%2\" is not an object").arg(where, nameText(name)));
    for (const auto& member : members->GetObject())
        pairs.append({QString::fromUtf8(member.name.GetString(), member.name.GetStringLength()),
                      JsonValueText(member.value)});
    return pairs;
}

// The photo names a shipped file, so it may not climb out of the photo folder.
QString photoName(const TJsonValue& object, const QString& where)
{
    // A dot may stand only before the extension and a slash only after a folder name, so
    // "avatars/demo01.png" passes while "../demo01.png" and "/demo01.png" are refused. Upper-case
    // extensions are refused too.
    static const QRegularExpression plain(
        QStringLiteral(R"(^(?:[A-Za-z0-9_-]+/)*[A-Za-z0-9_-]+\.(?:png|jpg)$)"));
    const QString name = text(object, "photo");
    if (!name.isEmpty() && !plain.match(name).hasMatch())
        refuse(QStringLiteral("%1: photo %2 is no picture name").arg(where, name));
    return name;
}

// Absolute dates are kept as written; relative ones become absolute.
QString seedDate(const QString& value, const QDateTime& now, const QString& where)
{
    // An empty date also returns here unchanged; the callers then fill in their own default.
    if (!value.startsWith(u'-'))
        return value;
    // Group 1 is the amount, groups 2 to 4 are the time of day of a "d" date, and group 5 is the
    // unit "h" or "m", which stays empty for days. "-2d 09:30" gives 2, 09 and 30; "-5h" gives 5
    // and h.
    static const QRegularExpression relative(
        QStringLiteral(R"(^-(\d{1,4})(?:d(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?|([hm]))$)"));
    const QRegularExpressionMatch match = relative.match(value);
    if (!match.hasMatch())
        refuse(QStringLiteral("%1: %2 is no date").arg(where, value));
    const qint64 amount = match.captured(1).toLongLong();
    if (match.captured(5) == u"h")
        return ServerDateText(now.addSecs(-3600 * amount));
    if (match.captured(5) == u"m")
        return ServerDateText(now.addSecs(-60 * amount));
    // With now at 2024-05-10 14:00:00, "-2d" gives 2024-05-08 14:00:00 and "-2d 09:30" gives
    // 2024-05-08 09:30:00.
    QDateTime day = now.addDays(-amount);
    if (match.hasCaptured(2)) {
        // Seconds left out are captured as empty text, which toInt() turns into 0. The pattern
        // lets two digits such as 25:00 through, so the range is checked by isValid().
        const QTime time(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
        if (!time.isValid())
            refuse(QStringLiteral("%1: %2 is no date").arg(where, value));
        day.setTime(time);
    }
    return ServerDateText(day);
}

// Only repeats are checked here; that the members are buddies of the group's owner is checked by
// checkBuddies(), once the whole user is read.
TTestGroup parseGroup(const TJsonValue& object, const QString& where)
{
    TTestGroup group;
    group.GroupId = requiredText(object, "gId", where);
    const QString groupWhere = where + QStringLiteral(" group ") + group.GroupId;
    group.Name = text(object, "grpNm");
    group.Type = text(object, "grpTy");
    if (group.Type.isEmpty())
        group.Type = QStringLiteral("0");
    group.Members = textList(object, "members", groupWhere);
    refuseDuplicates(group.Members, groupWhere);
    return group;
}

// Reads one user on its own. A buddy may be listed further down in the seed, so references to
// other users wait for checkBuddies().
TTestUser parseUser(const TJsonValue& object)
{
    TTestUser user;
    user.UserId = requiredText(object, "userId", QStringLiteral("user"));
    const QString where = QStringLiteral("user ") + user.UserId;
    // The user keeps a salted digest, not the password text.
    user.SetPassword(requiredText(object, "password", where));
    user.UserName = text(object, "userName");
    if (user.UserName.isEmpty())
        user.UserName = user.UserId;
    user.ProfileSubject = text(object, "profile_subject");
    user.ProfileImage = text(object, "profile_image");
    user.Photo = photoName(object, where);
    user.Email = text(object, "email");
    user.Tel = text(object, "tel");
    user.UserType = text(object, "user_type");
    if (user.UserType.isEmpty())
        user.UserType = QStringLiteral("0");
    user.Blocked = flag(object, "blocked", false);
    user.Unauthorized = flag(object, "unauthorized", false);
    user.Agreed = flag(object, "agree", true);
    user.Buddies = textList(object, "buddies", where);
    user.Favorites = textList(object, "favorites", where);
    user.HiddenBuddies = textList(object, "hidden", where);
    user.BlockedBuddies = textList(object, "blockedBuddies", where);
    // If the seed names a buddy twice, the later alias replaces the earlier one.
    for (const auto& [buddy, alias] : textPairs(object, "aliases", where))
        user.Aliases.insert(buddy, alias);
    for (const TJsonValue* group : objectList(object, "groups", where))
        user.Groups.append(parseGroup(*group, where));
    user.Keywords = textList(object, "keywords", where);
    return user;
}

// Needs the complete user map, so LoadText() calls it only after the last user is parsed. It sets
// up the rule that RemoveBuddy() keeps later: favorites, hidden and blocked ids, aliases and group
// members are all buddies.
void checkBuddies(const TTestUser& user, const std::map<QString, TTestUser>& users)
{
    const QString where = QStringLiteral("user ") + user.UserId;
    refuseDuplicates(user.Buddies, where + QStringLiteral(" buddies"));
    for (const QString& buddy : user.Buddies) {
        // Listing oneself is refused as well, although that id is in the map.
        if (buddy == user.UserId || !users.contains(buddy))
            refuse(QStringLiteral("%1: buddy %2 is no other user").arg(where, buddy));
    }
    QStringList groupIds;
    for (const TTestGroup& group : user.Groups) {
        groupIds.append(group.GroupId);
        for (const QString& member : group.Members) {
            if (!user.Buddies.contains(member))
                refuse(QStringLiteral("%1 group %2: %3 is no buddy").arg(where, group.GroupId, member));
        }
    }
    // FindGroup() returns the first match, so a second group with the same id could never be
    // reached.
    refuseDuplicates(groupIds, where + QStringLiteral(" groups"));
    // The first text of each pair is only the wording of the error message, as in "user demo01:
    // favorite demo09 is no buddy".
    const QList<QPair<QString, QStringList>> marked = {{QStringLiteral("favorite"), user.Favorites},
                                                       {QStringLiteral("hidden"), user.HiddenBuddies},
                                                       {QStringLiteral("blocked"), user.BlockedBuddies},
                                                       {QStringLiteral("alias of"), user.Aliases.keys()}};
    for (const auto& [kind, ids] : marked) {
        for (const QString& id : ids) {
            if (!user.Buddies.contains(id))
                refuse(QStringLiteral("%1: %2 %3 is no buddy").arg(where, kind, id));
        }
    }
}

// Works on the room as filled so far: the chat id, the check for repeats and the date all depend
// on the messages before this one. Each message therefore has to be appended before the next is
// parsed.
TTestMessage parseMessage(const TJsonValue& object, const TTestRoom& room,
                          const std::map<QString, TTestUser>& users, const QDateTime& now)
{
    const QString where = QStringLiteral("room ") + room.RoomId;
    TTestMessage message;
    message.SenderId = requiredText(object, "senderId", where + QStringLiteral(" message"));
    if (!room.HasMember(message.SenderId))
        refuse(QStringLiteral("%1: sender %2 is no member").arg(where, message.SenderId));
    // at() finds the sender: it is a member of the room, and parseRoom() has checked that all
    // members are users.
    message.SenderName = users.at(message.SenderId).UserName;
    message.Message = text(object, "message");
    message.ChatType = text(object, "chatType");
    message.MessageType = text(object, "messageType");
    message.Title = text(object, "title");
    message.Attachment = text(object, "attachment");
    message.ChatId = text(object, "chatId");
    // The text as written is kept beside the date, as the order check below applies to relative
    // dates only.
    const QString regDate = text(object, "regDate");
    message.RegDate = seedDate(regDate, now, where);
    message.FillDefaults();
    // Made from the room and the sequence number, so a restart keeps the ids clients stored.
    if (message.ChatId.isEmpty())
        message.ChatId = QStringLiteral("%1-%2").arg(room.RoomId).arg(room.Messages.size() + 1);
    // Given and made ids can also meet: if the first message is given the id "r1-2", a second one
    // without an id gets the same and is refused.
    if (room.HasChat(message.ChatId))
        refuse(QStringLiteral("%1: chat id %2 is listed twice").arg(where, message.ChatId));
    if (message.RegDate.isEmpty())
        message.RegDate = ServerDateText(now);
    // Relative dates near midnight could otherwise put a later message first.
    const TTestMessage* last = room.LastMessage();
    // Loaded at 00:10 on 2 May, "-1d 09:30" is 1 May 09:30 but a following "-20h" is 1 May 04:10,
    // so the second message takes the date of the first. Comparing text works because
    // ServerDateText() writes fixed-width fields, largest unit first. Absolute dates are left as
    // given, even when out of order.
    if (regDate.startsWith(u'-') && last && message.RegDate < last->RegDate)
        message.RegDate = last->RegDate;
    return message;
}

// First marks everything read for all members, then sets back those named in "readUpTo". The
// room's messages must be in place before.
void applyReadMarks(const TJsonValue& object, TTestRoom& room)
{
    for (const QString& member : room.Members) {
        if (const TTestMessage* last = room.LastMessage())
            room.MarkRead(member, *last);
    }
    const QString where = QStringLiteral("room %1 readUpTo").arg(room.RoomId);
    for (const auto& [userId, cidText] : textPairs(object, "readUpTo", where)) {
        const std::optional<qint64> cid = TryStrToInt64(cidText);
        // 0 is allowed and means nothing read; the highest value is the number of messages, as
        // cIds run from 1 without gaps at load time.
        if (!room.HasMember(userId) || !cid || *cid < 0 || *cid > room.Messages.size())
            refuse(QStringLiteral("%1: %2 is no member with a cId of the room").arg(where, userId));
        // MarkRead() only moves a mark forward, so the one set above has to go first: in a room of
        // 5 messages a mark at 5 would otherwise ignore a "readUpTo" of 2.
        room.ReadMarks.remove(userId);
        // For 0 the member is left without a mark. Otherwise cId n is at index n - 1.
        if (*cid > 0)
            room.MarkRead(userId, room.Messages.at(*cid - 1));
    }
}

// Runs after the owner and the messages are known, since the owner is the default and the chat id
// must belong to a message of the room.
void parseNotices(const TJsonValue& object, TTestRoom& room)
{
    const QString where = QStringLiteral("room %1 notices").arg(room.RoomId);
    for (const TJsonValue* item : objectList(object, "notices", where)) {
        TTestRoomNotice notice{requiredText(*item, "chatId", where), text(*item, "ownerId")};
        if (notice.OwnerId.isEmpty())
            notice.OwnerId = room.OwnerId;
        if (!room.HasChat(notice.ChatId) || !room.HasMember(notice.OwnerId))
            refuse(QStringLiteral("%1: %2 is no message of the room registered by a member")
                       .arg(where, notice.ChatId));
        room.Notices.append(notice);
    }
}

// The order of the steps matters: members are checked before anything that refers to them, the
// owner is set before the messages, and the read marks and notices come last because they need the
// messages.
TTestRoom parseRoom(const TJsonValue& object, const std::map<QString, TTestUser>& users, const QDateTime& now)
{
    TTestRoom room;
    room.RoomId = requiredText(object, "roomId", QStringLiteral("room"));
    const QString where = QStringLiteral("room ") + room.RoomId;
    room.Type = text(object, "room_type");
    if (room.Type.isEmpty())
        room.Type = QStringLiteral("1");
    room.Name = text(object, "room_name");
    room.GroupId = text(object, "gId");
    room.ChnlType = text(object, "chnl_type");
    room.Members = textList(object, "members", where);
    refuseDuplicates(room.Members, where);
    // A room needs at least one member, and type "0" needs exactly two. The check also lets
    // Members.first() below rely on an entry being there.
    if (room.Members.isEmpty() || (room.Type == u"0" && room.Members.size() != 2))
        refuse(where + QStringLiteral(": wrong number of members"));
    for (const QString& member : room.Members) {
        if (!users.contains(member))
            refuse(QStringLiteral("%1: member %2 is no user").arg(where, member));
    }
    for (const QString& member : textList(object, "notEntered", where)) {
        if (!room.HasMember(member))
            refuse(QStringLiteral("%1: %2 is no member").arg(where, member));
        room.NotEntered.insert(member);
    }
    // Settled before the messages are added, because Append() compares each sender with the owner
    // to set StaffMsg.
    room.OwnerId = text(object, "ownerId");
    if (room.OwnerId.isEmpty())
        room.OwnerId = room.Members.first();
    if (!room.HasMember(room.OwnerId))
        refuse(where + QStringLiteral(": the owner is no member"));
    // Parsed and appended one by one, so that parseMessage() sees the earlier messages.
    for (const TJsonValue* message : objectList(object, "messages", where))
        room.Append(parseMessage(*message, room, users, now));
    room.RegDate = seedDate(text(object, "room_reg_date"), now, where);
    // Without a date of its own the room takes that of its first message, so it does not look
    // newer than its contents; an empty room takes the load time.
    if (room.RegDate.isEmpty())
        room.RegDate = room.Messages.isEmpty() ? ServerDateText(now) : room.Messages.first().RegDate;
    applyReadMarks(object, room);
    parseNotices(object, room);
    return room;
}

// A repeated name is kept here; ConfigValue() then picks the last one.
QList<QPair<QString, QString>> parseConfig(const TJsonValue& seed)
{
    QList<QPair<QString, QString>> config;
    for (const TJsonValue* item : objectList(seed, "config", QStringLiteral("config")))
        config.append({requiredText(*item, "cname", QStringLiteral("config")), text(*item, "cvalue")});
    return config;
}

// The entries are kept verbatim, so nested members (a plug-in's "p_extra_data") pass through.
QByteArray keyedList(const TJsonValue& seed, std::string_view name, std::string_view key)
{
    const QString where = nameText(name);
    // The loop only checks that each entry is an object with a non-empty key; the values it reads
    // are dropped.
    for (const TJsonValue* item : objectList(seed, name, where))
        requiredText(*item, key, where);
    const TJsonValue* list = JsonFindMember(seed, name);
    // An absent list becomes an empty array, so the stored text is a JSON array in either case.
    return list ? JsonToText(*list) : QByteArrayLiteral("[]");
}

// Setting and checking a password both come through here, so the salt, its place before the
// password and the UTF-8 encoding stay the same for both.
QByteArray passwordDigest(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// Each call draws a new salt, so two users with the same password have different digests.
void TTestUser::SetPassword(const QString& password)
{
    FSalt.resize(16);
    // fillRange() counts in 32-bit numbers, not bytes: 16 bytes are 4 of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(FSalt.data()), FSalt.size() / 4);
    FDigest = passwordDigest(FSalt, password);
}

bool TTestUser::CheckPassword(const QString& password) const
{
    const QByteArray digest = passwordDigest(FSalt, password);
    // The test for an empty digest must come first: a user without a password set is turned down,
    // and the comparison does not read 32 bytes from an empty array. CRYPTO_memcmp takes the same
    // time wherever the first difference is.
    return !FDigest.isEmpty() && CRYPTO_memcmp(digest.constData(), FDigest.constData(), digest.size()) == 0;
}

TTestGroup* TTestUser::FindGroup(const QString& groupId)
{
    // The search is written once, in the const version. Casting const away is allowed since this
    // object is not const.
    return const_cast<TTestGroup*>(std::as_const(*this).FindGroup(groupId));
}

// Null when there is no such group. The pointer leads into Groups and is good only until that list
// changes.
const TTestGroup* TTestUser::FindGroup(const QString& groupId) const
{
    const auto found = std::find_if(Groups.cbegin(), Groups.cend(),
                                    [&groupId](const TTestGroup& group) { return group.GroupId == groupId; });
    return found == Groups.cend() ? nullptr : &*found;
}

// Clears the id from every list that may name only buddies, so the rule checked by checkBuddies()
// still holds. Groups left without members stay.
void TTestUser::RemoveBuddy(const QString& buddyId)
{
    for (QStringList* list : {&Buddies, &Favorites, &HiddenBuddies, &BlockedBuddies})
        list->removeAll(buddyId);
    Aliases.remove(buddyId);
    for (TTestGroup& group : Groups)
        group.Members.removeAll(buddyId);
}

// The owner comes first, so the two directions of a friendship have different ids:
// "b:demo01:demo02" and "b:demo02:demo01".
QString BuddyBid(const QString& ownerId, const QString& buddyId)
{
    return QStringLiteral("b:%1:%2").arg(ownerId, buddyId);
}

// Counts the messages after the member's read mark, leaving out the member's own. With the mark at
// 2 and messages up to 5, of which the member sent 4, the result is 2. A user without a mark is
// counted from a default mark.
int TTestRoom::Unread(const QString& userId) const
{
    const qint64 readCid = ReadMarks.value(userId).Cid;
    return static_cast<int>(
        std::count_if(Messages.cbegin(), Messages.cend(), [&](const TTestMessage& message) {
            return message.CId > readCid && message.SenderId != userId;
        }));
}

// The id set answers for unknown ids without a search through the messages. A known id has its
// message in the list, because Append() adds to both, so the result can be used without a test for
// the end.
const TTestMessage* TTestRoom::FindChat(const QString& chatId) const
{
    if (!HasChat(chatId))
        return nullptr;
    const auto found =
        std::find_if(Messages.cbegin(), Messages.cend(),
                     [&chatId](const TTestMessage& message) { return message.ChatId == chatId; });
    return &*found;
}

// Sets the cId and StaffMsg itself, whatever the caller put there. StaffMsg reflects the owner at
// this moment. The returned reference holds only until Messages changes again.
const TTestMessage& TTestRoom::Append(TTestMessage message)
{
    message.CId = Messages.isEmpty() ? 1 : Messages.constLast().CId + 1;
    message.StaffMsg = message.SenderId == OwnerId;
    // Must come before the move below, which may leave the chat id empty.
    ChatIds.insert(message.ChatId);
    Messages.append(std::move(message));
    return Messages.constLast();
}

// Marks never go back: with a mark at 5, message 3 changes nothing and gives false. True tells the
// caller that the mark moved.
bool TTestRoom::MarkRead(const QString& userId, const TTestMessage& message)
{
    TTestReadMark& mark = ReadMarks[userId];
    if (mark.Cid >= message.CId)
        return false;
    mark = {message.CId, message.ChatId};
    return true;
}

// Takes all of the member's state in the room along, so someone who joins again starts without a
// mark. If the owner leaves, the first remaining member takes over; when nobody remains, the old
// owner id stays.
void TTestRoom::RemoveMember(const QString& userId)
{
    Members.removeAll(userId);
    NotEntered.remove(userId);
    Muted.remove(userId);
    ReadMarks.remove(userId);
    if (OwnerId == userId && !Members.isEmpty())
        OwnerId = Members.first();
}

void TTestServerData::LoadFile(const QString& fileName, const QDateTime& now)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    LoadText(file.readAll(), now);
}

// Everything is built in local variables and stored at the end, so a seed that is refused leaves
// the data loaded before as it was.
void TTestServerData::LoadText(QByteArrayView utf8, const QDateTime& now)
{
    // The reader has to stay alive for the whole function, as the values below point into its
    // document.
    const auto reader = ParseJsonText(utf8);
    const TJsonValue* seed = reader->JSON();
    if (!seed || !seed->IsObject())
        refuse(QStringLiteral("the seed is no JSON object"));
    std::map<QString, TTestUser> users;
    for (const TJsonValue* object : objectList(*seed, "users", QStringLiteral("users"))) {
        TTestUser user = parseUser(*object);
        // The user is copied, not moved, so its id is still there for the error text.
        if (!users.emplace(user.UserId, user).second)
            refuse(QStringLiteral("user %1 is listed twice").arg(user.UserId));
    }
    if (users.empty())
        refuse(QStringLiteral("the seed has no users"));
    // Only now are all users known, so a buddy may stand anywhere in the list.
    for (const auto& [id, user] : users)
        checkBuddies(user, users);
    std::map<QString, TTestRoom> rooms;
    for (const TJsonValue* object : objectList(*seed, "rooms", QStringLiteral("rooms"))) {
        TTestRoom room = parseRoom(*object, users, now);
        if (!rooms.emplace(room.RoomId, room).second)
            refuse(QStringLiteral("room %1 is listed twice").arg(room.RoomId));
    }
    QByteArray links = keyedList(*seed, "links", "link_tag");
    QByteArray plugins = keyedList(*seed, "plugins", "pid");
    QByteArray advertisements = keyedList(*seed, "advertisements", "advrts_code");
    // The last step that can refuse the seed. It throws before FConfig is assigned, so the stores
    // from here on belong together.
    FConfig = parseConfig(*seed);
    FLinks = std::move(links);
    FPlugins = std::move(plugins);
    FAdvertisements = std::move(advertisements);
    const QString addressService = text(*seed, "addressService");
    FAddressServiceResult = addressService.isEmpty() ? QStringLiteral("success") : addressService;
    FUsers = std::move(users);
    FRooms = std::move(rooms);
}

// Searched from the end and without regard to case, so of several settings with one name the last
// counts. An unknown name gives a null string.
QString TTestServerData::ConfigValue(const QString& name) const
{
    for (auto setting = FConfig.crbegin(); setting != FConfig.crend(); ++setting) {
        if (setting->first.compare(name, Qt::CaseInsensitive) == 0)
            return setting->second;
    }
    return QString();
}

// The entries of a std::map stay in place when others are added, so the pointer survives
// AddUser(), but not a new load.
TTestUser* TTestServerData::FindUser(const QString& userId)
{
    const auto found = FUsers.find(userId);
    return found == FUsers.end() ? nullptr : &found->second;
}

// In the order of the user ids, as the map sorts them, not in the order of the seed.
QList<const TTestUser*> TTestServerData::Users() const
{
    QList<const TTestUser*> users;
    for (const auto& [userId, user] : FUsers)
        users.append(&user);
    return users;
}

// False, with the existing user unchanged, when the id is taken.
bool TTestServerData::AddUser(const TTestUser& user)
{
    return FUsers.emplace(user.UserId, user).second;
}

TTestRoom* TTestServerData::FindRoom(const QString& roomId)
{
    const auto found = FRooms.find(roomId);
    return found == FRooms.end() ? nullptr : &found->second;
}

// Null both for an unknown room and for one the user is not in, so callers cannot tell the two
// apart.
TTestRoom* TTestServerData::FindRoomOf(const QString& roomId, const QString& userId)
{
    TTestRoom* room = FindRoom(roomId);
    return room && room->HasMember(userId) ? room : nullptr;
}

QList<TTestRoom*> TTestServerData::RoomsOf(const QString& userId)
{
    QList<TTestRoom*> rooms;
    for (auto& [id, room] : FRooms) {
        if (room.HasMember(userId))
            rooms.append(&room);
    }
    return rooms;
}

// Replaces whatever id the room came with. Numbers whose id is already in use are passed over: if
// the next is 5 and the seed has a room "rm5", the new room becomes "rm6".
TTestRoom& TTestServerData::AddRoom(TTestRoom room)
{
    do {
        room.RoomId = QStringLiteral("rm%1").arg(++FRoomNumber);
    } while (FRooms.contains(room.RoomId));
    return FRooms.emplace(room.RoomId, std::move(room)).first->second;
}

// Unlike AddRoom() it keeps the room's own id and gives false when a room with that id exists.
bool TTestServerData::AddRoomWithId(TTestRoom room)
{
    // Copied first, because the room itself is moved into the map.
    const QString roomId = room.RoomId;
    return FRooms.emplace(roomId, std::move(room)).second;
}

QString ServerDateNow()
{
    // Local time costs a time-zone file check; the text changes once a second.
    static qint64 cachedSecond = -1;
    static QString cachedText;
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != cachedSecond) {
        cachedSecond = second;
        cachedText = ServerDateText(QDateTime::fromSecsSinceEpoch(second));
    }
    return cachedText;
}

QString ServerDateText(const QDateTime& time)
{
    // Each field has a fixed width, so texts sort like the clock times they show; parseMessage()
    // relies on that.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Fills only what is empty, so given values stay. Message has to be set before the call, because a
// missing title is made from it.
void TTestMessage::FillDefaults()
{
    if (ChatType.isEmpty())
        ChatType = QStringLiteral("0");
    if (MessageType.isEmpty())
        MessageType = QStringLiteral("0");
    if (Title.isEmpty())
        Title = FirstLineEllipsis(Message, 50, true);
}
