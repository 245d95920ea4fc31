#pragma once

#include <QString>

class TTestHandlerTable;

// The users' notifications: one list shared by every user, read marks kept
// per user. The list comes from notices.json beside the seed file; without it
// every user has none.
void RegisterNoticeHandlers(TTestHandlerTable& table);
// The same from a given file; an unreadable file gives an empty list.
void RegisterNoticeHandlers(TTestHandlerTable& table, const QString& noticeFile);
