/*
 * Answers the address list request with three flat arrays: buddies, groups and group memberships.
 * A membership points to its group by "gId" and to its user by "buddyId", so the client can join
 * them again.
 */
#include "untTestDirectory.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"

namespace {

void addressList(TTestContext& context, TTestConnection& connection, const TZOLPacket&)
{
    // Used unchecked: the handler counts on its registration for signed-in connections only.
    const TTestUser* owner = context.Data.FindUser(connection.UserId());
    TVqJsonArray buddies;
    for (const QString& buddyId : owner->Buddies) {
        // Ids without a user are left out. The counts are taken from the finished arrays, so they
        // match what is sent and not the length of the stored list.
        if (const TTestUser* buddy = context.Data.FindUser(buddyId))
            buddies.Add(BuddyEntry(*owner, *buddy));
    }
    TVqJsonArray groups;
    TVqJsonArray members;
    for (const TTestGroup& group : owner->Groups) {
        groups.Add(TVqJson().Put("gId", group.GroupId).Put("grpNm", group.Name).Put("grpTy", group.Type));
        // One entry for each membership, so a user in two groups appears twice. Members are not
        // looked up, unlike the buddies above.
        for (const QString& member : group.Members) {
            members.Add(TVqJson()
                            .Put("gId", group.GroupId)
                            .Put("bId", BuddyBid(owner->UserId, member))
                            .Put("buddyId", member));
        }
    }
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("count", buddies.Count())
        .Put("params", buddies)
        .Put("grpLstCnt", groups.Count())
        .Put("grpLst", groups)
        .Put("grpUsrsCnt", members.Count())
        .Put("grpUsrs", members)
        .Put("myXprtLstCnt", 0)
        .Put("xprtLstCnt", 0);
    connection.Send(PTC_IMS_ADDRESS_LIST, body.ToUtf8());
}

} // namespace

// The profile comes from the buddy, but the alias and the three marks come from the owner, so two
// owners can see the same buddy differently. Without an alias the field is an empty string.
TVqJson BuddyEntry(const TTestUser& owner, const TTestUser& buddy)
{
    TVqJson object;
    object.Put("userId", buddy.UserId)
        .Put("bid", BuddyBid(owner.UserId, buddy.UserId))
        .Put("userName", buddy.UserName)
        .Put("profile_subject", buddy.ProfileSubject)
        .Put("profile_image", buddy.ProfileImage)
        .Put("email", buddy.Email)
        .Put("phone", buddy.Tel)
        .Put("email_crtfc", BoolTo01(!buddy.Email.isEmpty()))
        .Put("alias", owner.Aliases.value(buddy.UserId))
        .Put("buddy_favorite", BoolTo01(owner.Favorites.contains(buddy.UserId)))
        .Put("buddy_hidden", BoolTo01(owner.HiddenBuddies.contains(buddy.UserId)))
        .Put("buddy_blocked", BoolTo01(owner.BlockedBuddies.contains(buddy.UserId)))
        .Put("iscustomer", QStringLiteral("0"));
    return object;
}

void RegisterDirectoryHandlers(TTestHandlerTable& table)
{
    table.Register(PTC_IMS_ADDRESS_LIST, TTestAccess::SignedIn, addressList);
}
