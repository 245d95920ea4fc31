#pragma once

#include "VqList.h"
#include "VqUtils.h"
#include "untMessengerClient.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TZOLPacket;

struct TUserToken {
    QString UserId;
    QString Atk;
    QString Rtk;
};

// The program-wide lists the login answer and a few pushes fill.
struct TDispatchData {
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

    // Nothing of a signed-out user is kept for whoever signs in next.
    void ClearSignIn();
};

TDispatchData& DispatchData();

// What a case tells the dispatcher: go on with the broadcasts, or end here.
enum class TDispatchFlow { Broadcast, End };
using TDispatchCase = std::function<TDispatchFlow(const TZOLPacket&)>;

// What the core binding needs of the windows above it; the main window fills these in.
struct TMainWindowHooks {
    std::function<void(bool forceResetData, bool forceResetMsg)> MessengerLogout;
    std::function<void(const QString& text, int milliseconds)> ShowKickOffToast;
    std::function<void(int image)> SetTrayImage;
};

// Owns the one messenger client, binds its events and dispatches every packet:
// its own case first, then every window, chat view, frame and, for notes, the
// notes handler.
class TMainHandler
{
public:
    explicit TMainHandler(std::unique_ptr<TMessenger> messenger = std::make_unique<TMessenger>());
    ~TMainHandler();

    TMessenger& Messenger() { return *FMessenger; }

    // Later subsystems add or replace the case of a code.
    void SetCase(qint32 ptc, TDispatchCase dispatchCase);
    void SetChatFrameBroadcast(std::function<void(const TZOLPacket&)> broadcast);
    void SetNotesHandler(std::function<void(const TZOLPacket&)> handler);
    TMainWindowHooks& MainWindowHooks() { return FHooks; }

    void Dispatch(const TZOLPacket& packet);
    void OnEvent(IZOLData* data);

private:
    void BindCallbacks();
    void RegisterOwnCases();

    std::unique_ptr<TMessenger> FMessenger;
    QHash<qint32, TDispatchCase> FCases;
    std::function<void(const TZOLPacket&)> FChatFrameBroadcast;
    std::function<void(const TZOLPacket&)> FNotesHandler;
    TMainWindowHooks FHooks;
};

// The one core binding of the program; null outside its lifetime.
TMainHandler* MainHandler();
