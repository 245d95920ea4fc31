#pragma once

class TTestHandlerTable;

// Lists the main window asks for after a sign-in: links, plug-ins, alert
// keywords and advertisements.
void RegisterMainListHandlers(TTestHandlerTable& table);
