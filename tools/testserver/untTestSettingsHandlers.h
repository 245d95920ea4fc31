#pragma once

class TTestHandlerTable;

// What the settings window asks of the messaging server: the hidden and the
// blocked buddy lists, blocking notes of users with its list, and adding and
// deleting alert keywords (at most 20, each change followed by the list push
// 0x30029 with the keywords joined by TAB). Registered after the buddy edits
// and the main lists, whose marks and keywords it reads.
void RegisterSettingsHandlers(TTestHandlerTable& table);
