#include "untMessengerClient.h"

#include "VqUtils.h"
#include "untIniFile.h"
#include "untVqLogger.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

void check(ZOLResult result, const char* member)
{
    if (!ZOLSucceeded(result))
        throw EZOLCoreError(std::string("ZOLCore ") + member + " failed");
}

template <typename T> ZOLPtr<T> required(ZOLPtr<T> object, const char* member)
{
    if (!object)
        throw EZOLCoreError(std::string("ZOLCore ") + member + " failed");
    return object;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

QString RegisteredCoreLibraryPath()
{
    const TIniFile registry(UserRegistryFileName());
    const QString registered = registry.ReadString(QStringLiteral("ZOLCore.Messenger"), QStringLiteral("Library"), QString());
    if (!registered.isEmpty() && QFileInfo::exists(registered))
        return registered;
    return GetExeFolder() + QStringLiteral("libZOLCore.so");
}

// Forwards the core's events to the callbacks that are set.
class TMessenger::TSink : public IMessengerEvents
{
public:
    explicit TSink(TMessenger& owner) : FOwner(owner) {}
    ~TSink() override = default;

    void OnTest() override { call(FOwner.OnTest); }
    void OnStartLogin() override { call(FOwner.OnStartLogin); }
    void OnLogin(int32_t result) override { call(FOwner.OnLogin, result); }
    void OnLogout(int32_t result) override { call(FOwner.OnLogout, result); }
    void OnEvent(IZOLData* data) override { call(FOwner.OnEvent, data); }
    void OnConnect() override { call(FOwner.OnConnect); }
    void OnError(int32_t reason, const std::string& message) override { call(FOwner.OnError, reason, text(message)); }
    void OnDisconnect() override { call(FOwner.OnDisconnect); }
    void OnPing() override { call(FOwner.OnPing); }
    void OnLoginError(int32_t result) override { call(FOwner.OnLoginError, result); }

private:
    template <typename Callback, typename... Args> static void call(const Callback& callback, Args&&... args)
    {
        if (callback)
            callback(std::forward<Args>(args)...);
    }

    TMessenger& FOwner;
};

TMessenger::TMessenger(QString libraryPath) : FLibraryPath(std::move(libraryPath)), FSink(std::make_unique<TSink>(*this))
{
}

TMessenger::~TMessenger()
{
    Disconnect();
    // The library stays loaded: objects it made may still be referenced by Qt's queues.
}

IMessenger& TMessenger::DefaultInterface()
{
    if (FIntf)
        return *FIntf;
    if (!FLibrary)
        FLibrary = dlopen(FLibraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    const auto create =
        FLibrary ? reinterpret_cast<ZOLCreateMessengerFunc>(dlsym(FLibrary, "ZOLCreateMessenger")) : nullptr;
    if (!create) {
        Logger().e(QStringLiteral("ZOLCore could not be loaded from %1").arg(FLibraryPath));
        throw EZOLCoreError("the messenger component is not connected to its server");
    }
    ConnectTo(ZOLPtr<IMessenger>::Adopt(create()));
    if (!FIntf)
        throw EZOLCoreError("the messenger component is not connected to its server");
    return *FIntf;
}

void TMessenger::ConnectTo(ZOLPtr<IMessenger> messenger)
{
    Disconnect();
    FIntf = std::move(messenger);
    if (FIntf)
        FIntf->Advise(FSink.get());
}

void TMessenger::Disconnect()
{
    if (!FIntf)
        return;
    FIntf->Unadvise(FSink.get());
    FIntf.reset();
}

QString TMessenger::Properties(const QString& name)
{
    return text(DefaultInterface().Properties(utf8(name)));
}

void TMessenger::SetProperties(const QString& name, const QString& value)
{
    check(DefaultInterface().SetProperties(utf8(name), utf8(value)), "SetProperties");
}

QString TMessenger::ServerConfig(const QString& name)
{
    return text(DefaultInterface().ServerConfig(utf8(name)));
}

void TMessenger::SetServerConfig(const QString& name, const QString& value)
{
    check(DefaultInterface().SetServerConfig(utf8(name), utf8(value)), "SetServerConfig");
}

QString TMessenger::ServerAddress()
{
    return text(DefaultInterface().ServerAddress());
}

void TMessenger::SetServerAddress(const QString& address)
{
    check(DefaultInterface().SetServerAddress(utf8(address)), "SetServerAddress");
}

QString TMessenger::UserID()
{
    return text(DefaultInterface().UserID());
}

void TMessenger::SetUserID(const QString& userId)
{
    check(DefaultInterface().SetUserID(utf8(userId)), "SetUserID");
}

QString TMessenger::Info()
{
    return text(DefaultInterface().Info());
}

MessengerMyInfo TMessenger::MyInfo()
{
    return DefaultInterface().MyInfo();
}

ZOLPtr<IMessengerSocket> TMessenger::Socket()
{
    return required(DefaultInterface().Socket(), "Socket");
}

ZOLPtr<IMessengerCommand> TMessenger::Command()
{
    return required(DefaultInterface().Command(), "Command");
}

ZOLPtr<IMessengerUserList> TMessenger::UserList()
{
    return required(DefaultInterface().UserList(), "UserList");
}

ZOLPtr<IMessengerGroup> TMessenger::Group()
{
    return required(DefaultInterface().Group(), "Group");
}

void TMessenger::Test()
{
    check(DefaultInterface().Test(), "Test");
}

void TMessenger::Login()
{
    check(DefaultInterface().Login(), "Login");
}

void TMessenger::Logout()
{
    check(DefaultInterface().Logout(), "Logout");
}

void TMessenger::Close()
{
    check(DefaultInterface().Close(), "Close");
}

void TMessenger::SignUp()
{
    check(DefaultInterface().SignUp(), "SignUp");
}

void TMessenger::WritePacket(int32_t cPTG, int32_t cPTC, const QString& body)
{
    check(DefaultInterface().WritePacket(cPTG, cPTC, utf8(body)), "WritePacket");
}

void TMessenger::SendCommand(int32_t cPTG, int32_t cPTC, const QByteArray& paramsJson)
{
    check(Command()->SendCommand(cPTG, cPTC, paramsJson.toStdString()), "SendCommand");
}
