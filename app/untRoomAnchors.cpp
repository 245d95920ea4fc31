/*
 * Keeps the open and the pinned rooms in two sections of the per-user settings and reduces a
 * room's member JSON to a list of ids. Open rooms are stored under running numbers, pins under the
 * room id.
 */
#include "untRoomAnchors.h"

#include "untChatWindows.h"
#include "untProperties.h"
#include "untVqJSON.h"

#include <QDateTime>
#include <QStringList>

namespace {

QString settingSection(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

void SaveAutoOpenRooms()
{
    const TIniConfig& config = Properties().UserConfig();
    const QString section = settingSection(Settings::AutoOpenRoomSection);
    // Erased first because a shorter list would leave old numbers behind: going from five rooms to
    // three would keep keys 3 and 4.
    config.EraseSection(section);
    const QStringList ids = GetOpenChatRoomIds();
    for (qsizetype i = 0; i < ids.size(); ++i)
        config.SetValue(section, QString::number(i), ids.at(i));
}

QString SetRoomAnchor(const QString& roomId, bool pin)
{
    const TIniConfig& config = Properties().UserConfig();
    const QString section = settingSection(Settings::RoomAnchorSection);
    if (!pin) {
        config.DeleteKey(section, roomId);
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // The room id is the key, so pinning again replaces the time instead of adding a second pin.
    config.SetValue(section, roomId, stamp);
    return stamp;
}

TStringListEx GetRoomAnchors()
{
    TStringListEx anchors;
    for (const QString& line :
         Properties().UserConfig().ReadSectionValues(settingSection(Settings::RoomAnchorSection)))
        anchors.Add(line);
    return anchors;
}

QString GetRoomMemberIds(const QString& memberJson, const QString& myUserId)
{
    const QString members = memberJson.trimmed();
    if (members.isEmpty())
        return {};
    // The bare array is wrapped in an object so that it can be looked up as the member "list".
    const auto parser = ParseJsonText(QStringLiteral("{\"list\":") + members + u'}');
    const TJsonValue* tree = parser->JSON();
    const TJsonValue* list = tree ? JsonFindMember(*tree, "list") : nullptr;
    if (!list || !list->IsArray())
        return {};
    QStringList ids;
    int index = 0;
    for (const TJsonValue& element : list->GetArray()) {
        const TJsonValue* userId = JsonFindMember(element, "userid");
        const QString id = userId ? JsonValueText(*userId) : QString();
        if (userId && id != myUserId) {
            ids << id;
            // The index counts skipped elements too: with the own id at index 2, the result holds
            // elements 0, 1, 3, 4 and 5.
            if (index >= 5)
                break;
        }
        ++index;
    }
    return ids.join(u'\t');
}
