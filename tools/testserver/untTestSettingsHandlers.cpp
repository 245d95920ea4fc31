/*
 * Serves the settings requests of signed-in users: buddy lists, note blocks and alert keywords.
 * Handlers look up the requesting user through OwnUser and stop when it returns null. Buddy lists
 * and keywords live in the user record of the context, while note blocks sit in a hash shared by
 * the blocking handler and the handler that lists them. A successful keyword change is answered
 * first and then followed by a push of the whole list.
 */
#include "untTestSettingsHandlers.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"
#include "untZOLPacket.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace {

// Tested before appending, so a list can grow to 20 entries and the request for the 21st gets
// "exceed".
constexpr int MaxKeywords = 20;

// Blocked notes are no part of the seed: they live as long as the server.
using TNoteBlocks = std::shared_ptr<QHash<QString, QStringList>>;

// {"result": "success", "count": n, "params": [{"userId", "userName"}, ...]}.
QByteArray userListBody(TTestContext& context, const QStringList& userIds)
{
    TVqJsonArray users;
    for (const QString& userId : userIds) {
        const TTestUser* user = context.Data.FindUser(userId);
        TVqJson entry;
        // An id without an account stays in the list under its own id as name, so "count" and the
        // number of entries agree.
        entry.Put("userId", userId).Put("userName", user ? user->UserName : userId);
        users.Add(entry);
    }
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("count", static_cast<qint32>(userIds.size()))
        .Put("params", users);
    return body.ToUtf8();
}

// The member pointer picks which list of the user is sent, so the blocked and the hidden list
// share one body and differ only in their registration.
void buddyList(QStringList TTestUser::*list, TTestContext& context, TTestConnection& connection,
               const TZOLPacket& packet)
{
    if (const TTestUser* owner = OwnUser(context, connection, packet))
        connection.Send(packet.PTC(), userListBody(context, owner->*list));
}

void blockNotes(const TNoteBlocks& blocks, TTestContext& context, TTestConnection& connection,
                const TZOLPacket& packet)
{
    const TTestUser* owner = OwnUser(context, connection, packet);
    if (!owner)
        return;
    const QString mode = packet.GetJsonParamValues("mode");
    const QStringList users = SplitByChar(packet.GetJsonParamValues("users"), u',');
    TVqJson params;
    // The params echo the request and are built before the checks, so a refusal and a success
    // carry the same members.
    params.Put("userId", owner->UserId).Put("users", packet.GetJsonParamValues("users")).Put("mode", mode);
    const auto known = [&context](const QString& userId) { return context.Data.FindUser(userId) != nullptr; };
    // The whole request is checked before anything changes: one unknown id refuses all of them.
    // The test for an empty list is needed because all_of is true for no elements.
    if ((mode != u"0" && mode != u"1") || users.isEmpty() ||
        !std::all_of(users.cbegin(), users.cend(), known)) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid"), params));
        return;
    }
    // The index operator creates an empty list on the owner's first request. The reference stays
    // valid because the loop adds nothing to the hash.
    QStringList& blocked = (*blocks)[owner->UserId];
    for (const QString& userId : users) {
        // Removing first keeps an id from appearing twice. Blocking "a" in the list a, b gives b,
        // a; with mode "0" the removal is all that happens, and an id that was not blocked does no
        // harm.
        blocked.removeAll(userId);
        if (mode == u"1")
            blocked.append(userId);
    }
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

void noteBlockList(const TNoteBlocks& blocks, TTestContext& context, TTestConnection& connection,
                   const TZOLPacket& packet)
{
    // value() returns an empty list for a user who has blocked nobody, which goes out as "success"
    // with count 0, and it adds no entry to the hash.
    if (const TTestUser* owner = OwnUser(context, connection, packet))
        connection.Send(packet.PTC(), userListBody(context, blocks->value(owner->UserId)));
}

void pushKeywords(TTestConnection& connection, const TTestUser& owner)
{
    TVqJson params;
    // TAB is the separator here, which is why addKeyword refuses a keyword that contains one: it
    // would reach the client as two.
    params.Put("keywords", owner.Keywords.join(u'\t'));
    connection.Send(PTC_IMS_USER_RECV_KEYWORD_LIST, ResultBody(QStringLiteral("success"), params));
}

// "success", "exist" or "exceed"; an empty keyword is refused.
void addKeyword(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* owner = OwnUser(context, connection, packet);
    if (!owner)
        return;
    // Trimmed before the checks, so " sale " and "sale" are the same keyword and one made of
    // blanks counts as empty.
    const QString keyword = packet.GetJsonParamValues("keyword").trimmed();
    TVqJson params;
    params.Put("userId", owner->UserId).Put("keyword", keyword);
    if (keyword.isEmpty() || keyword.contains(u'\t')) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid"), params));
        return;
    }
    // Tested before the limit, so repeating a keyword in a full list answers "exist" and not
    // "exceed".
    if (owner->Keywords.contains(keyword)) {
        connection.Send(packet.PTC(), ResultBody(QStringLiteral("exist"), params));
        return;
    }
    if (owner->Keywords.size() >= MaxKeywords) {
        connection.Send(packet.PTC(), ResultBody(QStringLiteral("exceed"), params));
        return;
    }
    owner->Keywords.append(keyword);
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
    pushKeywords(connection, *owner);
}

void deleteKeyword(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* owner = OwnUser(context, connection, packet);
    if (!owner)
        return;
    const QString keyword = packet.GetJsonParamValues("keyword");
    TVqJson params;
    params.Put("userId", owner->UserId).Put("keyword", keyword);
    // removeAll returns how many entries went. With 0 the list is unchanged, so the client gets
    // "not_found" and no push.
    if (owner->Keywords.removeAll(keyword) == 0) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("not_found"), params));
        return;
    }
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
    pushKeywords(connection, *owner);
}

} // namespace

void RegisterSettingsHandlers(TTestHandlerTable& table)
{
    table.Register(PTC_IMS_ADDRESS_BLOCK_LIST, TTestAccess::SignedIn,
                   [](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                       buddyList(&TTestUser::BlockedBuddies, context, connection, packet);
                   });
    table.Register(PTC_IMS_ADDRESS_HIDDEN_LIST, TTestAccess::SignedIn,
                   [](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                       buddyList(&TTestUser::HiddenBuddies, context, connection, packet);
                   });
    // Both note handlers capture a copy of this pointer, so they see the same blocks and keep the
    // hash alive after this function returns. Another call would start with an empty hash of its
    // own.
    const auto blocks = std::make_shared<QHash<QString, QStringList>>();
    table.Register(PTC_IMS_JJOGJI_BLOCK, TTestAccess::SignedIn,
                   [blocks](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                       blockNotes(blocks, context, connection, packet);
                   });
    table.Register(PTC_IMS_JJOGJI_BLOCK_LIST, TTestAccess::SignedIn,
                   [blocks](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                       noteBlockList(blocks, context, connection, packet);
                   });
    table.Register(PTC_IMS_USER_KEYWORD_ADD, TTestAccess::SignedIn, addKeyword);
    table.Register(PTC_IMS_USER_KEYWORD_DELETE, TTestAccess::SignedIn, deleteKeyword);
}
