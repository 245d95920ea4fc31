#pragma once

#include "untMessengerUserItem.h"

#include <QStringList>

// One buddy group: its attributes and its member bids, sorted, each once.
class TMessengerGroupItem final : public TMessengerValuesItem<IMessengerGroupItem>
{
public:
    explicit TMessengerGroupItem(const QString& groupID) { SetValue(QStringLiteral("gId"), groupID); }

    int32_t UserCount() noexcept override { return static_cast<int32_t>(FUserList.size()); }
    std::string UserItem(int32_t index) noexcept override;

    void AddUser(const QString& bid);
    void DeleteUser(const QString& bid);

private:
    QStringList FUserList;
};
