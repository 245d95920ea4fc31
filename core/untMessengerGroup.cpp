/*
 * Keeps the buddy groups in step with successful group packets. FGroupList holds the counted
 * references and the order, while FGroupHashList maps an ID to a plain pointer into that list, so
 * both must change together. ProcessPacket reads the group ID, looks the group up and passes the
 * change on to the group item. The free functions at the top read packet fields.
 */
#include "untMessengerGroup.h"

#include "untZOLPacket.h"

#include <stdexcept>

const TJsonValue* PacketRoot(const TZOLPacket& packet)
{
    return packet.Json().JSON();
}

QString PacketValue(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(PacketRoot(packet), name);
}

const TJsonValue& PacketParams(const TZOLPacket& packet)
{
    const TJsonValue* params = packet.JsonParam();
    if (!params)
        throw std::runtime_error("\"params\" is not a JSON object");
    return *params;
}

// An unknown ID gives an empty pointer.
ZOLPtr<IMessengerGroupItem> TMessengerGroup::Group(const std::string& groupID) noexcept
{
    return GetGroupItemClass(QString::fromStdString(groupID));
}

ZOLPtr<IMessengerGroupItem> TMessengerGroup::GroupItem(int32_t index) noexcept
{
    if (index < 0 || index >= FGroupList.size())
        return {};
    return FGroupList.at(index).get();
}

void TMessengerGroup::ProcessPacket(const TZOLPacket& packet)
{
    // A failed answer changes nothing here, so the groups reflect just what the server confirmed.
    if (packet.PTG() != PTG_IMS_GROUP || !packet.IsSuccess())
        return;
    const QString groupID = packet.GetJsonParamValues("gId");
    // Null for an unknown ID, which is why the update and member cases test it; a change to a
    // group not listed is ignored.
    TMessengerGroupItem* group = GetGroupItemClass(groupID);
    switch (packet.PTC()) {
    case PTC_IMS_GROUP_ADD: {
        // Read before AddGroup, because PacketParams can throw and would otherwise leave a new,
        // unfilled group in the list.
        const TJsonValue& params = PacketParams(packet);
        AddGroup(groupID).AssignMembers(params);
        break;
    }
    case PTC_IMS_GROUP_UPDATE:
        if (group)
            group->SetValue(QStringLiteral("grpNm"), packet.GetJsonParamValues("grpNm"));
        break;
    case PTC_IMS_GROUP_DELETE:
        RemoveGroup(groupID);
        break;
    case PTC_IMS_GROUP_USER_ADD:
        if (group)
            group->AddUser(packet.GetJsonParamValues("bId"));
        break;
    case PTC_IMS_GROUP_USER_DELETE:
        if (group)
            group->DeleteUser(packet.GetJsonParamValues("bId"));
        break;
    default:
        break;
    }
}

TMessengerGroupItem& TMessengerGroup::AddGroup(const QString& groupID)
{
    // A repeated add reuses the listed group, so an ID appears once and keeps its place.
    if (TMessengerGroupItem* group = GetGroupItemClass(groupID))
        return *group;
    ZOLPtr<TMessengerGroupItem> group = MakeZOL<TMessengerGroupItem>(groupID);
    // The plain pointer stays valid because the list takes a counted reference to the same item.
    FGroupHashList.insert(groupID, group.get());
    FGroupList.append(group);
    return *group;
}

void TMessengerGroup::AddGroupUser(const QString& groupID, const QString& bid)
{
    if (TMessengerGroupItem* group = GetGroupItemClass(groupID))
        group->AddUser(bid);
}

void TMessengerGroup::DeleteBid(const QString& bid)
{
    // The const view keeps QList from detaching, that is copying itself, when the loop starts.
    for (const ZOLPtr<TMessengerGroupItem>& group : std::as_const(FGroupList))
        group->DeleteUser(bid);
}

void TMessengerGroup::RemoveGroup(const QString& groupID)
{
    // For an unknown ID take returns null and the list is left alone. Otherwise the lookup entry
    // goes first, before the list drops its reference; a host that still holds the item keeps it
    // alive.
    TMessengerGroupItem* group = FGroupHashList.take(groupID);
    if (group)
        FGroupList.removeIf([group](const ZOLPtr<TMessengerGroupItem>& item) { return item.get() == group; });
}

TMessengerGroupItem* TMessengerGroup::GetGroupItemClass(const QString& groupID) const
{
    return FGroupHashList.value(groupID);
}

void TMessengerGroup::Clear()
{
    // Cleared before the list so that no lookup entry outlives the reference behind it.
    FGroupHashList.clear();
    FGroupList.clear();
}
