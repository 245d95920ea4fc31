#pragma once

#include "untVqJSON.h"

#include <QtGlobal>

#include <optional>

// The field readers of the chat JSON: the protocol sends its numbers as
// integers or as decimal texts.

// Integers as they are, texts by the protocol's integer rule; none for anything else.
std::optional<qint64> ChatJsonNumber(const TJsonValue& value);
// 0 when absent or not a number.
qint64 ChatJsonInt64(const TJsonValue* value);
// 0 when absent or not a 32-bit number.
qint32 ChatJsonInt(const TJsonValue* value);
// The number when it fits 32 bits, else 0.
qint32 ChatInt32(qint64 number);
