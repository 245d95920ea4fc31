/*
 * Turns incoming address and group packets into edits of the buddy tree. A switch on the packet
 * code picks the edit, and the small helpers do those that take more than a call or two.
 * Registration wraps the switch in one dispatcher case, shared by the listed codes, which holds
 * the tree weakly. Before an edit the tree is told that its directory changed, and what the packet
 * does not carry, such as the owner's new name, is read from that directory.
 */
#include "untBuddyTreeCases.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untBuddyTree.h"
#include "untTypes.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QPointer>

namespace {

// The ids come as one comma-separated string, so "a,b" gives two entries and the callers loop even
// for a single user.
QStringList usersOf(const TZOLPacket& packet)
{
    return SplitByChar(packet.GetJsonParamValues("users"), u',');
}

// Reads an array of objects rather than the "users" string. Without the array no row goes, but the
// intro panel is still brought up to date.
void buddiesDeleted(TBuddyTree& tree, const TZOLPacket& packet)
{
    Logger().t(QStringLiteral("PTC_IMS_ADDRESS_DELETE"));
    if (const TJsonValue* buddies = packet.JsonParamArray()) {
        for (const TJsonValue& buddy : buddies->GetArray()) {
            const QString userId = JsonObjectValue(&buddy, "buddy_id");
            // A user can have several rows, so one id goes through three removals. The row is
            // looked up anew for each id, because earlier rounds may have deleted rows.
            tree.DeleteAddrRow(tree.FindAddrFriend(userId));
            tree.DeleteAddrFavorite(userId);
            tree.DeleteAddrUser(userId);
        }
    }
    // Runs once after the loop, since only then is it settled whether the tree has become empty.
    tree.UpdateIntroFriendPanel();
}

// Blocking or hiding ("1") takes the buddy out; the other mode brings it back.
void blockedOrHidden(TBuddyTree& tree, const TZOLPacket& packet)
{
    if (!packet.IsSuccess())
        return;
    const bool taken = packet.GetJsonParamValues("mode") == u"1";
    for (const QString& userId : usersOf(packet)) {
        if (taken) {
            tree.DeleteAddrUser(userId);
            tree.DeleteAddrFavorite(userId);
        } else {
            tree.AddAddrUser(packet.GetJsonParamValues("dstUserIds"));
        }
    }
}

// Only a removal names the favourites. An added favourite goes through the same AddAddrUser as a
// new buddy, with nothing but the id handed over.
void favoriteChanged(TBuddyTree& tree, const TZOLPacket& packet)
{
    if (!packet.IsSuccess())
        return;
    const bool added = packet.GetJsonParamValues("mode") == u"1";
    for (const QString& userId : usersOf(packet)) {
        if (added)
            tree.AddAddrUser(userId);
        else
            tree.DeleteAddrFavorite(userId);
    }
}

void aliasChanged(TBuddyTree& tree, const TZOLPacket& packet)
{
    if (!packet.IsSuccess())
        return;
    // The packet names the buddy by bid while both alias setters take the user id, so the id is
    // read from the row found.
    const TVqListItemEx* row = tree.FindAddrFriendByBid(packet.GetJsonParamValues("bid"));
    // Null here covers both a missing row and a row whose data is not a user's; in either case
    // nothing is renamed.
    const auto* user = row ? dynamic_cast<const TItemUser*>(row->ItemData()) : nullptr;
    if (!user)
        return;
    const QString userId = user->UserID();
    const QString alias = packet.GetJsonParamValues("alias");
    // The directory goes first, so it already holds the new alias when the tree's rows are renamed
    // and repainted.
    tree.Directory().SetUserAlias(userId, alias);
    tree.SetAddrUserAlias(userId, alias);
    tree.Repaint();
}

// The member is searched by "buddyId" first and by "bId" only when that finds no row. If both
// miss, DeleteAddrRow gets null and leaves the tree alone.
void groupMemberRemoved(TBuddyTree& tree, const TZOLPacket& packet)
{
    const QString groupId = packet.GetJsonParamValues("gId");
    TVqListItemEx* row = tree.FindAddrGroupUser(groupId, packet.GetJsonParamValues("buddyId"));
    tree.DeleteAddrRow(row ? row : tree.FindAddrGroupUserByBid(groupId, packet.GetJsonParamValues("bId")));
}

} // namespace

const QList<qint32>& BuddyTreePacketCodes()
{
    // Keep this list and the switch below in step: a code listed without a case reaches the
    // default branch, and a case not listed here is never registered.
    static const QList<qint32> codes = {
        PTC_IMS_ADDRESS_LIST,          PTC_IMS_ADDRESS_DELETE,   PTC_IMS_ADDRESS_BLOCK,
        PTC_IMS_ADDRESS_HIDDEN,        PTC_IMS_ADDRESS_FAVORITE, PTC_IMS_ADDRESS_CHANGE_NAME,
        PTC_IMS_ADDRESS_RECV_ADDBUDDY, PTC_IMS_USER_CHANGE_NAME, PTC_IMS_GROUP_ADD,
        PTC_IMS_GROUP_UPDATE,          PTC_IMS_GROUP_DELETE,     PTC_IMS_GROUP_USER_ADD,
        PTC_IMS_GROUP_USER_DELETE};
    return codes;
}

void ApplyBuddyTreePacket(TBuddyTree& tree, const TZOLPacket& packet)
{
    // Stands before the switch so that no case can skip it, failed packets included. Without it a
    // filtered build would go on using the users read earlier.
    tree.DirectoryChanged();
    switch (packet.PTC()) {
    case PTC_IMS_ADDRESS_LIST:
        tree.BuildAddrGroups();
        tree.BuildAddrList(QString());
        break;
    case PTC_IMS_ADDRESS_DELETE:
        buddiesDeleted(tree, packet);
        break;
    case PTC_IMS_ADDRESS_BLOCK:
    case PTC_IMS_ADDRESS_HIDDEN:
        blockedOrHidden(tree, packet);
        break;
    case PTC_IMS_ADDRESS_FAVORITE:
        favoriteChanged(tree, packet);
        break;
    case PTC_IMS_ADDRESS_CHANGE_NAME:
        aliasChanged(tree, packet);
        break;
    case PTC_IMS_ADDRESS_RECV_ADDBUDDY:
        Logger().t(QStringLiteral("PTC_IMS_ADDRESS_RECV_ADDBUDDY"));
        tree.AddAddrUser(packet.GetJsonParamValues("userId"));
        break;
    case PTC_IMS_USER_CHANGE_NAME:
        // The core has already taken the new name.
        if (packet.IsSuccess()) {
            tree.SetOwnRowName(tree.Directory().Owner().UserName);
            tree.Repaint();
        }
        break;
    case PTC_IMS_GROUP_ADD:
    case PTC_IMS_GROUP_UPDATE:
        // Adding and updating share one call that gets only the group id, so the group's name and
        // members are not taken from the packet here.
        if (packet.IsSuccess())
            tree.UpdateAddrGroup(packet.GetJsonParamValues("gId"));
        break;
    case PTC_IMS_GROUP_DELETE:
        if (packet.IsSuccess())
            tree.DeleteAddrRow(tree.FindAddrGroup(packet.GetJsonParamValues("gId")));
        break;
    case PTC_IMS_GROUP_USER_ADD:
        if (packet.IsSuccess())
            tree.AddAddrGroupUser(packet.GetJsonParamValues("gId"), packet.GetJsonParamValues("bId"),
                                  packet.GetJsonParamValues("buddyId"));
        break;
    case PTC_IMS_GROUP_USER_DELETE:
        if (packet.IsSuccess())
            groupMemberRemoved(tree, packet);
        break;
    default:
        break;
    }
}

TDispatchCase ChainDispatchCases(TDispatchCase first, TDispatchCase next)
{
    return [first = std::move(first), next = std::move(next)](const TZOLPacket& packet) {
        // An empty function counts as Broadcast. There is no short cut: when first gives End, next
        // still runs, and End with Broadcast makes End.
        const TDispatchFlow firstFlow = first ? first(packet) : TDispatchFlow::Broadcast;
        const TDispatchFlow nextFlow = next ? next(packet) : TDispatchFlow::Broadcast;
        const bool ended = firstFlow == TDispatchFlow::End || nextFlow == TDispatchFlow::End;
        return ended ? TDispatchFlow::End : TDispatchFlow::Broadcast;
    };
}

void RegisterBuddyTreeCases(TMainHandler& handler, TBuddyTree& tree, TDispatchCase addressListCase)
{
    // The handler keeps the cases and may outlive the tree, so they hold a QPointer, which turns
    // null when the tree is destroyed.
    const QPointer<TBuddyTree> target(&tree);
    // A tree that is gone gets nothing more.
    const TDispatchCase toTree = [target](const TZOLPacket& packet) {
        if (target)
            ApplyBuddyTreePacket(*target, packet);
        // Broadcast is returned whether or not the tree was there, so of these cases only
        // addressListCase can end a dispatch.
        return TDispatchFlow::Broadcast;
    };
    for (const qint32 ptc : BuddyTreePacketCodes()) {
        handler.SetCase(ptc,
                        ptc == PTC_IMS_ADDRESS_LIST ? ChainDispatchCases(addressListCase, toTree) : toTree);
    }
}
