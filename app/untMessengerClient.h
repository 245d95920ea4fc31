#pragma once

#include "ZOLCore.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// A failure result of a core member, raised at the call.
class EZOLCoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the core library is: the path registered for this user, else the one
// beside the program.
QString RegisteredCoreLibraryPath();

// Qirra's one client of the messenger core: creates the core object on first
// use from the registered library, turns its events into callbacks and raises
// EZOLCoreError when a member reports failure.
class TMessengerClient
{
public:
    explicit TMessengerClient(QString libraryPath = RegisteredCoreLibraryPath());
    ~TMessengerClient();
    TMessengerClient(const TMessengerClient&) = delete;
    TMessengerClient& operator=(const TMessengerClient&) = delete;

    std::function<void()> OnTest;
    std::function<void()> OnStartLogin;
    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void()> OnPing;
    std::function<void(int32_t)> OnLogin;
    std::function<void(int32_t)> OnLogout;
    std::function<void(int32_t)> OnLoginError;
    std::function<void(IZOLData*)> OnEvent;
    std::function<void(int32_t, const QString&)> OnError;

    // Creates the core object when there is none yet.
    IMessenger& DefaultInterface();
    // Uses the given core object instead (tests, hosts that made one themselves).
    void ConnectTo(ZOLPtr<IMessenger> messenger);
    void Disconnect();
    bool Connected() const { return bool(FIntf); }

    QString Properties(const QString& name);
    void SetProperties(const QString& name, const QString& value);
    QString ServerConfig(const QString& name);
    void SetServerConfig(const QString& name, const QString& value);
    QString ServerAddress();
    void SetServerAddress(const QString& address);
    QString UserID();
    void SetUserID(const QString& userId);
    QString Info();
    MessengerMyInfo MyInfo();
    ZOLPtr<IMessengerSocket> Socket();
    ZOLPtr<IMessengerCommand> Command();
    ZOLPtr<IMessengerUserList> UserList();
    ZOLPtr<IMessengerGroup> Group();
    void Test();
    void Login();
    void Logout();
    void Close();
    void SignUp();
    // Both are false when the core dropped the request (no session, or its offline
    // buffer is full); other failures raise EZOLCoreError.
    bool WritePacket(int32_t cPTG, int32_t cPTC, const QString& body);
    // The request's "params" is the given JSON object text.
    bool SendCommand(int32_t cPTG, int32_t cPTC, const QByteArray& paramsJson);
    // The body goes out as it stands, not wrapped as "params".
    bool SendCommandJson(int32_t cPTG, int32_t cPTC, const QByteArray& body);

private:
    class TSink;

    QString FLibraryPath;
    void* FLibrary = nullptr;
    ZOLPtr<IMessenger> FIntf;
    std::unique_ptr<TSink> FSink;
};
