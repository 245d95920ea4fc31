/*
 * Stands in for a buddy directory by answering lookups from plain public lists that a test fills,
 * directly or through Add and AddGroup. Lookups scan the lists from the front and hand out copies,
 * so a caller changes the stored data only through SetUserAlias or the public members.
 */
#pragma once

#include "untBuddyTree.h"

#include <QHash>

// A buddy directory held in memory; bids are "b-" + the user id.
class TFakeDirectory : public IBuddyDirectory
{
public:
    TBuddyOwner Me{QStringLiteral("me"), QStringLiteral("나"), true};
    std::vector<TBuddyUser> UserList;
    std::vector<TBuddyGroup> GroupList;
    // Not filled by Add or AddGroup; a bid without an entry gives an empty text.
    QHash<QString, QString> BuddyIdsByBid;

    TBuddyOwner Owner() const override { return Me; }
    std::vector<TBuddyUser> Users() const override { return UserList; }
    std::optional<TBuddyUser> User(const QString& userId) const override
    {
        for (const TBuddyUser& user : UserList) {
            if (user.UserID == userId)
                return user;
        }
        return std::nullopt;
    }
    QString UserIdOfBid(const QString& bid) const override
    {
        for (const TBuddyUser& user : UserList) {
            if (user.Bid == bid)
                return user.UserID;
        }
        return {};
    }
    std::vector<TBuddyGroup> Groups() const override { return GroupList; }
    std::optional<TBuddyGroup> Group(const QString& groupId) const override
    {
        for (const TBuddyGroup& group : GroupList) {
            if (group.GroupID == groupId)
                return group;
        }
        return std::nullopt;
    }
    QString GroupUserBuddyId(const QString& bid) const override { return BuddyIdsByBid.value(bid); }
    void SetUserAlias(const QString& userId, const QString& alias) override
    {
        // Changes each entry with this id; an unknown id changes nothing.
        for (TBuddyUser& user : UserList) {
            if (user.UserID == userId)
                user.Alias = alias;
        }
    }

    TBuddyUser& Add(const QString& userId, const QString& name)
    {
        TBuddyUser user;
        user.UserID = userId;
        user.UserName = name;
        user.Bid = QStringLiteral("b-") + userId;
        UserList.push_back(user);
        // The reference holds only until the next Add, which may move the vector's elements.
        return UserList.back();
    }
    TBuddyGroup& AddGroup(const QString& groupId, const QString& name, const QString& type,
                          const QStringList& memberIds = {})
    {
        TBuddyGroup group{groupId, name, type, {}};
        // Takes user ids, not bids, and does not check that such users exist: "u1" becomes "b-u1",
        // the bid that Add gives.
        for (const QString& userId : memberIds)
            group.Members.append(QStringLiteral("b-") + userId);
        GroupList.push_back(group);
        return GroupList.back();
    }
};
