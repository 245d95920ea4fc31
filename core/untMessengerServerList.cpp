/*
 * Splits the address text into entries and picks one of the usable ones per call, in turn or at
 * random.
 */
#include "untMessengerServerList.h"

#include "VqUtils.h"

#include <QStringList>

#include <algorithm>

TServerList::TServerList() : FRandom(std::random_device{}()) {}

void TServerList::SetServerAddress(const QString& serverAddress)
{
    FServerAddress = serverAddress;
    FList.clear();
    FIndex = -1;
    for (const QString& piece : serverAddress.split(u';', Qt::KeepEmptyParts)) {
        const QStringList parts = piece.split(u':');
        // A piece without a port is skipped, as is the empty one after a trailing semicolon.
        if (parts.size() < 2)
            continue;
        TServerItem item;
        item.Address = parts.at(0);
        item.Port = StrToIntDef(parts.at(1), 8001);
        item.UseSSL = parts.size() > 2 && parts.at(2).toLower() == QLatin1String("ssl");
        FList.push_back(item);
    }
}

std::optional<TServerItem> TServerList::Next(bool random, bool plainAllowed)
{
    std::vector<int> usable;
    for (int index = 0; index < Count(); ++index)
        if (FList[index].UseSSL || plainAllowed)
            usable.push_back(index);
    if (usable.empty())
        return std::nullopt;
    // A random pick leaves FIndex alone, so the turn order continues where it was.
    if (random)
        return FList[usable[std::uniform_int_distribution<size_t>(0, usable.size() - 1)(FRandom)]];
    // With usable entries 0 and 2, FIndex -1 gives 0, 0 gives 2, and 2 wraps to 0.
    const auto next = std::upper_bound(usable.begin(), usable.end(), FIndex);
    FIndex = next == usable.end() ? usable.front() : *next;
    return FList[FIndex];
}
