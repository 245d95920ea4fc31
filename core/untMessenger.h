/*
 * Holds the state of one messenger session and the members through which other objects reach it.
 * TMessengerCommand sees it as an IMessengerCommandOwner and asks it for the socket, the two login
 * flags and the buffer limits. FisLogin and FLoginStatus are separate values, and a sender has to
 * look at both, since together they tell a first login from a reconnect. The timers, the socket
 * and deferred deletion work through Qt events, so the owning thread needs a running event loop.
 */
#pragma once

#include "VqUtils.h"
#include "untMessengerCommand.h"
#include "untMessengerIntf.h"
#include "untMessengerProtocol.h"
#include "untMessengerServerList.h"
#include "untMessengerSocket.h"
#include "untZOLObject.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>
#include <random>
#include <vector>

// The pointer members below need just the names; code that dereferences or releases them needs the
// full definitions.
class TMessengerGroup;
class TMessengerUserList;

// The messenger object: owns the socket, the frame protocol, the command sender
// and the directory, runs the session (address-service hand-over, login, ping,
// retries, kick-off, logout) and raises every event to the host's sinks.
class TMessenger final : public QObject,
                         public TZOLObject<IMessenger>,
                         public IMessengerProtocolHandler,
                         public IMessengerCommandOwner
{
    Q_OBJECT

public:
    // lsLogining from Login or SignUp until a login answer "success", and again
    // from the loss of that link; lsLogin while signed in on the current link.
    enum TLoginStatus
    {
        lsLogout,
        lsLogining,
        lsLogin,
        lsLoginCancel
    };
    enum TConnectMode
    {
        cmLogin,
        cmRegister
    };

    TMessenger();
    ~TMessenger() override;

    // IMessenger
    ZOLResult Test() noexcept override;
    ZOLPtr<IMessengerSocket> Socket() noexcept override;
    ZOLResult Login() noexcept override;
    ZOLResult Logout() noexcept override;
    std::string Info() noexcept override { return "ZOL Core Library / Version 1.0"; }
    std::string Properties(const std::string& name) noexcept override;
    ZOLResult SetProperties(const std::string& name, const std::string& value) noexcept override;
    std::string ServerConfig(const std::string& name) noexcept override;
    ZOLResult SetServerConfig(const std::string& name, const std::string& value) noexcept override;
    std::string ServerAddress() noexcept override;
    ZOLResult SetServerAddress(const std::string& serverAddress) noexcept override;
    // Returned by value, so the host holds a snapshot that later changes to FMyInfo do not reach.
    MessengerMyInfo MyInfo() noexcept override { return FMyInfo; }
    ZOLPtr<IMessengerCommand> Command() noexcept override;
    ZOLPtr<IMessengerUserList> UserList() noexcept override;
    ZOLResult Close() noexcept override;
    ZOLResult SignUp() noexcept override;
    ZOLResult WritePacket(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept override;
    // The user ID has no field of its own: this pair and the LOGIN_USERID property are two ways to
    // the same value.
    std::string UserID() noexcept override { return Properties("LOGIN_USERID"); }
    ZOLResult SetUserID(const std::string& userID) noexcept override
    {
        return SetProperties("LOGIN_USERID", userID);
    }
    ZOLPtr<IMessengerGroup> Group() noexcept override;
    ZOLResult Advise(IMessengerEvents* sink) noexcept override;
    ZOLResult Unadvise(IMessengerEvents* sink) noexcept override;

    // The session's own packet handler (hello, hand-over, login, kick-off, user group).
    void ProcessPacket(const TZOLPacket& packet) override;

    // IMessengerCommandOwner
    TMessengerSocket& CurrentSocket() override { return *FSocket; }
    bool IsLogin() const override { return FisLogin; }
    // Can be false while IsLogin is true, which is the state in which TMessengerCommand buffers
    // requests. With lsLogining and FisLogin set a request waits; with lsLogining and FisLogin
    // clear it is tried at once.
    bool IsLinkSignedIn() const override { return FLoginStatus == lsLogin; }
    // TMessengerCommand::BufferFrame asks for both limits on every frame and keeps no copy of
    // them.
    int OfflineBufferMaxFrames() const override;
    qint64 OfflineBufferMaxBytes() const override;

    bool IsConnected() const { return FisConnected; }
    TLoginStatus LoginStatus() const { return FLoginStatus; }
    int PingCount() const { return FPingCount; }
    int RetryCount() const { return FRetryCount; }

    // Timing, so tests can run the session in milliseconds: the ping interval, the
    // length of one "second" of LOGIN_CHECK_TIME and the plain retry delay.
    void SetPingInterval(int ms) { FPingInterval = ms; }
    void SetSecondLength(int ms) { FSecondLength = ms; }
    void SetRetryDelay(int ms) { FRetryDelay = ms; }

protected:
    // Deletion waits for the event loop, so a release from inside one of this object's own
    // callbacks does not destroy it under the running code.
    void Destroy() noexcept override { deleteLater(); }

private:
    QString Property(const char* name) const { return FProperties.Values(QString::fromLatin1(name)); }
    int PropertyInt(const char* name, int defaultValue) const;
    // The text must be exactly "1"; "true" or "yes" count as no.
    bool PlainConnectionAllowed() const { return Property("LOGIN_ALLOW_PLAIN") == QLatin1String("1"); }

    std::optional<TServerItem> ChooseEntry();
    bool ConnectTo(const TServerItem& entry);
    void ReplaceSocket();
    void BindSocket(TMessengerSocket& socket);
    void SendStraight(int32_t ptg, int32_t ptc, const QByteArray& body);
    void DoLogout();
    void EndSession(LogoutResult result);
    void ArmLoginCheck(int interval);
    // In milliseconds. With the default of 15 and a second length of 1000 this is 15000; a test
    // that sets the second length to 10 gets 150.
    int LoginCheckTime() const { return PropertyInt("LOGIN_CHECK_TIME", 15) * FSecondLength; }
    int RetryDelay();

    void HandleConnect(TMessengerSocket& socket);
    void HandleDisconnect(int errorCode);
    void HandleError(TMessengerSocket& socket, int errorCode);
    void HandleRead(TMessengerSocket& socket);
    void HandlePacket(TZOLPacket& packet);
    void HandleProtocolError(const QString& reason);
    void OnPingTimer();
    void OnLoginCheckTimer();
    void LoginRetry();
    void GiveUpRetrying();

    void HandleHello(const TZOLPacket& packet);
    void HandleAddressAnswer(const TZOLPacket& packet);
    void HandleLoginAnswer(const TZOLPacket& packet);
    void HandleKickOff();
    void HandleUserPacket(const TZOLPacket& packet);
    void ReadServerConfig(const TVqJSONParser& json);

    // A template member, so its body must be visible wherever it is called.
    template <typename Call> void Fire(const Call& call);

    TStringListEx FProperties;
    TStringListEx FServerConfig;
    TStringListEx FUserInfo;
    MessengerMyInfo FMyInfo;
    bool FisLogin = false;
    bool FisConnected = false;
    bool FClosed = false;
    TLoginStatus FLoginStatus = lsLogout;
    TConnectMode FConnectMode = cmLogin;
    int FRetryCount = 0;
    int FPingInterval = 60000;
    int FPingCount = 0;
    int FSecondLength = 1000;
    int FRetryDelay = 1000;
    QTimer FPingTimer;
    QTimer FLoginCheckTimer;
    // Measures elapsed time, not wall-clock time, so setting the system clock does not disturb the
    // intervals.
    QElapsedTimer FClock;
    qint64 FRecvPacketTime = 0;
    TServerList FServerList;
    TZOLProtocol FProtocol;
    // CurrentSocket dereferences this without a check, so it must hold a socket whenever the
    // command sender can run.
    ZOLPtr<TMessengerSocket> FSocket;
    // The command keeps a plain pointer back to this object, and the host can hold its own
    // reference to the command. Detach must therefore be called before this object goes away.
    ZOLPtr<TMessengerCommand> FCommand;
    ZOLPtr<TMessengerGroup> FGroup;
    ZOLPtr<TMessengerUserList> FUserList;
    // Plain pointers that own nothing: the interface's protected destructor rules out deleting
    // through them, and a handler must outlive its entry here.
    std::vector<IMessengerProtocolHandler*> FPacketHandlerList;
    std::vector<IMessengerEvents*> FSinkList;
    std::mt19937 FRandom;
};
