#pragma once

#include "VqList.h"
#include "VqUtils.h"
#include "untChatViewServices.h"
#include "untMessengerClient.h"
#include "untSharedRoutines.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TZOLPacket;

struct TUserToken
{
    QString UserId;
    QString Atk;
    QString Rtk;
};

// The program-wide lists the login answer and a few pushes fill.
struct TDispatchData
{
    QString SessionData;
    QString UserIdKey;
    TStringListEx LoginInfo;
    TStringListEx CoachMarkList;
    TStringListEx GuidePopupList;
    TStringListEx AdvrtsPopupList;
    TUserToken UserToken;
    QStringList KeywordList;
    TVqStringList MyExpertList;
    TVqStringList ExpertList;
    TVqStringList GroupUserList;
    TVqStringList ChatLinkList;
    // Advertisements by "advrts_code"; the banner shows them in this order.
    TVqStringList AdvrtsList;

    // Nothing of a signed-out user is kept for whoever signs in next.
    void ClearSignIn();
};

TDispatchData& DispatchData();

// Kinds of program events (BroadcastEvent) the core binding, the dispatcher
// and the main window raise.
enum TProgramEvent : int
{
    EventLoginResult = 1,
    EventOwnPhoto = 3,
    EventDisconnected = 11,
    EventLoginComplete = 12
};

// What a case tells the dispatcher: go on with the broadcasts, or end here.
enum class TDispatchFlow
{
    Broadcast,
    End
};
using TDispatchCase = std::function<TDispatchFlow(const TZOLPacket&)>;

// What the core binding and the dispatcher need of the windows above them; the
// main window and the later subsystems fill these in. An empty hook does nothing.
struct TMainWindowHooks
{
    std::function<void(bool forceResetData, bool forceResetMsg)> MessengerLogout;
    std::function<void(const QString& text, int milliseconds)> ShowKickOffToast;
    std::function<void(int image)> SetTrayImage;
    std::function<void()> CloseMainWindow;
    // The withdrawal window when open, else the main window.
    std::function<QWidget*()> WithdrawalOwner;
    std::function<void()> StartWithdrawalLogoutTimer;
    std::function<QString()> CurrentChannelType;
    std::function<QString()> FileDownloadAddress;
    // JSON text of a channel list object for the channel web view; the view hands
    // it to its page as data, never as script text.
    std::function<void(const QByteArray& json)> PushChannelList;
    // The timeline screen's channel filter while the main window shows that screen; none otherwise.
    std::function<std::optional<QString>()> TimelineFilter;
    // JSON text of one timeline message object, handed to the timeline page as data.
    std::function<void(const QByteArray& json)> PushTimelineMessage;
    std::function<void(const TPushPopup& popup)> ShowPushPopup;
    std::function<void(int entry)> PlayNotifySound;
    std::function<void()> ShowAdvertisements;
    std::function<void(const QString& userIds, bool blocked)> BlockNotesOf;
};

// The channel list the channel web view shows for a channel search answer.
QByteArray ChannelListJson(const TZOLPacket& packet, const QString& channelType,
                           const QString& downloadAddress);

// Owns the one messenger client, binds its events and dispatches every packet:
// its case first (the one table of codes: its own and those later subsystems
// add), then every window, the embedded chat view, every frame and, for notes,
// the notes handler.
class TMainHandler
{
public:
    explicit TMainHandler(std::unique_ptr<TMessengerClient> messenger = std::make_unique<TMessengerClient>());
    ~TMainHandler();

    TMessengerClient& Messenger() { return *FMessenger; }

    // Later subsystems add or replace the case of a code.
    void SetCase(qint32 ptc, TDispatchCase dispatchCase);
    // The case of a code, for a subsystem that chains its own after it; empty when none.
    TDispatchCase Case(qint32 ptc) const { return FCases.value(ptc); }
    void SetNotesHandler(std::function<void(const TZOLPacket&)> handler);
    TMainWindowHooks& MainWindowHooks() { return FHooks; }

    void Dispatch(const TZOLPacket& packet);
    void OnEvent(IZOLData* data);

private:
    void BindCallbacks();
    void RegisterOwnCases();

    std::unique_ptr<TMessengerClient> FMessenger;
    QHash<qint32, TDispatchCase> FCases;
    std::function<void(const TZOLPacket&)> FNotesHandler;
    TMainWindowHooks FHooks;
};

// The one core binding of the program; null outside its lifetime.
TMainHandler* MainHandler();

// The core library's user list; it knows nobody while the program has no core object.
const TUserDirectory& CoreUserDirectory();
