/*
 * Passes the page's text on unchanged; the receiver of MessagePosted parses it.
 */
#include "untPluginListBridge.h"

TPluginListBridge::TPluginListBridge(QObject* parent) : QObject(parent) {}

void TPluginListBridge::postMessage(const QString& text)
{
    Q_EMIT MessagePosted(text);
}
