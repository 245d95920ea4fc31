#pragma once

#include <QString>

// One usage event through the program's analytics controller.
void SendAnalyticsEvent(const QString& eventName, const QString& method, const QString& channel,
                        const QString& data = QString());
