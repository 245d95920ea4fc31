/*
 * Forwards one usage event, arguments unchanged and in the same order, to GoogleAnalytics().
 */
#include "untUsageEvents.h"

#include "Google.Controller.Analytics.h"

void SendAnalyticsEvent(const QString& eventName, const QString& method, const QString& channel,
                        const QString& data)
{
    GoogleAnalytics().Event2(eventName, method, channel, data);
}
