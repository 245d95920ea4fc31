#pragma once

#include "untMainHandler.h"

#include <QList>

class TBuddyTree;
class TZOLPacket;

// The address and group packets that change the buddy tree.
const QList<qint32>& BuddyTreePacketCodes();

// What one of those packets changes in the tree; the core has already changed
// its directory.
void ApplyBuddyTreePacket(TBuddyTree& tree, const TZOLPacket& packet);

// Runs first, then next; the dispatch ends when either ends it. An exception of
// first skips next, as a failed case skips the rest of a dispatch.
TDispatchCase ChainDispatchCases(TDispatchCase first, TDispatchCase next);

// Every code becomes a dispatcher case handing the packet to the tree while it
// lives. The address list's case runs after addressListCase, the case it takes
// the place of: that one fills the group-user list the build reads.
void RegisterBuddyTreeCases(TMainHandler& handler, TBuddyTree& tree, TDispatchCase addressListCase);
