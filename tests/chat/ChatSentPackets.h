#pragma once

#include "untVqJSON.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string_view>

// A command a chat view sent: its code and its JSON parameters.
struct TSent
{
    qint32 PTC = 0;
    QByteArray Params;
};

// The members of a JSON object in order, "name=value" each; nested objects and
// arrays keep their JSON text.
inline QStringList membersOf(const QByteArray& json)
{
    const auto reader = ParseJsonText(json);
    QStringList members;
    if (!reader->JSON() || !reader->JSON()->IsObject())
        return {QStringLiteral("not an object: ") + QString::fromUtf8(json)};
    for (const auto& member : reader->JSON()->GetObject()) {
        const QString value = member.value.IsObject() || member.value.IsArray()
                                  ? QString::fromUtf8(JsonToText(member.value))
                                  : JsonValueText(member.value);
        members << QString::fromUtf8(member.name.GetString()) + u'=' + value;
    }
    return members;
}

inline QString memberOf(const QByteArray& json, std::string_view name)
{
    return JsonTextValue(QString::fromUtf8(json), name);
}
