/*
 * Turns usage events into Google Analytics hits and hands them to a background sender. One
 * controller lives in a process-wide slot: New fills or updates it, and GoogleAnalytics fills it
 * from the settings on first need. Event2 builds the address and the body on the caller's thread
 * and gives both to FInvoker, so later setter calls do not touch hits already queued. Creating the
 * controller also registers a post routine, which empties the slot while the application object is
 * being destroyed.
 */
#include "Google.Controller.Analytics.h"

#include "Google.Model.Analytics.Event.h"
#include "untProperties.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace {

std::unique_ptr<TControllerGoogleAnalytics>& globalController()
{
    static std::unique_ptr<TControllerGoogleAnalytics> controller;
    return controller;
}

// Dropped while the application object still stands: the worker thread has to
// end (after its grace for waiting hits) before Qt goes down.
void freeGlobalController()
{
    globalController().reset();
}

// The first matching line wins. One pair of equal quotes around the value is dropped, so NAME="Foo
// 1" gives Foo 1.
QString osReleaseValue(const QByteArray& osRelease, const QByteArray& name)
{
    for (const QByteArray& line : osRelease.split('\n')) {
        // The "=" in the prefix keeps a longer key that merely starts with the name from matching.
        if (!line.startsWith(name + '='))
            continue;
        QByteArray value = line.mid(name.size() + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

QString systemPlatform()
{
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SystemPlatformText(file.readAll(), QSysInfo::kernelVersion());
}

// Qt gives the size in device-independent pixels: a 3840 by 2160 screen at scale 2 gives
// "1920x1080".
QString screenResolution()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize size = screen->size();
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}

QString queryValue(const QString& value)
{
    // Encoding keeps a value such as "a&b" from starting a new parameter; it becomes "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value.trimmed()));
}

} // namespace

QString SystemPlatformText(const QByteArray& osRelease, const QString& kernelRelease)
{
    const QString prettyName = osReleaseValue(osRelease, "PRETTY_NAME");
    return prettyName.isEmpty() ? QString() : prettyName + QStringLiteral(" - ") + kernelRelease;
}

TControllerGoogleAnalytics::TControllerGoogleAnalytics(const QString& googlePropertyId,
                                                       const QString& googleApiSecret, const QString& userId,
                                                       const QString& url)
    : FGooglePropertyID(googlePropertyId), FGoogleApiSecret(googleApiSecret),
      FClienteID(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()), FUserID(userId),
      FSystemPlatform(systemPlatform()), FScreenResolution(screenResolution()), FURL(url)
{
}

TControllerGoogleAnalytics& TControllerGoogleAnalytics::New(const QString& googlePropertyId,
                                                            const QString& googleApiSecret,
                                                            const QString& userId)
{
    std::unique_ptr<TControllerGoogleAnalytics>& controller = globalController();
    if (controller) {
        controller->SetGooglePropertyID(googlePropertyId);
        controller->SetGoogleApiSecret(googleApiSecret);
        controller->SetUserID(userId);
        return *controller;
    }
    const QString url = Properties().Read(Settings::AnalyticsHost) + QLatin1String(CollectPath);
    controller = std::make_unique<TControllerGoogleAnalytics>(googlePropertyId, googleApiSecret, userId, url);
    // Reached only when the slot was empty, so updates through New do not register the routine
    // again.
    qAddPostRoutine(freeGlobalController);
    return *controller;
}

bool TControllerGoogleAnalytics::Event2(const QString& eventName, const QString& methodValue,
                                        const QString& channelValue, const QString& dataValue)
{
    // Blanks alone count as empty, in line with the trim in queryValue.
    if (FGooglePropertyID.trimmed().isEmpty() || FGoogleApiSecret.trimmed().isEmpty())
        return false;
    const TModelGoogleAnalyticsEvent event{eventName, methodValue, channelValue, dataValue};
    FInvoker.Add({FURL + QStringLiteral("?measurement_id=") + queryValue(FGooglePropertyID) +
                      QStringLiteral("&api_secret=") + queryValue(FGoogleApiSecret),
                  event.Body(FClienteID, FUserID)});
    // True means handed to the queue, not delivered: a full queue drops the hit silently.
    return true;
}

TControllerGoogleAnalytics& GoogleAnalytics()
{
    // An existing controller is returned as it stands; changed settings reach it only through New
    // or its setters.
    if (const std::unique_ptr<TControllerGoogleAnalytics>& controller = globalController())
        return *controller;
    return TControllerGoogleAnalytics::New(Properties().Read(Settings::AnalyticsMeasurementId),
                                           Properties().Read(Settings::AnalyticsApiSecret), QString());
}
