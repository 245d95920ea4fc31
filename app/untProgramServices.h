#pragma once

#include <QList>
#include <QString>

#include <memory>

class QObject;
class QWidget;
class TVqStringList;
struct TPluginButtonInfo;

// What the windows of one folder ask of the windows another folder builds. Each
// topic is implemented by the folder that owns its windows and handed in through
// the program session. A topic whose windows are not built yet answers IsBuilt
// false, and the caller hides the item that would open them.

// A window not built yet was reached: logged once per window and run.
void ReportNotBuilt(const QString& window);

// ---- people ----

enum class TPeopleWindow
{
    SearchUser,
    GroupManager,
    UserProfile,
    UserAdd
};

class IPeopleWindows
{
public:
    virtual ~IPeopleWindows() = default;
    virtual bool IsBuilt(TPeopleWindow window) const = 0;
    virtual void ShowSearchUser() = 0;
    virtual void ShowGroupManager() = 0;
    // The single profile card of a user; the owner is never null.
    virtual void ShowUserProfile(const QString& userId, QWidget* owner, int direction) = 0;
    // The single add-buddy dialog, where a buddy's groups are edited; the placement window is never null.
    virtual void ShowUserAdd(const QString& userId, QWidget* placement, int direction,
                             QObject* componentOwner) = 0;
};

// ---- rooms ----

enum class TRoomWindow
{
    Invite,
    CreateChannel,
    ChannelSearch,
    LeaveConfirm
};

class IRoomWindows
{
public:
    virtual ~IRoomWindows() = default;
    virtual bool IsBuilt(TRoomWindow window) const = 0;
    // The room list header's "일반 채팅", "채널 추가" and "채널 검색".
    virtual void ShowInvite() = 0;
    virtual void ShowCreateChannel() = 0;
    virtual void ShowChannelSearch() = 0;
    // The "채팅방 나가기" window of a channel: the closing one for its owner, else the leaving one.
    virtual void ShowRoomLeaveConfirm(const QString& roomId, bool closesRoom) = 0;
};

// ---- notes ----

class INoteWindows
{
public:
    virtual ~INoteWindows() = default;
    virtual bool IsBuilt() const = 0;
    // A new note composer for the users (keyed by id, "username" the name); an
    // empty list opens it without recipients.
    virtual void OpenNoteWriterForUsers(std::unique_ptr<TVqStringList> users) = 0;
    // The open composer gets the users as recipients; a new one opens when none is open.
    virtual void AddNoteRecipients(std::unique_ptr<TVqStringList> users) = 0;
    // The sender of the note selected in the note box, as a user list of one; null when none.
    virtual std::unique_ptr<TVqStringList> SelectedNoteSender() = 0;
    // The note box shows the received or the sent notes.
    virtual void ShowReceivedNotes() = 0;
    virtual void ShowSentNotes() = 0;
    // The server's note block list changed: notes of these users ("a,b") are
    // refused or taken again.
    virtual void BlockNotesOf(const QString& userIds, bool blocked) = 0;
    // Sign-out and the wipe: received and sent notes go, protected notes stay.
    virtual void DeleteAllNotes() = 0;
    virtual void ReloadNoteBox() = 0;
    virtual void CloseNoteStore() = 0;
    virtual void CloseNewNoteIcon() = 0;
};

// ---- stock ----

enum class TStockWindow
{
    CustomerList,
    StockRoomList,
    StockInfo
};

class IStockWindows
{
public:
    virtual ~IStockWindows() = default;
    virtual bool IsBuilt(TStockWindow window) const = 0;
    // The single customer list window "미관리 손님", beside the main window.
    virtual void ShowCustomerList() = 0;
    // The single stock room list window "종목채팅", beside the main window.
    virtual void ShowStockRoomList() = 0;
    // The quote panel of a stock, by its code.
    virtual void ShowStockInfo(const QString& stockCode) = 0;
};

// ---- media ----

class IMediaServices
{
public:
    virtual ~IMediaServices() = default;
    virtual bool IsBuilt() const = 0;
    // The user's emoticons, loaded once per program run at the first sign-in.
    virtual void LoadEmoticons() = 0;
    // The notification sound of the sound settings' entry.
    virtual void PlayNotifySound(int entry) = 0;
};

// ---- program ----

class ISettingsWindow
{
public:
    virtual ~ISettingsWindow() = default;
    virtual void ShowSettings() = 0;
};

class IPluginWindows
{
public:
    virtual ~IPluginWindows() = default;
    virtual void ShowPluginList() = 0;
    virtual void RunPlugin(const QString& pluginId) = 0;
    // The installed plug-ins that get a button, in list order.
    virtual QList<TPluginButtonInfo> PluginButtons() = 0;
    virtual void CloseRunningPlugins() = 0;
};

class IUpdateWindows
{
public:
    virtual ~IUpdateWindows() = default;
    // The non-modal update prompt, with the server's version text.
    virtual void ShowUpgradePrompt(const QString& version) = 0;
    // The update history after a restart by Updater.
    virtual void ShowUpdateHistory(QWidget* owner) = 0;
};

// ---- account ----

class IAccountWindows
{
public:
    virtual ~IAccountWindows() = default;
    // The login window, the first screen; after a sign-out it stands over the owner.
    virtual void ShowLogin(QWidget* owner, bool afterSignOut) = 0;
    // The login window while it exists; null otherwise.
    virtual QWidget* LoginWindow() const = 0;
    // A reset-password link waits for the login window to take it.
    virtual void StartPasswordReset() = 0;
    virtual void ShowAbout(QWidget* owner) = 0;
    virtual void ShowMyProfile(QWidget* owner) = 0;
    virtual void ShowMyBaseProfile(QWidget* owner) = 0;
    // The verification prompt after sign-in.
    virtual void ShowAuthCheck(QWidget* owner) = 0;
    // The sign-up window on its id-and-password screen, owned by the login window.
    virtual void ShowRegister(QWidget* owner) = 0;
    // A screen of the account window ("pnlMainFindID", "pnlMain4", ...).
    virtual void ShowScreen(const QString& screen, const QString& parameter, bool stayOnTop) = 0;
    // SNS sign-in: Naver 0, Kakao 1, Google 2, Facebook 3, Apple 4.
    virtual void ShowSNSAuth(int provider) = 0;
};

// What the login window keeps of the program's start: the first command-line
// argument, until sign-in takes it, and the way the program ends.
class ISignInState
{
public:
    virtual ~ISignInState() = default;
    virtual QString PendingArgument() const = 0;
    virtual void SetPendingArgument(const QString& argument) = 0;
    // Ends the event loop.
    virtual void QuitProgram() = 0;
};

// Every topic, as main() hands them to the session.
struct TProgramServices
{
    IPeopleWindows& People;
    IRoomWindows& Rooms;
    INoteWindows& Notes;
    IStockWindows& Stock;
    IMediaServices& Media;
    ISettingsWindow& Settings;
    IPluginWindows& Plugins;
    IUpdateWindows& Updates;
    IAccountWindows& Account;
};

// ---- windows not built yet: each answers IsBuilt false ----

class TUnbuiltPeopleWindows : public IPeopleWindows
{
public:
    bool IsBuilt(TPeopleWindow) const override { return false; }
    void ShowSearchUser() override;
    void ShowGroupManager() override;
    void ShowUserProfile(const QString&, QWidget*, int) override;
    void ShowUserAdd(const QString&, QWidget*, int, QObject*) override;
};

class TUnbuiltRoomWindows : public IRoomWindows
{
public:
    bool IsBuilt(TRoomWindow) const override { return false; }
    void ShowInvite() override;
    void ShowCreateChannel() override;
    void ShowChannelSearch() override;
    void ShowRoomLeaveConfirm(const QString&, bool) override;
};

// Without a note store there is nothing to delete or close at sign-out.
class TUnbuiltNoteWindows : public INoteWindows
{
public:
    bool IsBuilt() const override { return false; }
    void OpenNoteWriterForUsers(std::unique_ptr<TVqStringList>) override;
    void AddNoteRecipients(std::unique_ptr<TVqStringList>) override;
    std::unique_ptr<TVqStringList> SelectedNoteSender() override;
    void ShowReceivedNotes() override;
    void ShowSentNotes() override;
    void BlockNotesOf(const QString& userIds, bool blocked) override;
    void DeleteAllNotes() override {}
    void ReloadNoteBox() override {}
    void CloseNoteStore() override {}
    void CloseNewNoteIcon() override {}
};

class TUnbuiltStockWindows : public IStockWindows
{
public:
    bool IsBuilt(TStockWindow) const override { return false; }
    void ShowCustomerList() override;
    void ShowStockRoomList() override;
    void ShowStockInfo(const QString& stockCode) override;
};

class TUnbuiltMediaServices : public IMediaServices
{
public:
    bool IsBuilt() const override { return false; }
    void LoadEmoticons() override;
    void PlayNotifySound(int entry) override;
};
