#pragma once

#include "untMessengerGroup.h"
#include "untMessengerUserItem.h"

#include <QHash>
#include <QList>
#include <QString>

// The signed-in user's buddies, in the order they were added; kept up to date
// from the address book packets (PTG_IMS_ADDRESS). An address list rebuilds the
// buddies and the groups, so the list works on the group list too.
class TMessengerUserList final : public TZOLObject<IMessengerUserList>, public IMessengerProtocolHandler
{
public:
    explicit TMessengerUserList(TMessengerGroup& group) : FGroup(&group) {}

    int32_t Count() noexcept override { return static_cast<int32_t>(FList.size()); }
    ZOLPtr<IMessengerUserItem> User(const std::string& userID) noexcept override;
    ZOLPtr<IMessengerUserItem> UserItem(int32_t index) noexcept override;
    ZOLPtr<IMessengerUserItem> UserBid(const std::string& bid) noexcept override;

    void ProcessPacket(const TZOLPacket& packet) override;

    // The listed user, or a new one (found by UserBid under a bid not yet taken).
    TMessengerUserItem& AddUser(const QString& userID, const QString& bid);
    // Also takes the user's bid out of every group.
    void RemoveUser(const QString& userID);
    TMessengerUserItem* GetUserItemClass(const QString& userID) const;
    void Clear();

private:
    void ProcessAddressList(const TZOLPacket& packet);
    void ProcessDelete(const TZOLPacket& packet);
    void ProcessBlock(const TZOLPacket& packet);
    void SetUsersValue(const TZOLPacket& packet, const QString& name);
    void UpdateUser(const QString& userID, const QString& bid, const TJsonValue& params);

    ZOLPtr<TMessengerGroup> FGroup;
    QList<ZOLPtr<TMessengerUserItem>> FList;
    QHash<QString, TMessengerUserItem*> FHashList;
    QHash<QString, TMessengerUserItem*> FBidList;
};
