/*
 * Copies the members of a JSON object as text into a name-value list, skipping names that
 * IsValueName refuses.
 */
#include "untMessengerUserItem.h"

#include <stdexcept>

void AssignJsonMembers(const TJsonValue& object, TStringListEx& values)
{
    // Checked first, so a wrong entry leaves values untouched.
    if (!object.IsObject())
        throw std::runtime_error("directory entry is not a JSON object");
    for (const auto& member : object.GetObject()) {
        const QString name = QString::fromUtf8(member.name.GetString(), member.name.GetStringLength());
        if (IsValueName(name))
            values.SetValues(name, JsonValueText(member.value));
    }
}
