#pragma once

#include <QList>
#include <QString>

#include <functional>

struct TPluginButtonInfo;

// What the main window calls in windows and services built elsewhere (the
// people dialogs, settings, plug-ins, notes, emoticons, the update prompt, the
// embedded chat view). An empty one does nothing.
struct TMainWindowServices
{
    std::function<void()> ShowSearchUser;
    std::function<void()> ShowChannelSearch;
    std::function<void()> ShowSettings;
    std::function<void()> ShowPluginList;
    std::function<void()> WriteNote;
    // The note composer gets one more recipient (a new one opens when none is open).
    std::function<void(const QString& userId, const QString& userName)> AddNoteRecipient;
    std::function<void()> ShowGroupManager;
    // The room list header's "일반 채팅", "채널 추가" and "채널 검색".
    std::function<void()> ShowInvite;
    std::function<void()> ShowCreateChannel;
    std::function<void(const QString& pluginId)> RunPlugin;
    // The installed plug-ins that get a button, in list order.
    std::function<QList<TPluginButtonInfo>()> PluginButtons;
    std::function<void()> CloseRunningPlugins;
    // The user's emoticons, loaded once per program run at the first sign-in.
    std::function<void()> LoadEmoticons;
    // The non-modal update prompt, with the server's version text.
    std::function<void(const QString& version)> ShowUpgradePrompt;
    // The update history after a restart by Updater.
    std::function<void()> ShowUpdateHistory;
    std::function<void()> FreeEmbeddedChatView;
    // The banner's timers stop at sign-out.
    std::function<void()> StopBanner;
    // The "more" screen's own picture and points.
    std::function<void()> ShowMoreScreen;
    // The advertisement popup of the login answer, shortly after the first sign-in.
    std::function<void()> ShowAdvertisementPopup;
};

TMainWindowServices& MainWindowServices();
