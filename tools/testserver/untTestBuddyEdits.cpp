/*
 * Applies a signed-in user's edits to the buddy lists and group members held in the server's data.
 * Each handler finds the owner, checks the whole request and only then changes anything, so a
 * refused request leaves the lists as they were. Answers go out under the request's own packet
 * code and carry what the client needs to follow the change. The HTTP route makes the same kind of
 * change from outside and tells the owner's connections through a push.
 */
#include "untTestBuddyEdits.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestDirectory.h"
#include "untTestHandlerTable.h"
#include "untTestHttpServer.h"
#include "untZOLPacket.h"

#include <algorithm>

namespace {

// The marks the address list shows as "buddy_favorite", "buddy_hidden" and "buddy_blocked".
struct TBuddyMark
{
    qint32 Ptc;
    QStringList TTestUser::*List;
};

// Ties each packet code to the list it edits, so one function serves them all; a further mark
// needs only a row here and its list in TTestUser.
const TBuddyMark BuddyMarks[] = {
    {PTC_IMS_ADDRESS_FAVORITE, &TTestUser::Favorites},
    {PTC_IMS_ADDRESS_HIDDEN, &TTestUser::HiddenBuddies},
    {PTC_IMS_ADDRESS_BLOCK, &TTestUser::BlockedBuddies},
};

// The client applies "mode" to the comma list "users"; taking a hide or block
// back brings the buddies of "dstUserIds" into the tree again.
TVqJson markParams(const TTestUser& owner, const TZOLPacket& packet)
{
    const QString users = packet.GetJsonParamValues("users");
    // When the request names no "dstUserIds", the answer repeats "users" in its place, so the
    // field is filled whenever "users" is.
    const QString dstUserIds = packet.GetJsonParamValues("dstUserIds");
    TVqJson params;
    params.Put("userId", owner.UserId)
        .Put("users", users)
        .Put("mode", packet.GetJsonParamValues("mode"))
        .Put("dstUserIds", dstUserIds.isEmpty() ? users : dstUserIds);
    return params;
}

void markBuddies(QStringList TTestUser::*list, TTestContext& context, TTestConnection& connection,
                 const TZOLPacket& packet)
{
    // Without an owner the handler ends here, sending no answer of its own.
    TTestUser* owner = OwnUser(context, connection, packet);
    if (!owner)
        return;
    // Built before the checks, because refusals carry the same fields as the success answer.
    const TVqJson params = markParams(*owner, packet);
    const QString mode = packet.GetJsonParamValues("mode");
    const QStringList users = SplitByChar(packet.GetJsonParamValues("users"), u',');
    if ((mode != u"0" && mode != u"1") || users.isEmpty()) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid"), params));
        return;
    }
    const auto isBuddy = [owner](const QString& userId) { return owner->Buddies.contains(userId); };
    // One unknown id refuses the whole list, before the first mark is touched.
    if (!std::all_of(users.cbegin(), users.cend(), isBuddy)) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("not_buddy"), params));
        return;
    }
    QStringList& marked = owner->*list;
    for (const QString& userId : users) {
        // Removing first keeps an id from being listed twice: with marks "a", "b", mode "1" for
        // "a" gives "b", "a", and mode "0" leaves just "b".
        marked.removeAll(userId);
        if (mode == u"1")
            marked.append(userId);
    }
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

// The client drops every "buddy_id" of the answer's array whatever the result,
// so a refusal carries an empty array and the answer the request's elements.
void deleteBuddies(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TTestUser* owner = OwnUser(context, connection, packet);
    if (!owner)
        return;
    const TJsonValue* buddies = packet.JsonParamArray();
    if (!buddies || buddies->Empty()) {
        connection.Send(packet.PTC(), ErrorBody(QStringLiteral("invalid"), TVqJsonArray()));
        return;
    }
    // The ids are collected first and removed after the loop, so an element that is refused late
    // in the array leaves the earlier ones in place.
    QStringList buddyIds;
    TVqJsonArray deleted;
    for (const TJsonValue& buddy : buddies->GetArray()) {
        buddyIds.append(JsonObjectValue(&buddy, "buddy_id"));
        // constLast() is the id appended just above. As nothing has been removed yet, an id named
        // twice passes the check both times.
        if (!owner->Buddies.contains(buddyIds.constLast())) {
            connection.Send(packet.PTC(), ErrorBody(QStringLiteral("not_buddy"), TVqJsonArray()));
            return;
        }
        deleted.Add(buddy);
    }
    for (const QString& buddyId : buddyIds)
        owner->RemoveBuddy(buddyId);
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), deleted));
}

// The member is named twice, by user id and by the bid of the address list; the two must agree.
QString groupMemberRefusal(const TTestUser& owner, const TTestGroup* group, const TZOLPacket& packet,
                           bool adding)
{
    const QString buddyId = packet.GetJsonParamValues("buddyId");
    // Has to come first, since the membership test below uses the pointer.
    if (!group)
        return QStringLiteral("no_group");
    // The bid is worked out again from the two user ids and compared, so a request that pairs one
    // buddy's id with another's bid is refused.
    if (!owner.Buddies.contains(buddyId) ||
        packet.GetJsonParamValues("bId") != BuddyBid(owner.UserId, buddyId))
        return QStringLiteral("not_buddy");
    // Refuses when membership already is what the request asks for: adding a present member gives
    // "already_exist", removing an absent one "not_member".
    if (group->Members.contains(buddyId) == adding)
        return adding ? QStringLiteral("already_exist") : QStringLiteral("not_member");
    return QString();
}

void changeGroupMember(bool adding, TTestContext& context, TTestConnection& connection,
                       const TZOLPacket& packet)
{
    TTestUser* owner = OwnUser(context, connection, packet);
    if (!owner)
        return;
    // May be null; groupMemberRefusal() turns that into "no_group", so past the refusal below the
    // pointer is valid.
    TTestGroup* group = owner->FindGroup(packet.GetJsonParamValues("gId"));
    TVqJson params;
    params.Put("userId", owner->UserId)
        .Put("gId", packet.GetJsonParamValues("gId"))
        .Put("bId", packet.GetJsonParamValues("bId"))
        .Put("buddyId", packet.GetJsonParamValues("buddyId"));
    const QString refusal = groupMemberRefusal(*owner, group, packet, adding);
    if (!refusal.isEmpty()) {
        connection.Send(packet.PTC(), ErrorBody(refusal, params));
        return;
    }
    if (adding)
        group->Members.append(packet.GetJsonParamValues("buddyId"));
    else
        group->Members.removeAll(packet.GetJsonParamValues("buddyId"));
    connection.Send(packet.PTC(), ResultBody(QStringLiteral("success"), params));
}

TTestHttpResponse addBuddy(TTestContext& context, const TTestHttpRequest& request)
{
    TTestUser* owner = context.Data.FindUser(request.Field(QStringLiteral("userid")));
    const TTestUser* buddy = context.Data.FindUser(request.Field(QStringLiteral("buddyid")));
    // Both pointers come from the same lookup, so equal pointers mean that a user was to be added
    // to their own list.
    if (!owner || !buddy || owner == buddy || owner->Buddies.contains(buddy->UserId))
        return JsonResult(QStringLiteral("fail"));
    // Changes the first user's list only; the second user's buddies stay as they are. It is done
    // before the push, so an address list asked for in reply already has the entry.
    owner->Buddies.append(buddy->UserId);
    TVqJson push;
    push.Put("params", BuddyEntry(*owner, *buddy));
    context.Sessions.Push({owner->UserId}, PTC_IMS_ADDRESS_RECV_ADDBUDDY, push.ToUtf8());
    return JsonResult(QStringLiteral("success"));
}

} // namespace

void RegisterBuddyEditHandlers(TTestHandlerTable& imsp, TTestHttpRoutes& routes)
{
    for (const TBuddyMark& mark : BuddyMarks) {
        imsp.Register(
            mark.Ptc, TTestAccess::SignedIn,
            [list = mark.List](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                markBuddies(list, context, connection, packet);
            });
    }
    imsp.Register(PTC_IMS_ADDRESS_DELETE, TTestAccess::SignedIn, deleteBuddies);
    imsp.Register(PTC_IMS_GROUP_USER_ADD, TTestAccess::SignedIn,
                  [](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                      changeGroupMember(true, context, connection, packet);
                  });
    imsp.Register(PTC_IMS_GROUP_USER_DELETE, TTestAccess::SignedIn,
                  [](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
                      changeGroupMember(false, context, connection, packet);
                  });
    routes.Register(QStringLiteral("POST"), QStringLiteral("/test/addbuddy"), addBuddy);
}
