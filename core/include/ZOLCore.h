#pragma once

// Public interface of libZOLCore.so, the messenger core. A host includes only this
// header (and ZOLPacketCodes.h through it), creates the messenger with
// ZOLCreateMessenger and talks to it through the interfaces below.
//
// Rules that hold for every interface:
// - Objects are reference counted: AddRef/Release. ZOLPtr does it for you.
// - No member lets an exception out; operations report failure as a ZOLResult.
// - Texts are UTF-8.
// - The messenger lives on the thread that created it, which must run a Qt event
//   loop; every call and every event happens on that thread.

#include "ZOLPacketCodes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#define ZOL_EXPORT __attribute__((visibility("default")))

using ZOLResult = int32_t;
constexpr ZOLResult ZOL_S_OK = 0;
constexpr ZOLResult ZOL_E_FAIL = static_cast<ZOLResult>(0x80004005);
constexpr ZOLResult ZOL_E_INVALIDARG = static_cast<ZOLResult>(0x80070057);
constexpr ZOLResult ZOL_E_NOTIMPL = static_cast<ZOLResult>(0x80004001);
// A request was neither sent nor kept for later: no session to take it, or the offline buffer is full.
constexpr ZOLResult ZOL_E_REQUEST_DROPPED = static_cast<ZOLResult>(0x80040200);
inline bool ZOLSucceeded(ZOLResult result)
{
    return result >= 0;
}

enum class CResult : int32_t
{
    Error = 0,
    Success = 1
};

enum LoginResult : int32_t
{
    LoginError = 0,
    LoginSuccess = 1,
    LoginUserNotFound = 2,
    LoginWrongPassword = 3,
    LoginBlockUser = 4,
    LoginNoServer = 5,
    LoginOverLimit = 6,
    LoginTimeOut = 7,
    LoginRetryTimeOut = 8,
    LoginNoAuthz = 9,
    LoginNoAgree = 10, // the terms were not agreed to
};

enum LogoutResult : int32_t
{
    LogoutSuccess = 0,
    LogoutKickOff = 1
};

// OnError's reason; the message says why, in the socket's or the TLS layer's words.
enum ErrorReason : int32_t
{
    ErrorConnect = 0, // the server could not be reached
    ErrorTls = 1,     // the TLS handshake failed: unknown CA, host name mismatch, expired certificate...
};

struct MessengerMyInfo
{
    std::string UserID;
    std::string UserName;
    std::string ProfileImage;
    int32_t ProfileImageType = 0;
    std::string ProfileSubject;
    std::string CelPhone;
    std::string TelPhone;
    std::string FaxPhone;
    std::string EMail;
    int32_t UserType = 0;
    std::string Data1, Data2, Data3, Data4, Data5, Data6, Data7, Data8, Data9, Data10;
};

class IZOLUnknown
{
public:
    virtual uint32_t AddRef() noexcept = 0;
    virtual uint32_t Release() noexcept = 0;

protected:
    virtual ~IZOLUnknown() = default;
};

// Holds one reference to a ZOLCore object.
template <typename T> class ZOLPtr
{
public:
    ZOLPtr() = default;
    ZOLPtr(T* object) : FObject(object)
    {
        if (FObject)
            FObject->AddRef();
    }
    ZOLPtr(const ZOLPtr& other) : ZOLPtr(other.FObject) {}
    ZOLPtr(ZOLPtr&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    ~ZOLPtr() { reset(); }
    ZOLPtr& operator=(ZOLPtr other) noexcept
    {
        std::swap(FObject, other.FObject);
        return *this;
    }
    // Takes over a reference the caller already owns (from ZOLCreateMessenger).
    static ZOLPtr Adopt(T* object)
    {
        ZOLPtr ptr;
        ptr.FObject = object;
        return ptr;
    }
    void reset()
    {
        if (FObject)
            std::exchange(FObject, nullptr)->Release();
    }
    T* get() const { return FObject; }
    T* operator->() const { return FObject; }
    T& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }

private:
    T* FObject = nullptr;
};

// One received packet as handed to OnEvent.
class IZOLData : public IZOLUnknown
{
public:
    virtual int32_t PTG() noexcept = 0;
    virtual int32_t PTC() noexcept = 0;
    virtual std::string Body() noexcept = 0;
    // The same bytes without a copy, valid as long as this object lives (keep a
    // reference to keep them).
    virtual std::string_view BodyView() noexcept = 0;
};

class IMessengerSocket : public IZOLUnknown
{
public:
    virtual std::string LocalAddress() noexcept = 0; // empty when not connected
    virtual int32_t LocalPort() noexcept = 0;
    virtual std::string RemoteAddress() noexcept = 0;
    virtual int32_t RemotePort() noexcept = 0;
    virtual bool UseSSL() noexcept = 0;
    virtual ZOLResult SetUseSSL(bool useSSL) noexcept = 0;
    virtual ZOLResult Open() noexcept = 0;
    virtual ZOLResult Close() noexcept = 0;
    virtual std::string Address() noexcept = 0;
    virtual ZOLResult SetAddress(const std::string& address) noexcept = 0;
    virtual int32_t Port() noexcept = 0;
    virtual ZOLResult SetPort(int32_t port) noexcept = 0;
};

// Requests go out at once on a signed-in link and wait in the offline buffer while
// the session reconnects; one that can do neither fails with ZOL_E_REQUEST_DROPPED.
class IMessengerCommand : public IZOLUnknown
{
public:
    // Sends the JSON object text as the request's "params".
    virtual ZOLResult SendCommand(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept = 0;
    virtual ZOLResult SignUp(const std::string& body) noexcept = 0;
    // Sends the body text as it is.
    virtual ZOLResult SendCommandJson(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept = 0;
};

class IMessengerUserItem : public IZOLUnknown
{
public:
    virtual std::string Values(const std::string& name) noexcept = 0;
    virtual ZOLResult SetValues(const std::string& name, const std::string& value) noexcept = 0;
};

class IMessengerUserList : public IZOLUnknown
{
public:
    virtual int32_t Count() noexcept = 0;
    virtual ZOLPtr<IMessengerUserItem> User(const std::string& userID) noexcept = 0;
    virtual ZOLPtr<IMessengerUserItem> UserItem(int32_t index) noexcept = 0;
    virtual ZOLPtr<IMessengerUserItem> UserBid(const std::string& bid) noexcept = 0;
};

class IMessengerGroupItem : public IZOLUnknown
{
public:
    virtual std::string Values(const std::string& name) noexcept = 0;
    virtual ZOLResult SetValues(const std::string& name, const std::string& value) noexcept = 0;
    virtual int32_t UserCount() noexcept = 0;
    // The member bid at that place of the sorted member list; empty when out of range.
    virtual std::string UserItem(int32_t index) noexcept = 0;
};

class IMessengerGroup : public IZOLUnknown
{
public:
    virtual int32_t GroupCount() noexcept = 0;
    virtual ZOLPtr<IMessengerGroupItem> Group(const std::string& groupID) noexcept = 0;
    virtual ZOLPtr<IMessengerGroupItem> GroupItem(int32_t index) noexcept = 0;
};

// The host's event sink. Every registered sink gets every event, in order of
// registration; an exception thrown by one sink never keeps the event from the
// next. A sink must be unadvised before it is destroyed.
class IMessengerEvents
{
public:
    virtual void OnTest() {}
    virtual void OnStartLogin() {}
    virtual void OnLogin(int32_t LResult) {}
    virtual void OnLogout(int32_t LResult) {}
    virtual void OnEvent(IZOLData* data) {}
    virtual void OnConnect() {}
    virtual void OnError(int32_t reason, const std::string& msg) {}
    virtual void OnDisconnect() {}
    virtual void OnPing() {}
    virtual void OnLoginError(int32_t LResult) {}

protected:
    virtual ~IMessengerEvents() = default;
};

class IMessenger : public IZOLUnknown
{
public:
    virtual ZOLResult Test() noexcept = 0;
    // The current socket; it is replaced at every retry and hand-over.
    virtual ZOLPtr<IMessengerSocket> Socket() noexcept = 0;
    virtual ZOLResult Login() noexcept = 0;
    virtual ZOLResult Logout() noexcept = 0;
    virtual std::string Info() noexcept = 0;
    virtual std::string Properties(const std::string& name) noexcept = 0;
    virtual ZOLResult SetProperties(const std::string& name, const std::string& value) noexcept = 0;
    virtual std::string ServerConfig(const std::string& name) noexcept = 0;
    virtual ZOLResult SetServerConfig(const std::string& name, const std::string& value) noexcept = 0;
    virtual std::string ServerAddress() noexcept = 0;
    // "host:port[:ssl];host:port[:ssl];..."
    virtual ZOLResult SetServerAddress(const std::string& serverAddress) noexcept = 0;
    virtual MessengerMyInfo MyInfo() noexcept = 0;
    virtual ZOLPtr<IMessengerCommand> Command() noexcept = 0;
    virtual ZOLPtr<IMessengerUserList> UserList() noexcept = 0;
    virtual ZOLResult Close() noexcept = 0;
    virtual ZOLResult SignUp() noexcept = 0;
    virtual ZOLResult WritePacket(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept = 0;
    virtual std::string UserID() noexcept = 0;
    virtual ZOLResult SetUserID(const std::string& userID) noexcept = 0;
    virtual ZOLPtr<IMessengerGroup> Group() noexcept = 0;
    virtual ZOLResult Advise(IMessengerEvents* sink) noexcept = 0;
    virtual ZOLResult Unadvise(IMessengerEvents* sink) noexcept = 0;
};

extern "C" {
// A new messenger holding one reference for the caller (ZOLPtr<IMessenger>::Adopt).
ZOL_EXPORT IMessenger* ZOLCreateMessenger();
using ZOLCreateMessengerFunc = IMessenger* (*)();

// Per-user registration: with cmdLine "user", records this library's path in the
// user's registry file (install true) or removes it (install false).
ZOL_EXPORT ZOLResult DllInstall(bool install, const char* cmdLine);
}
