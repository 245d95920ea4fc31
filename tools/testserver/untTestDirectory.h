#pragma once

#include "untVqJSON.h"

class TTestHandlerTable;
class TTestUser;

// The address book: the address list with buddies, groups and group members.
void RegisterDirectoryHandlers(TTestHandlerTable& table);

// A buddy as the owner's address list shows it; pushes about a new buddy carry the same.
TVqJson BuddyEntry(const TTestUser& owner, const TTestUser& buddy);
