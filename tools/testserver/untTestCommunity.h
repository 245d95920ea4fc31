#pragma once

#include "untTestServerData.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The size of a generated community: buddies of the account "bench" and its rooms.
struct TTestCommunitySize
{
    int Users = 0;
    int Rooms = 0;
};

// "USERS,ROOMS", each from 0 to 100000; null otherwise.
std::optional<TTestCommunitySize> ParseCommunitySize(const QString& text);

// Adds a community for benchmarks, the same for the same size and time: the
// account "bench" (password "bench1234!") with size.Users buddies "bu00001"...
// (the same password; every hundredth a Plus ID "##plus00100"...) spread over 50
// groups, a few favourite, hidden and blocked, three in four with a photo; and
// size.Rooms rooms of "bench" of mixed kinds (1:1, group, open channels some not
// entered, stock rooms "STC_" + code, Plus ID, group notes and one with oneself),
// each with one to three messages dated within the 30 days before now, some
// unread. Throws ETestSeedError when an id is taken already.
void GenerateCommunity(TTestServerData& data, TTestCommunitySize size, const QDateTime& now);
