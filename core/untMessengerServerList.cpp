#include "untMessengerServerList.h"

#include "VqUtils.h"

#include <QStringList>

TServerList::TServerList() : FRandom(std::random_device{}()) {}

void TServerList::SetServerAddress(const QString& serverAddress)
{
    FServerAddress = serverAddress;
    FList.clear();
    FIndex = -1;
    for (const QString& piece : serverAddress.split(u';', Qt::KeepEmptyParts)) {
        const QStringList parts = piece.split(u':');
        if (parts.size() < 2)
            continue;
        TServerItem item;
        item.Address = parts.at(0);
        item.Port = StrToIntDef(parts.at(1), 8001);
        item.UseSSL = parts.size() > 2 && parts.at(2).toLower() == QLatin1String("ssl");
        FList.push_back(item);
    }
}

std::optional<TServerItem> TServerList::Next(bool random)
{
    if (FList.empty())
        return std::nullopt;
    if (random)
        return FList[std::uniform_int_distribution<size_t>(0, FList.size() - 1)(FRandom)];
    FIndex = FIndex + 1 >= Count() ? 0 : FIndex + 1;
    return FList[FIndex];
}
