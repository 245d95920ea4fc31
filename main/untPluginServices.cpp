/*
 * Joins the main window's plug-in interface to the plug-in lists and launcher. A catalogue answer
 * with mode "main" empties both lists and then runs in a fixed order: catalogue, plugin.ini,
 * buttons, automatic starts, because the buttons are drawn from the installed list that the ini
 * step reads again.
 */
#include "untPluginServices.h"

#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untMainHandler.h"
#include "untMainScreens.h"
#include "untPluginLauncher.h"
#include "untPluginList.h"
#include "untPluginLists.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

TPluginWindows::TPluginWindows(TMainHandler& handler)
{
    handler.SetCase(PTC_IMS_SERVICE_PLUGIN_LIST, [](const TZOLPacket& packet) {
        if (packet.Json().GetString("mode") == u"main") {
            PluginCatalogue().Clear();
            InstalledPlugins().Clear();
            LoadServerPluginList(packet);
            UpdatePluginIni();
            RebuildPluginButtons();
            AutoStartPlugins();
        }
        return TDispatchFlow::Broadcast;
    });
}

// The leading "::" picks the free function; without it the method would call itself without end.
void TPluginWindows::ShowPluginList()
{
    ::ShowPluginList();
}

void TPluginWindows::RunPlugin(const QString& pluginId)
{
    ::RunPlugin(MainForm(), pluginId);
}

QList<TPluginButtonInfo> TPluginWindows::PluginButtons()
{
    return InstalledPluginButtons();
}

void TPluginWindows::CloseRunningPlugins()
{
    CloseAllPlugins();
}
