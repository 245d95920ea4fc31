/*
 * Reads protocol numbers sent either as JSON integers or as decimal texts, and narrows them to 32
 * bits on request, with 0 standing for whatever cannot be read.
 */
#include "untChatJson.h"

#include "VqUtils.h"

#include <QByteArrayView>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>

// Digits of a text are read in place when they are ASCII, the common case of a list answer.
std::optional<qint64> ChatJsonNumber(const TJsonValue& value)
{
    if (value.IsInt64())
        return value.GetInt64();
    if (!value.IsString())
        return TryStrToInt64(JsonValueText(value));
    const QByteArrayView bytes(value.GetString(), value.GetStringLength());
    // A byte from 0x80 up belongs to a multi-byte UTF-8 character and cannot be widened on its
    // own.
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uchar>(c) >= 0x80; }))
        return TryStrToInt64(JsonValueText(value));
    const QVarLengthArray<char16_t, 32> text(bytes.begin(), bytes.end());
    return TryStrToInt64(QStringView(text.data(), text.size()));
}

qint64 ChatJsonInt64(const TJsonValue* value)
{
    return value ? ChatJsonNumber(*value).value_or(0) : 0;
}

qint32 ChatJsonInt(const TJsonValue* value)
{
    return ChatInt32(ChatJsonInt64(value));
}

qint32 ChatInt32(qint64 number)
{
    // The cast must give the same number back: 2147483648 becomes negative, differs, and yields 0.
    return number == static_cast<qint32>(number) ? static_cast<qint32>(number) : 0;
}
