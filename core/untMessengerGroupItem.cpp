/*
 * Keeps a group's member list sorted and free of duplicates; both changes rely on that order for
 * their binary search.
 */
#include "untMessengerGroupItem.h"

#include <algorithm>

std::string TMessengerGroupItem::UserItem(int32_t index) noexcept
{
    if (index < 0 || index >= FUserList.size())
        return {};
    return FUserList.at(index).toStdString();
}

void TMessengerGroupItem::AddUser(const QString& bid)
{
    const auto place = std::lower_bound(FUserList.begin(), FUserList.end(), bid);
    // With "a" and "c" listed, "b" goes in before "c", while a second "c" changes nothing.
    if (place == FUserList.end() || *place != bid)
        FUserList.insert(place, bid);
}

void TMessengerGroupItem::DeleteUser(const QString& bid)
{
    const auto place = std::lower_bound(FUserList.begin(), FUserList.end(), bid);
    if (place != FUserList.end() && *place == bid)
        FUserList.erase(place);
}
