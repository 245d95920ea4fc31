#pragma once

#include <QByteArray>
#include <QString>

// One GA4 event hit: the event's name and its "method", "channel" and "data"
// parameters.
struct TModelGoogleAnalyticsEvent
{
    QString EventLabel;
    QString EventValue;
    QString ChannelValue;
    QString DataValue;

    // The Measurement Protocol body: channel and data only when not empty.
    QByteArray Body(const QString& clientId, const QString& userId) const;
};
