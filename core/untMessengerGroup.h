#pragma once

#include "untMessengerGroupItem.h"
#include "untMessengerIntf.h"

#include <QHash>
#include <QList>
#include <QString>

class TZOLPacket;

// Reading of directory packets. PacketParams throws std::runtime_error when
// "params" is not an object.
const TJsonValue* PacketRoot(const TZOLPacket& packet);
QString PacketValue(const TZOLPacket& packet, std::string_view name);
const TJsonValue& PacketParams(const TZOLPacket& packet);

// The buddy groups, in the order they were added; kept up to date from the
// group packets (PTG_IMS_GROUP). The address list fills it via the user list.
class TMessengerGroup final : public TZOLObject<IMessengerGroup>, public IMessengerProtocolHandler
{
public:
    int32_t GroupCount() noexcept override { return static_cast<int32_t>(FGroupList.size()); }
    ZOLPtr<IMessengerGroupItem> Group(const std::string& groupID) noexcept override;
    ZOLPtr<IMessengerGroupItem> GroupItem(int32_t index) noexcept override;

    void ProcessPacket(const TZOLPacket& packet) override;

    // The listed group, or a new one.
    TMessengerGroupItem& AddGroup(const QString& groupID);
    void AddGroupUser(const QString& groupID, const QString& bid);
    // Removes the bid from every group.
    void DeleteBid(const QString& bid);
    void RemoveGroup(const QString& groupID);
    TMessengerGroupItem* GetGroupItemClass(const QString& groupID) const;
    void Clear();

private:
    QList<ZOLPtr<TMessengerGroupItem>> FGroupList;
    QHash<QString, TMessengerGroupItem*> FGroupHashList;
};
