#pragma once

class TTestHandlerTable;
class TTestHttpRoutes;

// What the buddy tree changes in the address book: favourite, hidden and
// blocked marks, deleting buddies, and group members added and removed. Each
// answer repeats what the client applies, and the next address list shows the
// change.
//
// POST "/test/addbuddy" (fields "userid", "buddyid") makes the second user a
// buddy of the first, as if someone had added them, and pushes the new entry
// to the first user's connection, so a running client shows it at once.
void RegisterBuddyEditHandlers(TTestHandlerTable& imsp, TTestHttpRoutes& routes);
