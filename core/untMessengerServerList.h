#pragma once

#include <QString>

#include <optional>
#include <random>
#include <vector>

struct TServerItem
{
    QString Address;
    int Port = 0;
    bool UseSSL = false;
};

// Address-service entries from "host:port[:ssl];...", handed out in turn or at random.
class TServerList
{
public:
    TServerList();

    QString ServerAddress() const { return FServerAddress; }
    void SetServerAddress(const QString& serverAddress);
    int Count() const { return static_cast<int>(FList.size()); }
    const TServerItem& Item(int index) const { return FList.at(index); }

    // The next entry in turn (the first after a new text), or a random one; entries
    // without TLS count only when plainAllowed.
    std::optional<TServerItem> Next(bool random, bool plainAllowed);

private:
    QString FServerAddress;
    int FIndex = -1;
    std::vector<TServerItem> FList;
    std::mt19937 FRandom;
};
