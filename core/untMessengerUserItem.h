#pragma once

#include "VqUtils.h"
#include "untVqJSON.h"
#include "untZOLObject.h"

// Copies every member of a JSON object into name=value attributes (value text;
// an empty text, nested objects and arrays included, removes the name). Throws
// std::runtime_error when the value is not an object.
void AssignJsonMembers(const TJsonValue& object, TStringListEx& values);

// A name holding "=" could never be read back from a name=value line.
inline bool IsValueName(QStringView name)
{
    return !name.contains(u'=');
}

// Name=value attributes of a directory item; names compare without regard to case.
template <typename Interface> class TMessengerValuesItem : public TZOLObject<Interface>
{
public:
    std::string Values(const std::string& name) noexcept override
    {
        return FList.Values(QString::fromStdString(name)).toStdString();
    }
    ZOLResult SetValues(const std::string& name, const std::string& value) noexcept override
    {
        const QString itemName = QString::fromStdString(name);
        if (!IsValueName(itemName))
            return ZOL_E_INVALIDARG;
        FList.SetValues(itemName, QString::fromStdString(value));
        return ZOL_S_OK;
    }

    QString Value(QStringView name) const { return FList.Values(name); }
    void SetValue(const QString& name, const QString& value) { FList.SetValues(name, value); }
    void AssignMembers(const TJsonValue& object) { AssignJsonMembers(object, FList); }

private:
    TStringListEx FList;
};

class TMessengerUserItem final : public TMessengerValuesItem<IMessengerUserItem>
{
public:
    explicit TMessengerUserItem(const QString& userID) { SetValue(QStringLiteral("userid"), userID); }
};
