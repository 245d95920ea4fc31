#include "untPluginServices.h"

#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untMainHandler.h"
#include "untMainScreens.h"
#include "untMainServices.h"
#include "untPluginLauncher.h"
#include "untPluginList.h"
#include "untPluginLists.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

void BindPluginServices(TMainHandler& handler)
{
    TMainWindowServices& services = MainWindowServices();
    services.ShowPluginList = [] { ShowPluginList(); };
    services.RunPlugin = [](const QString& pluginId) { RunPlugin(MainForm(), pluginId); };
    services.PluginButtons = &InstalledPluginButtons;
    services.CloseRunningPlugins = &CloseAllPlugins;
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
