#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;
class TVqStringList;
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
    // A new note composer for the users (keyed by id, "username" the name); an
    // empty list opens it without recipients.
    std::function<void(std::unique_ptr<TVqStringList> users)> OpenNoteWriterForUsers;
    // The open composer gets the users as recipients; a new one opens when none is open.
    std::function<void(std::unique_ptr<TVqStringList> users)> AddNoteRecipients;
    // The sender of the note selected in the note box, as a user list of one; null when none.
    std::function<std::unique_ptr<TVqStringList>()> SelectedNoteSender;
    // The note box shows the received or the sent notes.
    std::function<void()> ShowReceivedNotes;
    std::function<void()> ShowSentNotes;
    // The single customer list window "미관리 손님", beside the main window.
    std::function<void()> ShowCustomerList;
    // The single stock room list window "종목채팅", beside the main window.
    std::function<void()> ShowStockRoomList;
    // The "채팅방 나가기" window of a channel: the closing one for its owner, else the leaving one.
    std::function<void(const QString& roomId, bool closesRoom)> ShowRoomLeaveConfirm;
    std::function<void()> ShowGroupManager;
    // The single profile card of a user; the owner is never null.
    std::function<void(const QString& userId, QWidget* owner, int direction)> ShowUserProfile;
    // The single add-buddy dialog, where a buddy's groups are edited; the placement window is never null.
    std::function<void(const QString& userId, QWidget* placement, int direction, QObject* componentOwner)>
        ShowUserAdd;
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
    // The banner's timers stop at sign-out.
    std::function<void()> StopBanner;
    // The "more" screen's own picture and points.
    std::function<void()> ShowMoreScreen;
    // The advertisement popup of the login answer, shortly after the first sign-in.
    std::function<void()> ShowAdvertisementPopup;
    // The notification list "새로운 알림", beside the main window.
    std::function<void()> ShowNoticeList;
};

TMainWindowServices& MainWindowServices();
