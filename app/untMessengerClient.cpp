/*
 * Wraps the messenger core's C++ interface for Qt code: strings are converted to and from UTF-8,
 * failure results become exceptions, and core events become callbacks. Nearly every member goes
 * through DefaultInterface(), which loads the library and creates the core object when none is
 * connected. ConnectTo() registers the sink with that object and Disconnect() takes it off again,
 * so the sink must outlive the connection. Events run straight through the sink into the owner's
 * callbacks, on whatever thread the core calls from.
 */
#include "untMessengerClient.h"

#include "VqUtils.h"
#include "untIniFile.h"
#include "untVqLogger.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

// Turns a failure result into an exception that names the member but does not carry the result
// code.
void check(ZOLResult result, const char* member)
{
    if (!ZOLSucceeded(result))
        throw EZOLCoreError(std::string("ZOLCore ") + member + " failed");
}

// A request the core could neither send nor keep is its own answer, logged by the
// core: the caller goes on, the request is lost as on a broken link.
bool sent(ZOLResult result, const char* member)
{
    // Tested before check(), which would otherwise have to judge this result and could raise it as
    // an error.
    if (result == ZOL_E_REQUEST_DROPPED)
        return false;
    check(result, member);
    return true;
}

// For members that return an object instead of a result: null is the failure, so callers can use
// the pointer without testing it.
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
    const QString registered =
        registry.ReadString(QStringLiteral("ZOLCore.Messenger"), QStringLiteral("Library"), QString());
    // A registered path whose file is gone is ignored, so a stale entry falls back to the library
    // beside the program.
    if (!registered.isEmpty() && QFileInfo::exists(registered))
        return registered;
    return GetExeFolder() + QStringLiteral("libZOLCore.so");
}

// Forwards the core's events to the callbacks that are set.
class TMessengerClient::TSink : public IMessengerEvents
{
public:
    // Keeps only a reference to the owner, whose callbacks are looked up at each event; they can
    // be set or replaced after connecting.
    explicit TSink(TMessengerClient& owner) : FOwner(owner) {}
    ~TSink() override = default;

    void OnTest() override { call(FOwner.OnTest); }
    void OnStartLogin() override { call(FOwner.OnStartLogin); }
    void OnLogin(int32_t result) override { call(FOwner.OnLogin, result); }
    void OnLogout(int32_t result) override { call(FOwner.OnLogout, result); }
    // The pointer is passed on as it came, and no reference is taken here.
    void OnEvent(IZOLData* data) override { call(FOwner.OnEvent, data); }
    void OnConnect() override { call(FOwner.OnConnect); }
    void OnError(int32_t reason, const std::string& message) override
    {
        call(FOwner.OnError, reason, text(message));
    }
    void OnDisconnect() override { call(FOwner.OnDisconnect); }
    void OnPing() override { call(FOwner.OnPing); }
    void OnLoginError(int32_t result) override { call(FOwner.OnLoginError, result); }

private:
    template <typename Callback, typename... Args> static void call(const Callback& callback, Args&&... args)
    {
        // An empty std::function throws when called, so events without a callback are dropped
        // here.
        if (callback)
            callback(std::forward<Args>(args)...);
    }

    TMessengerClient& FOwner;
};

// Nothing is loaded yet; a wrong library path shows only at the first call that needs the core.
TMessengerClient::TMessengerClient(QString libraryPath)
    : FLibraryPath(std::move(libraryPath)), FSink(std::make_unique<TSink>(*this))
{
}

TMessengerClient::~TMessengerClient()
{
    // Needed before the members go: they are destroyed in reverse order, so FSink would be freed
    // while FIntf was still alive and holding its address.
    Disconnect();
    // The library stays loaded: objects it made may still be referenced by Qt's queues.
}

// Even a plain getter can end up here, load the library and throw. After Disconnect() the next
// member call creates a new core object; Connected() asks without creating one.
IMessenger& TMessengerClient::DefaultInterface()
{
    if (FIntf)
        return *FIntf;
    // A failed load leaves FLibrary null, so the next call tries again; a loaded library is kept
    // and reused for later core objects.
    if (!FLibrary)
        FLibrary = dlopen(FLibraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    const auto create =
        FLibrary ? reinterpret_cast<ZOLCreateMessengerFunc>(dlsym(FLibrary, "ZOLCreateMessenger")) : nullptr;
    if (!create) {
        Logger().e(QStringLiteral("ZOLCore could not be loaded from %1").arg(FLibraryPath));
        throw EZOLCoreError("the messenger component is not connected to its server");
    }
    ConnectTo(ZOLPtr<IMessenger>::Adopt(create()));
    // ConnectTo() leaves FIntf empty when there is no object to connect, so it is tested again
    // before it is dereferenced.
    if (!FIntf)
        throw EZOLCoreError("the messenger component is not connected to its server");
    return *FIntf;
}

void TMessengerClient::ConnectTo(ZOLPtr<IMessenger> messenger)
{
    // The old object is released first: once FIntf is overwritten, Unadvise could no longer reach
    // it. Passing null therefore just disconnects.
    Disconnect();
    FIntf = std::move(messenger);
    if (FIntf)
        FIntf->Advise(FSink.get());
}

void TMessengerClient::Disconnect()
{
    if (!FIntf)
        return;
    // The sink is taken off while the object is still held. A second call finds FIntf empty and
    // does nothing.
    FIntf->Unadvise(FSink.get());
    FIntf.reset();
}

QString TMessengerClient::Properties(const QString& name)
{
    // The core's getters return the value itself with no result code, so there is nothing to
    // check.
    return text(DefaultInterface().Properties(utf8(name)));
}

void TMessengerClient::SetProperties(const QString& name, const QString& value)
{
    check(DefaultInterface().SetProperties(utf8(name), utf8(value)), "SetProperties");
}

QString TMessengerClient::ServerConfig(const QString& name)
{
    return text(DefaultInterface().ServerConfig(utf8(name)));
}

void TMessengerClient::SetServerConfig(const QString& name, const QString& value)
{
    check(DefaultInterface().SetServerConfig(utf8(name), utf8(value)), "SetServerConfig");
}

QString TMessengerClient::ServerAddress()
{
    return text(DefaultInterface().ServerAddress());
}

void TMessengerClient::SetServerAddress(const QString& address)
{
    check(DefaultInterface().SetServerAddress(utf8(address)), "SetServerAddress");
}

QString TMessengerClient::UserID()
{
    return text(DefaultInterface().UserID());
}

void TMessengerClient::SetUserID(const QString& userId)
{
    check(DefaultInterface().SetUserID(utf8(userId)), "SetUserID");
}

QString TMessengerClient::Info()
{
    return text(DefaultInterface().Info());
}

MessengerMyInfo TMessengerClient::MyInfo()
{
    return DefaultInterface().MyInfo();
}

ZOLPtr<IMessengerSocket> TMessengerClient::Socket()
{
    return required(DefaultInterface().Socket(), "Socket");
}

ZOLPtr<IMessengerCommand> TMessengerClient::Command()
{
    return required(DefaultInterface().Command(), "Command");
}

ZOLPtr<IMessengerUserList> TMessengerClient::UserList()
{
    return required(DefaultInterface().UserList(), "UserList");
}

ZOLPtr<IMessengerGroup> TMessengerClient::Group()
{
    return required(DefaultInterface().Group(), "Group");
}

void TMessengerClient::Test()
{
    check(DefaultInterface().Test(), "Test");
}

void TMessengerClient::Login()
{
    check(DefaultInterface().Login(), "Login");
}

void TMessengerClient::Logout()
{
    check(DefaultInterface().Logout(), "Logout");
}

void TMessengerClient::Close()
{
    check(DefaultInterface().Close(), "Close");
}

void TMessengerClient::SignUp()
{
    check(DefaultInterface().SignUp(), "SignUp");
}

bool TMessengerClient::WritePacket(int32_t cPTG, int32_t cPTC, const QString& body)
{
    // Goes to the core object directly, whereas the two command senders below go through its
    // command object.
    return sent(DefaultInterface().WritePacket(cPTG, cPTC, utf8(body)), "WritePacket");
}

bool TMessengerClient::SendCommand(int32_t cPTG, int32_t cPTC, const QByteArray& paramsJson)
{
    // Command() throws when the core has no command object; the temporary pointer it returns lives
    // until the whole statement is done.
    return sent(Command()->SendCommand(cPTG, cPTC, paramsJson.toStdString()), "SendCommand");
}

bool TMessengerClient::SendCommandJson(int32_t cPTG, int32_t cPTC, const QByteArray& body)
{
    return sent(Command()->SendCommandJson(cPTG, cPTC, body.toStdString()), "SendCommandJson");
}
