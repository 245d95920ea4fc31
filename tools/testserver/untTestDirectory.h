#pragma once

class TTestHandlerTable;

// The address book: the address list with buddies, groups and group members.
void RegisterDirectoryHandlers(TTestHandlerTable& table);
