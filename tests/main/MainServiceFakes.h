#pragma once

#include "ProgramServiceFakes.h"
#include "untIdleHandler.h"
#include "untMainScreens.h"
#include "untProgramSession.h"

#include <QList>

// The plug-ins and the update prompt, written down as the other fakes are.
class TFakeMainWindows : public TFakeWindows, public IPluginWindows, public IUpdateWindows
{
public:
    QList<TPluginButtonInfo> Buttons;

    void ShowPluginList() override { Calls.append(QStringLiteral("plugin list")); }
    void RunPlugin(const QString& pluginId) override { Calls.append(QStringLiteral("run ") + pluginId); }
    QList<TPluginButtonInfo> PluginButtons() override { return Buttons; }
    void CloseRunningPlugins() override { Calls.append(QStringLiteral("close plugins")); }
    void ShowUpgradePrompt(const QString& version) override
    {
        Calls.append(QStringLiteral("upgrade ") + version);
    }
    void ShowUpdateHistory(QWidget*) override { Calls.append(QStringLiteral("update history")); }
};

// What the main window is made with in tests: the fakes and the fixture's
// account windows and sign-in state.
struct TTestProgram
{
    TTestProgram(TMainHandler& handler, ISignInState& signIn, IAccountWindows& account)
        : Account(account),
          Session(handler, signIn, std::make_unique<TIdleHandler>(),
                  {Windows, Windows, Windows, Windows, Windows, Windows, Windows, Windows, Account})
    {
    }

    TFakeMainWindows Windows;
    IAccountWindows& Account;
    TProgramSession Session;
};
