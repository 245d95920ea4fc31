#pragma once

class TTestHandlerTable;

// The address service: the hand-over to the messaging server.
void RegisterAddressServiceHandlers(TTestHandlerTable& table);

// The messaging server's session codes: login, sign-up, ping.
void RegisterSessionHandlers(TTestHandlerTable& table);
