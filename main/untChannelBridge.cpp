/*
 * Relays every text the page posts as a MessagePosted signal.
 */
#include "untChannelBridge.h"

TChannelBridge::TChannelBridge(QObject* parent) : QObject(parent) {}

void TChannelBridge::postMessage(const QString& text)
{
    Q_EMIT MessagePosted(text);
}
