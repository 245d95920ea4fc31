/*
 * Turns the argument list into a mode and, for the update window modes, into the record the window
 * works from. Arguments are read through UpdaterArgument, so a short command line gives empty
 * strings instead of a read past the end.
 */
#include "untUpdaterArguments.h"

#include "VqUtils.h"

#include <QHash>

QString UpdaterArgument(const QStringList& arguments, int index)
{
    // Only the upper end is checked; index must not be negative.
    return index < arguments.size() ? arguments.at(index) : QString();
}

TUpdaterMode UpdaterModeOf(const QStringList& arguments)
{
    static const QHash<QString, TUpdaterMode> modes{
        {QStringLiteral("MAIN_UP"), TUpdaterMode::MainUp},
        {QStringLiteral("PLUGIN_UP"), TUpdaterMode::PluginUp},
        {QStringLiteral("WEBVIEW2_UP"), TUpdaterMode::WebView2Up},
        {UpdaterUpWord, TUpdaterMode::UpdaterUp},
        {LangChangeWord, TUpdaterMode::LangChange},
    };
    return modes.value(UpdaterArgument(arguments, 1), TUpdaterMode::None);
}

bool IsUpdateWindowMode(TUpdaterMode mode)
{
    return mode == TUpdaterMode::MainUp || mode == TUpdaterMode::PluginUp || mode == TUpdaterMode::WebView2Up;
}

TUpdaterArguments ReadUpdaterArguments(const QStringList& arguments)
{
    TUpdaterArguments result;
    result.Mode = UpdaterModeOf(arguments);
    // The windowless modes get nothing but Mode here: their arguments stand at other positions and
    // are read by RunWindowlessMode.
    if (!IsUpdateWindowMode(result.Mode))
        return result;
    result.PatchVersion = UpdaterArgument(arguments, 2);
    result.MainExeName = UpdaterArgument(arguments, 3);
    result.MainProcessID = StrToInt64Def(UpdaterArgument(arguments, 4), 0);
    result.PatchUrl = UpdaterArgument(arguments, 5);
    return result;
}
