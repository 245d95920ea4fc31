#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The one object the channel page sees through the web channel (as "qirra").
// Everything crosses as data: the page posts message texts, the program hands
// it JSON objects, so no text of a server or user ever becomes script.
class TChannelBridge : public QObject
{
    Q_OBJECT

public:
    explicit TChannelBridge(QObject* parent = nullptr);

public Q_SLOTS:
    // The page's way to talk to the program: one JSON object as text.
    void postMessage(const QString& text);

Q_SIGNALS:
    void MessagePosted(const QString& text);
    // To the page: a channel list object {"list", "mode", "chnl_type", ...}.
    void setList(const QJsonObject& list);
    // To the page: one timeline message object.
    void addTimelineMessage(const QJsonObject& message);
};
