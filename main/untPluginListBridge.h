#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The object the plug-in catalogue page sees through the web channel (as
// "qirra"). The page posts JSON texts; the program hands it data, never script.
class TPluginListBridge : public QObject
{
    Q_OBJECT

public:
    explicit TPluginListBridge(QObject* parent = nullptr);

public Q_SLOTS:
    // {"event", "data" (a pid), "opt"} as text.
    void postMessage(const QString& text);

Q_SIGNALS:
    void MessagePosted(const QString& text);
    // To the page: {"list": [...]} of the catalogue.
    void setList(const QJsonObject& list);
    // To the page: the busy indicator on (1) or off (0).
    void setLoading(int on);
};
