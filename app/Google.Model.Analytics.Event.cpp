/*
 * Builds the JSON body of one hit from the inside out: the parameters go into the event, and the
 * event becomes the only element of the hit's event list.
 */
#include "Google.Model.Analytics.Event.h"

#include "untVqJSON.h"

QByteArray TModelGoogleAnalyticsEvent::Body(const QString& clientId, const QString& userId) const
{
    TVqJson params;
    // Written even when empty, unlike the two below.
    params.Put("method", EventValue);
    if (!ChannelValue.isEmpty())
        params.Put("channel", ChannelValue);
    if (!DataValue.isEmpty())
        params.Put("data", DataValue);
    TVqJson event;
    event.Put("name", EventLabel).Put("params", params);
    TVqJson hit;
    hit.Put("client_id", clientId)
        .Put("user_id", userId)
        .Put("non_personalized_ads", TJsonValue(false))
        .Put("events", TVqJsonArray().Add(event));
    return hit.ToUtf8();
}
