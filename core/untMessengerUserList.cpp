/*
 * Keeps the buddy list in step with the address book packets. ProcessPacket picks a handler by the
 * packet's code: a full address list empties and rebuilds buddies and groups, while the other
 * answers change, add or drop single users. FList owns the items; FHashList and FBidList hold
 * plain pointers to the same items for lookup by user id and by bid, so the three must change
 * together. AddUser, RemoveUser and Clear are where that happens.
 */
#include "untMessengerUserList.h"

#include "untZOLPacket.h"

#include <stdexcept>

namespace {

// Calls visit for each element of a JSON array; throws when it is no array or
// an element is no object, leaving the elements before applied.
template <typename Visit> void ForEachObject(const TJsonValue* array, const char* name, Visit visit)
{
    // A null pointer fails like a value of the wrong type, so callers can pass on the result of a
    // failed member lookup untested.
    if (!array || !array->IsArray())
        throw std::runtime_error(std::string("\"") + name + "\" is not a JSON array");
    for (const TJsonValue& element : array->GetArray()) {
        if (!element.IsObject())
            throw std::runtime_error(std::string("an element of \"") + name + "\" is not a JSON object");
        visit(element);
    }
}

const TJsonValue* PacketMember(const TZOLPacket& packet, std::string_view name)
{
    const TJsonValue* root = PacketRoot(packet);
    return root ? JsonFindMember(*root, name) : nullptr;
}

int PacketCount(const TZOLPacket& packet, std::string_view name)
{
    // Text that is no number counts as 0, and ProcessAddressList then skips that section instead
    // of demanding its array.
    return StrToIntDef(PacketValue(packet, name), 0);
}

QStringList PacketUsers(const TZOLPacket& packet)
{
    return SplitByChar(packet.GetJsonParamValues("users"), u',');
}

} // namespace

ZOLPtr<IMessengerUserItem> TMessengerUserList::User(const std::string& userID) noexcept
{
    return GetUserItemClass(QString::fromStdString(userID));
}

ZOLPtr<IMessengerUserItem> TMessengerUserList::UserItem(int32_t index) noexcept
{
    // QList::at() must not be given an index outside the list, so a host that counts too far gets
    // an empty pointer.
    if (index < 0 || index >= FList.size())
        return {};
    return FList.at(index).get();
}

ZOLPtr<IMessengerUserItem> TMessengerUserList::UserBid(const std::string& bid) noexcept
{
    return FBidList.value(QString::fromStdString(bid));
}

void TMessengerUserList::ProcessPacket(const TZOLPacket& packet)
{
    if (packet.PTG() != PTG_IMS_ADDRESS)
        return;
    switch (packet.PTC()) {
    case PTC_IMS_ADDRESS_LIST:
        ProcessAddressList(packet);
        break;
    case PTC_IMS_ADDRESS_DELETE:
        ProcessDelete(packet);
        break;
    case PTC_IMS_ADDRESS_BLOCK:
        ProcessBlock(packet);
        break;
    case PTC_IMS_ADDRESS_HIDDEN:
        SetUsersValue(packet, QStringLiteral("buddy_hidden"));
        break;
    case PTC_IMS_ADDRESS_FAVORITE:
        SetUsersValue(packet, QStringLiteral("buddy_favorite"));
        break;
    case PTC_IMS_ADDRESS_RECV_ADDBUDDY:
        UpdateUser(packet.GetJsonParamValues("userId"), packet.GetJsonParamValues("bid"),
                   PacketParams(packet));
        break;
    // These answers name the buddy in the top-level "userId", not in "params".
    case PTC_IMS_ADDRESS_ADD:
    case PTC_IMS_ADDRESS_UPDATE:
        UpdateUser(PacketValue(packet, "userId"), QString(), PacketParams(packet));
        break;
    default:
        break;
    }
}

void TMessengerUserList::ProcessAddressList(const TZOLPacket& packet)
{
    // Both lists are emptied before the counts are looked at, so an answer with count 0 leaves no
    // buddies. If a later section throws, the sections read before it stay.
    Clear();
    FGroup->Clear();
    if (PacketCount(packet, "count") > 0) {
        ForEachObject(packet.JsonParamArray(), "params", [this](const TJsonValue& buddy) {
            const QString bid = JsonObjectValue(&buddy, "bid");
            const QString userID = JsonObjectValue(&buddy, "userId");
            // A buddy without a user id is listed under its bid: userId "" with bid "77" gets the
            // key "77". A repeated id yields the existing item, and its attributes are
            // overwritten.
            AddUser(userID.isEmpty() ? bid : userID, bid).AssignMembers(buddy);
        });
    }
    if (PacketCount(packet, "grpLstCnt") > 0) {
        ForEachObject(PacketMember(packet, "grpLst"), "grpLst", [this](const TJsonValue& group) {
            FGroup->AddGroup(JsonObjectValue(&group, "gId")).AssignMembers(group);
        });
    }
    if (PacketCount(packet, "grpUsrsCnt") > 0) {
        ForEachObject(PacketMember(packet, "grpUsrs"), "grpUsrs", [this](const TJsonValue& member) {
            FGroup->AddGroupUser(JsonObjectValue(&member, "gId"), JsonObjectValue(&member, "bId"));
        });
    }
}

void TMessengerUserList::ProcessDelete(const TZOLPacket& packet)
{
    ForEachObject(packet.JsonParamArray(), "params",
                  [this](const TJsonValue& buddy) { RemoveUser(JsonObjectValue(&buddy, "buddy_id")); });
}

void TMessengerUserList::ProcessBlock(const TZOLPacket& packet)
{
    // Mode "1" takes the users off the list; with another mode they stay and only get the mode
    // noted as an attribute.
    if (packet.GetJsonParamValues("mode") != QLatin1String("1")) {
        SetUsersValue(packet, QStringLiteral("buddy_blocked"));
        return;
    }
    if (packet.IsSuccess()) {
        for (const QString& userID : PacketUsers(packet))
            RemoveUser(userID);
    }
}

void TMessengerUserList::SetUsersValue(const TZOLPacket& packet, const QString& name)
{
    if (!packet.IsSuccess())
        return;
    const QString mode = packet.GetJsonParamValues("mode");
    for (const QString& userID : PacketUsers(packet)) {
        // Ids that are not listed are passed over, not added.
        if (TMessengerUserItem* user = GetUserItemClass(userID))
            user->SetValue(name, mode);
    }
}

void TMessengerUserList::UpdateUser(const QString& userID, const QString& bid, const TJsonValue& params)
{
    // The bid matters only for a user who is still to be added; a listed user keeps the lookup
    // entries already made.
    TMessengerUserItem* user = GetUserItemClass(userID);
    (user ? *user : AddUser(userID, bid)).AssignMembers(params);
}

TMessengerUserItem& TMessengerUserList::AddUser(const QString& userID, const QString& bid)
{
    if (TMessengerUserItem* user = GetUserItemClass(userID))
        return *user;
    ZOLPtr<TMessengerUserItem> user = MakeZOL<TMessengerUserItem>(userID);
    FHashList.insert(userID, user.get());
    FList.append(user);
    // The first user with a bid keeps it: if A and B both come with bid "5", UserBid("5") finds A.
    if (!bid.isEmpty() && !FBidList.contains(bid))
        FBidList.insert(bid, user.get());
    // The reference stays valid after the local pointer is gone, because FList holds one of its
    // own.
    return *user;
}

void TMessengerUserList::RemoveUser(const QString& userID)
{
    TMessengerUserItem* user = FHashList.take(userID);
    if (!user)
        return;
    // "bId" finds the server's "bid": names compare without regard to case.
    const QString bid = user->Value(u"bId");
    // Only the entries of this user: another user may hold the bid, and the
    // item's bid may have changed since it was listed.
    FBidList.removeIf([user](const auto& entry) { return entry.value() == user; });
    // This may free the item, so it comes after the bid has been copied out and the lookup entries
    // are gone; the test compares addresses only.
    FList.removeIf([user](const ZOLPtr<TMessengerUserItem>& item) { return item.get() == user; });
    FGroup->DeleteBid(bid);
}

TMessengerUserItem* TMessengerUserList::GetUserItemClass(const QString& userID) const
{
    return FHashList.value(userID);
}

void TMessengerUserList::Clear()
{
    // The lookup tables go first, so they never hold pointers to released items.
    FHashList.clear();
    FBidList.clear();
    FList.clear();
}
