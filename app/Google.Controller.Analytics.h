#pragma once

#include "Google.Model.Analytics.Invoker.h"

#include <QByteArray>
#include <QString>

// "<PRETTY_NAME of os-release> - <kernel release>"; empty without a PRETTY_NAME.
QString SystemPlatformText(const QByteArray& osRelease, const QString& kernelRelease);

// Reports usage events to Google Analytics 4 through its Measurement Protocol.
// Values are read on the caller's thread when a hit is made; the hit is posted
// by the controller's one worker.
class TControllerGoogleAnalytics
{
public:
    // The endpoint's fixed path below the host setting.
    static constexpr char CollectPath[] = "/mp/collect";

    TControllerGoogleAnalytics(const QString& googlePropertyId, const QString& googleApiSecret,
                               const QString& userId, const QString& url);

    // The process-wide controller: the first call creates it (the endpoint from the
    // host setting), a later one only replaces the three values. It is freed when
    // the application object goes.
    static TControllerGoogleAnalytics& New(const QString& googlePropertyId, const QString& googleApiSecret,
                                           const QString& userId);

    const QString& GooglePropertyID() const { return FGooglePropertyID; }
    void SetGooglePropertyID(const QString& value) { FGooglePropertyID = value; }
    const QString& GoogleApiSecret() const { return FGoogleApiSecret; }
    void SetGoogleApiSecret(const QString& value) { FGoogleApiSecret = value; }
    // A new GUID in braces for every run.
    const QString& ClienteID() const { return FClienteID; }
    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& value) { FUserID = value; }
    const QString& SystemPlatform() const { return FSystemPlatform; }
    // "<width>x<height>" of the primary screen; empty without one.
    const QString& ScreenResolution() const { return FScreenResolution; }
    const QString& URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }

    // Queues the event; false, and nothing is sent, while the measurement id or
    // the api secret is empty (analytics is off).
    bool Event2(const QString& eventName, const QString& methodValue, const QString& channelValue,
                const QString& dataValue);

private:
    QString FGooglePropertyID;
    QString FGoogleApiSecret;
    QString FClienteID;
    QString FUserID;
    QString FSystemPlatform;
    QString FScreenResolution;
    QString FURL;
    TModelGoogleAnalyticsInvoker FInvoker;
};

// The process-wide controller, created on first use with the measurement id and
// api secret settings and no user id.
TControllerGoogleAnalytics& GoogleAnalytics();
