#pragma once

#include "untProgramServices.h"

class TMainHandler;

// The plug-in services of the main window (catalogue, launcher, buttons,
// closing at sign-out); made, it handles the catalogue answer of a sign-in
// ("mode" "main").
class TPluginWindows : public IPluginWindows
{
public:
    explicit TPluginWindows(TMainHandler& handler);

    void ShowPluginList() override;
    void RunPlugin(const QString& pluginId) override;
    QList<TPluginButtonInfo> PluginButtons() override;
    void CloseRunningPlugins() override;
};
