/*
 * Carries five members of a link preview to compact JSON and back; the remaining members are
 * neither written nor touched by a read.
 */
#include "untChatSiteInfo.h"

#include "untChatJson.h"
#include "untVqJSON.h"

QString TChatSiteInfo::GetSiteInfoJson() const
{
    TVqJson json;
    json.Put("ImageURL", ImageURL).Put("Title", Title).Put("Description", Description).Put("URL", URL);
    json.Put("IsSite", IsSite ? 1 : 0);
    return json.ToString();
}

bool TChatSiteInfo::ReadStored(const QString& json)
{
    const std::unique_ptr<TVqJSONParser> reader = ParseJsonText(json);
    const TJsonValue* stored = reader->JSON();
    if (!stored || !stored->IsObject())
        return false;
    ImageURL = JsonObjectValue(stored, "ImageURL");
    Title = JsonObjectValue(stored, "Title");
    Description = JsonObjectValue(stored, "Description");
    URL = JsonObjectValue(stored, "URL");
    // Only a result of exactly 1 turns the preview on, the counterpart of what GetSiteInfoJson
    // writes.
    IsSite = ChatJsonInt(JsonFindMember(*stored, "IsSite")) == 1;
    return true;
}
