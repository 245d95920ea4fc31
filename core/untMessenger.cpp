/*
 * Runs a messenger client's session: it connects, signs in or registers, keeps the link alive,
 * reconnects after a loss and reports to the host through event sinks. Socket bytes pass to
 * FProtocol, which hands packets to HandlePacket; that offers them to the handlers in
 * FPacketHandlerList, this object first, and then to the sinks as OnEvent. Credentials go out when
 * the server's hello packet arrives, not on connect. FisLogin says the user is signed in and
 * survives a lost link, while FLoginStatus says whether the current link has had its login answer.
 * The ping timer finds dead links and the login-check timer drives retries.
 */
#include "untMessenger.h"

#include "untMessengerGroup.h"
#include "untMessengerUserList.h"
#include "untVqLogger.h"
#include "untZOLData.h"

namespace {

std::string toStd(const QString& text)
{
    return text.toStdString();
}
QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Bodies that never reach a log line: passwords and tokens (login, sign-up) and
// what users write to each other (chats, rooms, notes).
bool bodyIsPrivate(const TZOLPacket& packet)
{
    const qint32 ptg = packet.PTG();
    const qint32 ptc = packet.PTC();
    return ptg == PTG_IMS_CHAT || ptg == PTG_IMS_CHATROOM || ptg == PTG_IMS_JJOGJI ||
           ptc == PTC_IMS_LOGIN_LOGIN || ptc == PTC_IMS_USER_REGISTER || ptc == PTC_IMS_USER_NAVO_REGISTER;
}

// Private bodies are traced by size alone, with PTG and PTC as eight zero-padded hex digits, so a
// value of 1 prints as 0x00000001.
QString traceText(const TZOLPacket& packet)
{
    if (!bodyIsPrivate(packet))
        return packet.ToString();
    return QStringLiteral("PTG:0x%1, PTC:0x%2, %3 bytes (body not logged)")
        .arg(packet.PTG(), 8, 16, QLatin1Char('0'))
        .arg(packet.PTC(), 8, 16, QLatin1Char('0'))
        .arg(packet.BodyUtf8().size());
}

// "true" in either case or a non-zero number gives true. "1" is true, while "0", an empty text and
// "yes" are false because the number falls back to 0.
bool readBoolean(const QString& text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return StrToIntDef(text, 0) != 0;
}

} // namespace

TMessenger::TMessenger() : FRandom(std::random_device{}())
{
    Logger().SetLogLevel(LogErrorsOnly);
    Logger().i(QStringLiteral("------------------------------------------------------"));
    Logger().i(QStringLiteral("Start InitValue"));
    // List order is call order in HandlePacket. This object comes first, so login state is already
    // updated when the command, user list and group objects see the same packet.
    FPacketHandlerList.push_back(this);
    // Started before the first elapsed() below; the silence test in OnPingTimer subtracts two
    // readings of this clock.
    FClock.start();
    FSocket = MakeZOL<TMessengerSocket>();
    BindSocket(*FSocket);
    FRecvPacketTime = FClock.elapsed();
    // Single shot: OnPingTimer starts the next interval itself once its work is done.
    FPingTimer.setSingleShot(true);
    // A coarse tick may come early, and one early tick delays finding a dead link by an interval.
    FPingTimer.setTimerType(Qt::PreciseTimer);
    FLoginCheckTimer.setSingleShot(true);
    connect(&FPingTimer, &QTimer::timeout, this, &TMessenger::OnPingTimer);
    connect(&FLoginCheckTimer, &QTimer::timeout, this, &TMessenger::OnLoginCheckTimer);
    FProtocol.SetOnPacket([this](TZOLPacket& packet) { HandlePacket(packet); });
    FProtocol.SetOnError([this](const QString& reason) { HandleProtocolError(reason); });
    FCommand = MakeZOL<TMessengerCommand>(*this);
    // Built before the user list, whose constructor takes a reference to it.
    FGroup = MakeZOL<TMessengerGroup>();
    FUserList = MakeZOL<TMessengerUserList>(*FGroup);
    FPacketHandlerList.push_back(FCommand.get());
    FPacketHandlerList.push_back(FUserList.get());
    FPacketHandlerList.push_back(FGroup.get());
    Logger().i(QStringLiteral("Finish InitValue"));
}

TMessenger::~TMessenger()
{
    if (!FClosed)
        Close();
}

// ---- events ----

template <typename Call> void TMessenger::Fire(const Call& call)
{
    // Iterates over a copy because a sink may call Advise or Unadvise from inside its callback,
    // which would invalidate iterators of FSinkList. A sink added during the round hears its first
    // event in the next one.
    const std::vector<IMessengerEvents*> sinks = FSinkList;
    for (IMessengerEvents* sink : sinks) {
        // A sink unadvised by an earlier one is not called any more.
        if (std::find(FSinkList.begin(), FSinkList.end(), sink) == FSinkList.end())
            continue;
        // An exception from one sink is logged here so that the sinks after it still get the
        // event.
        try {
            call(*sink);
        } catch (...) {
            Logger().e(QStringLiteral("event sink raised an error"));
        }
    }
}

// Keeps a bare pointer without owning it, so a sink must be unadvised before it is destroyed. Null
// is rejected, and advising the same sink twice leaves one entry, so it isn't called twice per
// event.
ZOLResult TMessenger::Advise(IMessengerEvents* sink) noexcept
{
    if (!sink)
        return ZOL_E_INVALIDARG;
    if (std::find(FSinkList.begin(), FSinkList.end(), sink) == FSinkList.end())
        FSinkList.push_back(sink);
    return ZOL_S_OK;
}

// Removing a sink that was not advised is harmless and also returns ZOL_S_OK. During a Fire round
// it takes effect at once, for the sinks not yet reached.
ZOLResult TMessenger::Unadvise(IMessengerEvents* sink) noexcept
{
    std::erase(FSinkList, sink);
    return ZOL_S_OK;
}

ZOLResult TMessenger::Test() noexcept
{
    Fire([](IMessengerEvents& sink) { sink.OnTest(); });
    return ZOL_S_OK;
}

// ---- properties ----

std::string TMessenger::Properties(const std::string& name) noexcept
{
    return toStd(FProperties.Values(fromStd(name)));
}

// Stored values are looked up at the point of use: a new LOGIN_RETRY_LIMIT counts from the next
// retry tick, a new TLS_CA_FILE from the next connection. LOG_LEVEL alone is applied right here.
ZOLResult TMessenger::SetProperties(const std::string& name, const std::string& value) noexcept
{
    const QString key = fromStd(name);
    FProperties.SetValues(key, fromStd(value));
    // The core writes its own log, which the host's level does not reach.
    if (key.compare(QLatin1String("LOG_LEVEL"), Qt::CaseInsensitive) == 0)
        Logger().SetLogLevel(LogLevelFromText(fromStd(value), LogErrorsOnly));
    return ZOL_S_OK;
}

std::string TMessenger::ServerConfig(const std::string& name) noexcept
{
    return toStd(FServerConfig.Values(fromStd(name)));
}

// Values set here last until a login answer brings a config array; ReadServerConfig then clears
// the whole list before filling it.
ZOLResult TMessenger::SetServerConfig(const std::string& name, const std::string& value) noexcept
{
    FServerConfig.SetValues(fromStd(name), fromStd(value));
    return ZOL_S_OK;
}

std::string TMessenger::ServerAddress() noexcept
{
    return toStd(FServerList.ServerAddress());
}

ZOLResult TMessenger::SetServerAddress(const std::string& serverAddress) noexcept
{
    FServerList.SetServerAddress(fromStd(serverAddress));
    return ZOL_S_OK;
}

int TMessenger::PropertyInt(const char* name, int defaultValue) const
{
    return StrToIntDef(Property(name), defaultValue);
}

int TMessenger::OfflineBufferMaxFrames() const
{
    return PropertyInt("OFFLINE_BUFFER_MAX_FRAMES", 1000);
}

// 8 * 1024 * 1024 is 8388608 bytes, used when the property holds no valid number.
qint64 TMessenger::OfflineBufferMaxBytes() const
{
    return StrToInt64Def(Property("OFFLINE_BUFFER_MAX_BYTES"), 8 * 1024 * 1024);
}

// The pointer stands for the current socket object only. ReplaceSocket puts a new one in place on
// a retry, so a pointer fetched earlier then refers to the old, detached socket; after Close the
// result is empty.
ZOLPtr<IMessengerSocket> TMessenger::Socket() noexcept
{
    return ZOLPtr<IMessengerSocket>(FSocket.get());
}
ZOLPtr<IMessengerCommand> TMessenger::Command() noexcept
{
    return ZOLPtr<IMessengerCommand>(FCommand.get());
}
ZOLPtr<IMessengerUserList> TMessenger::UserList() noexcept
{
    return ZOLPtr<IMessengerUserList>(FUserList.get());
}
ZOLPtr<IMessengerGroup> TMessenger::Group() noexcept
{
    return ZOLPtr<IMessengerGroup>(FGroup.get());
}

// Host packets go through the command object, which also holds the send buffer that SendBuffer
// flushes after login; SendStraight goes around it.
ZOLResult TMessenger::WritePacket(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept
{
    return FCommand ? FCommand->SendCommand(cPTG, cPTC, body) : ZOL_E_FAIL;
}

// ---- connecting ----

std::optional<TServerItem> TMessenger::ChooseEntry()
{
    const bool random = Property("LOGIN_GETADDRESS_TYPE").toUpper() == QLatin1String("RANDOM");
    // Logins carry the password: entries without TLS are passed over unless allowed.
    std::optional<TServerItem> entry = FServerList.Next(random, PlainConnectionAllowed());
    if (!entry && FServerList.Count() > 0)
        Logger().e(QStringLiteral("refusing every server entry: none has TLS"));
    return entry;
}

// The callbacks capture this, so a socket must have DetachCallbacks called before it is let go, as
// ReplaceSocket and Close do.
void TMessenger::BindSocket(TMessengerSocket& socket)
{
    socket.SetOnConnect([this](TMessengerSocket& sender, quint16) { HandleConnect(sender); });
    socket.SetOnDisconnect([this](TMessengerSocket&, quint16 code) { HandleDisconnect(code); });
    socket.SetOnError([this](TMessengerSocket& sender, quint16 code) { HandleError(sender, code); });
    socket.SetOnRead([this](TMessengerSocket& sender, quint16) { HandleRead(sender); });
}

// The old object may be inside its own read event; it keeps itself alive until that returns.
void TMessenger::ReplaceSocket()
{
    if (FSocket) {
        // Detached before closing: otherwise the close could come back through HandleDisconnect
        // and, for a signed-in user, fire OnDisconnect and arm another retry.
        FSocket->DetachCallbacks();
        FSocket->CloseConnection();
    }
    FSocket = MakeZOL<TMessengerSocket>();
    BindSocket(*FSocket);
    // Silence is measured afresh for the new link, not from the last packet of the old one.
    FRecvPacketTime = FClock.elapsed();
    // A new link carries requests only after its own login answer.
    if (FLoginStatus == lsLogin)
        FLoginStatus = lsLogining;
}

// Every connection starts on a fresh inner socket with the current CA setting.
bool TMessenger::ConnectTo(const TServerItem& entry)
{
    // True means only that the attempt has started; success or failure arrives later through the
    // socket callbacks. The CA file, TLS flag, address and port have to be set before
    // OpenConnection uses them.
    FSocket->CloseConnection();
    FSocket->SetCaFile(Property("TLS_CA_FILE"));
    FSocket->CreateSocket();
    FSocket->SetUseSSL(entry.UseSSL);
    FSocket->SetAddress(toStd(entry.Address));
    FSocket->SetPort(entry.Port);
    // Drops a partial frame left from the previous connection, so the new stream is parsed from
    // its first byte. When HandleAddressAnswer reconnects, this runs inside FProtocol's own packet
    // callback, so Clear has to tolerate being called from there.
    FProtocol.Clear();
    if (FSocket->OpenConnection())
        return true;
    Logger().e(QStringLiteral("could not start connecting to %1:%2").arg(entry.Address).arg(entry.Port));
    return false;
}

// Writes to the socket without passing through the command object and its buffer. Hello answers
// need this because they are sent before the login answer, and a ping is of use only on the link
// it tests.
void TMessenger::SendStraight(int32_t ptg, int32_t ptc, const QByteArray& body)
{
    FSocket->SendPacket(TZOLProtocol::MakePacket(ptg, ptc, QByteArrayView(body)));
}

// Restarts the one shared deadline, in milliseconds. A disconnect and an error for the same
// failure therefore lead to one retry, counted from the later of the two.
void TMessenger::ArmLoginCheck(int interval)
{
    FLoginCheckTimer.stop();
    FLoginCheckTimer.setInterval(interval);
    FLoginCheckTimer.start();
}

// With the random option on, the delay is spread between FRetryDelay and the limit, whichever is
// smaller coming first. For a delay of 3000 and a limit of 10000 the result lies in 3000 to 9999,
// since both ends of the distribution are inclusive and high is lowered by one.
int TMessenger::RetryDelay()
{
    if (Property("LOGIN_RETRY_USE_RANDOM") != QLatin1String("1"))
        return FRetryDelay;
    const int limit = PropertyInt("LOGIN_RETRY_RANDOM_TIME_LIMIT", 10000);
    const int low = qMin(FRetryDelay, limit);
    const int high = qMax(FRetryDelay, limit);
    // Equal bounds would give the distribution a maximum below its minimum, which it does not
    // allow.
    if (low == high)
        return low;
    return std::uniform_int_distribution<int>(low, high - 1)(FRandom);
}

// ---- host operations ----

ZOLResult TMessenger::Login() noexcept
{
    return ZOLGuard(!FClosed, "Login", [this] {
        Logger().t(QStringLiteral("<-- Login"));
        // Ends an earlier session first: its queued requests are dropped, and a host that was
        // signed in hears OnLogout before OnStartLogin.
        DoLogout();
        FConnectMode = cmLogin;
        const std::optional<TServerItem> entry = ChooseEntry();
        if (!entry) {
            // Only entries refused for want of TLS get here with a non-empty list.
            if (FServerList.Count() > 0)
                Fire([](IMessengerEvents& sink) { sink.OnLoginError(LoginError); });
            return ZOL_S_OK;
        }
        FPingTimer.stop();
        FPingCount = 0;
        FRetryCount = 0;
        // Armed before connecting, so an attempt that fails to start or hangs is picked up by the
        // next tick. That is why the result of ConnectTo is not needed here.
        ArmLoginCheck(LoginCheckTime());
        ConnectTo(*entry);
        FLoginStatus = lsLogining;
        Fire([](IMessengerEvents& sink) { sink.OnStartLogin(); });
        Logger().t(QStringLiteral("--> Login"));
        return ZOL_S_OK;
    });
}

// Takes the same path as Login, but FConnectMode makes HandleHello send the REGISTER_ fields. No
// login check is armed at the start, so a failed start is returned to the caller; a later socket
// error still arms a retry, because the status is lsLogining.
ZOLResult TMessenger::SignUp() noexcept
{
    return ZOLGuard(!FClosed, "SignUp", [this] {
        DoLogout();
        FConnectMode = cmRegister;
        const std::optional<TServerItem> entry = ChooseEntry();
        if (!entry)
            return ZOL_S_OK;
        if (!ConnectTo(*entry))
            return ZOL_E_FAIL;
        FLoginStatus = lsLogining;
        return ZOL_S_OK;
    });
}

ZOLResult TMessenger::Logout() noexcept
{
    return ZOLGuard(!FClosed, "Logout", [this] {
        DoLogout();
        return ZOL_S_OK;
    });
}

// Empties the send buffer as well, so requests of the old session can't go out under the next
// login. EndSession alone, as used for a kick-off, leaves the buffer as it is.
void TMessenger::DoLogout()
{
    Logger().t(QStringLiteral("Logout"));
    FCommand->ClearSendBuffer();
    EndSession(LogoutSuccess);
}

// Signed out, by our own logout or by the server's kick-off: timers stop, the
// link closes, and a signed-in host hears why.
void TMessenger::EndSession(LogoutResult result)
{
    FUserInfo.Clear();
    // The old flag is kept for the event below, and the state is cleared before the link closes.
    // HandleDisconnect then finds FisLogin false and returns early; with the flag still set it
    // would report a lost link and arm a reconnect.
    const bool wasLogin = FisLogin;
    FisLogin = false;
    FLoginStatus = lsLogout;
    FPingTimer.stop();
    FLoginCheckTimer.stop();
    if (FisConnected)
        FSocket->CloseConnection();
    // Fired last, so a sink sees the session already ended, with timers stopped.
    if (wasLogin)
        Fire([result](IMessengerEvents& sink) { sink.OnLogout(result); });
}

// Final shutdown, and harmless to repeat. Unlike Logout it fires no OnLogout: the sink list is
// simply emptied. FClosed is set first because HandlePacket and HandleLoginAnswer check it after
// calls that may have led here.
ZOLResult TMessenger::Close() noexcept
{
    if (FClosed)
        return ZOL_S_OK;
    FClosed = true;
    FisLogin = false;
    FPingTimer.stop();
    FLoginCheckTimer.stop();
    if (FSocket) {
        FSocket->DetachCallbacks();
        FSocket->CloseConnection();
        FSocket.reset();
    }
    // The command object was built with a reference to this messenger, so the tie is cut here.
    FCommand->Detach();
    FPacketHandlerList.clear();
    FSinkList.clear();
    return ZOL_S_OK;
}

// ---- socket events ----

void TMessenger::HandleConnect(TMessengerSocket& socket)
{
    // Nothing is sent yet. The login or sign-up request waits for the server's hello packet,
    // handled in HandleHello.
    Logger().i(QStringLiteral("Client Connect, %1:%2").arg(socket.AddressText()).arg(socket.Port()));
    FisConnected = true;
}

void TMessenger::HandleDisconnect(int errorCode)
{
    Logger().i(QStringLiteral("Client Disconnect, %1:%2, ErrorCode:%3")
                   .arg(FSocket->AddressText())
                   .arg(FSocket->Port())
                   .arg(errorCode));
    // FisLogin stays true below, which is what marks this as a lost link of a live session.
    // Without a signed-in user, nothing more happens here; a login in progress relies on the check
    // armed by Login.
    FisConnected = false;
    if (!FisLogin)
        return;
    Logger().i(QStringLiteral("Client Disconnect_FisLogin, %1:%2, ErrorCode:%3")
                   .arg(FSocket->AddressText())
                   .arg(FSocket->Port())
                   .arg(errorCode));
    // Requests wait in the offline buffer from here until the next login answer.
    FLoginStatus = lsLogining;
    Fire([](IMessengerEvents& sink) { sink.OnDisconnect(); });
    ArmLoginCheck(RetryDelay());
}

void TMessenger::HandleError(TMessengerSocket& socket, int errorCode)
{
    const bool tls = socket.TlsFailed();
    const QString text = socket.ErrorText();
    // An unreachable server is routine while retrying; a refused certificate is not.
    Logger().LogWrite(tls ? etError : etInfo, QStringLiteral("Client Error[Code :%1], %2:%3, %4")
                                                  .arg(errorCode)
                                                  .arg(socket.AddressText())
                                                  .arg(socket.Port())
                                                  .arg(text));
    // The host gets one of two codes of this class plus the text; the socket's own number goes to
    // the log only.
    const int32_t code = tls ? ErrorTls : ErrorConnect;
    const std::string message = toStd(text);
    Fire([code, &message](IMessengerEvents& sink) { sink.OnError(code, message); });
    // Tested after the sinks have run: if one of them logged out in OnError, the status is
    // lsLogout and no retry is armed.
    if (FLoginStatus == lsLogining)
        ArmLoginCheck(RetryDelay());
}

// A read may hold part of a packet or several. FProtocol joins the pieces and calls HandlePacket
// through the callback set in the constructor.
void TMessenger::HandleRead(TMessengerSocket& socket)
{
    const QByteArray bytes = socket.ReceiveText();
    if (Logger().Enabled(etTrace))
        Logger().t(QStringLiteral("received %1 bytes").arg(bytes.size()));
    FProtocol.PutData(bytes);
}

void TMessenger::HandleProtocolError(const QString& reason)
{
    // Whatever follows in the stream can't be trusted: drop the link and let the
    // retry logic reconnect as after any lost connection.
    Logger().e(QStringLiteral("dropping the connection: %1").arg(reason));
    FSocket->CloseConnection();
}

void TMessenger::HandlePacket(TZOLPacket& packet)
{
    // A received packet of whatever kind counts as a sign of life, not just an answer to a ping.
    FRecvPacketTime = FClock.elapsed();
    if (Logger().Enabled(etTrace))
        Logger().t(QStringLiteral("OnPacket...\r\n") + traceText(packet));
    // Works on a copy, because a handler can lead to Close, which clears FPacketHandlerList while
    // this loop is running.
    const std::vector<IMessengerProtocolHandler*> handlers = FPacketHandlerList;
    for (IMessengerProtocolHandler* handler : handlers) {
        // A handler that throws a standard exception is logged, and the packet still goes to the
        // remaining handlers and the sinks.
        try {
            handler->ProcessPacket(packet);
        } catch (const std::exception& error) {
            Logger().e(QStringLiteral("ProcessPacket :%1").arg(QString::fromUtf8(error.what())));
        }
        // A sink called by a handler may have closed the messenger; the remaining handlers and
        // OnEvent are then skipped.
        if (FClosed)
            return;
    }
    // Sinks come after the handlers, so in OnEvent the host reads state that already reflects this
    // packet. For a login answer, OnLogin therefore precedes OnEvent.
    const ZOLPtr<TZOLData> data = MakeZOL<TZOLData>(packet);
    Fire([&data](IMessengerEvents& sink) { sink.OnEvent(data.get()); });
}

// ---- timers ----

void TMessenger::OnPingTimer()
{
    FPingTimer.stop();
    try {
        // Between links the login-check timer is in charge.
        if (FLoginStatus == lsLogin) {
            // Dead from 1.9 intervals of silence: frames of one burst (the login answer
            // and what follows it) land just after the timer started, and the tick two
            // intervals on must still find the link dead, not the tick after it.
            if (FClock.elapsed() - FRecvPacketTime < qint64(FPingInterval) * 19 / 10) {
                // With an interval of 10000 ms the limit is 19000. If the last frame lands 50 ms
                // after the timer started, the tick at 10000 sees 9950 ms of silence and pings,
                // and the tick at 20000 sees 19950 and declares the link dead. A limit of two full
                // intervals would have waited until 30000.
                ++FPingCount;
                SendStraight(PTG_IMS_SYSTEM, PTC_IMS_SYSTEM_PING, QByteArray());
                Fire([](IMessengerEvents& sink) { sink.OnPing(); });
            } else {
                Logger().e(QStringLiteral("Ping Check : Disconnected..."));
                // A silent link raises no socket event, so the disconnect path is called by hand;
                // the code passed is only logged. The stale socket itself is closed by
                // ReplaceSocket when the retry runs.
                HandleDisconnect(9999);
            }
        }
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("OnPingTimer :%1").arg(QString::fromUtf8(error.what())));
    }
    // Placed after the try block so that an exception does not end the pinging. While a reconnect
    // is under way the ticks go on but do nothing.
    FPingTimer.setInterval(FPingInterval);
    FPingTimer.start();
}

void TMessenger::OnLoginCheckTimer()
{
    Logger().t(QStringLiteral("OnLoginCheckTimer"));
    FLoginCheckTimer.stop();
    // Counted before the test: with the limit at 60, ticks 1 to 60 each make a retry and tick 61
    // gives up. Login sets the count back to zero.
    ++FRetryCount;
    if (FRetryCount > PropertyInt("LOGIN_RETRY_LIMIT", 60)) {
        GiveUpRetrying();
        Logger().t(QStringLiteral("OnLoginCheckTimer_FireOnLoginError"));
        return;
    }
    LoginRetry();
    Logger().t(QStringLiteral("OnLoginCheckTimer_LoginRetry"));
}

void TMessenger::LoginRetry()
{
    try {
        // Lets the host read the current attempt number through Properties.
        FProperties.SetValues(QStringLiteral("LOGIN_RETRY_COUNT"), QString::number(FRetryCount));
        // A fresh object with the old one detached, so late events of the failed link can't
        // disturb this attempt.
        ReplaceSocket();
        const std::optional<TServerItem> entry = ChooseEntry();
        if (!entry) {
            // The list was emptied or holds only refused entries: no later tick can do better.
            GiveUpRetrying();
            return;
        }
        // Armed before connecting, as in Login: the timer is single shot, and without this a
        // hanging attempt would end the chain of retries.
        ArmLoginCheck(LoginCheckTime());
        ConnectTo(*entry);
        Fire([](IMessengerEvents& sink) { sink.OnStartLogin(); });
        Logger().i(
            QStringLiteral("LoginRetry %1/%2").arg(FRetryCount).arg(PropertyInt("LOGIN_RETRY_LIMIT", 60)));
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("LoginRetry :%1").arg(QString::fromUtf8(error.what())));
        // The exception may have come before the timer was armed above, so it is armed again to
        // keep the retries going.
        ArmLoginCheck(LoginCheckTime());
    }
}

// Reconnecting is over; a session that was signed in hears OnLogout first.
void TMessenger::GiveUpRetrying()
{
    // Read before DoLogout clears it. The host can then tell a lost session that could not be
    // restored (LoginRetryTimeOut) from a login that never succeeded (LoginTimeOut).
    const bool wasLogin = FisLogin;
    DoLogout();
    const int result = wasLogin ? LoginRetryTimeOut : LoginTimeOut;
    Fire([result](IMessengerEvents& sink) { sink.OnLoginError(result); });
}

// ---- the session's packets ----

void TMessenger::ProcessPacket(const TZOLPacket& packet)
{
    try {
        // The logout code is accepted under both the login and the user group, and is tested
        // before the general user branch, which would otherwise take it.
        const qint32 ptg = packet.PTG();
        const qint32 ptc = packet.PTC();
        if (ptg == PTG_IMS_SYSTEM && ptc == PTC_IMS_SYSTEM_INFO)
            HandleHello(packet);
        else if (ptg == PTG_VqS_USER && ptc == PTC_VQS_USER_ADDRESS)
            HandleAddressAnswer(packet);
        else if (ptg == PTG_IMS_LOGIN && ptc == PTC_IMS_LOGIN_LOGIN)
            HandleLoginAnswer(packet);
        else if ((ptg == PTG_IMS_LOGIN || ptg == PTG_IMS_USER) && ptc == PTC_IMS_LOGIN_LOGOUT)
            HandleKickOff();
        else if (ptg == PTG_IMS_USER)
            HandleUserPacket(packet);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("Packet Error : %1").arg(QString::fromUtf8(error.what())));
    }
}

void TMessenger::HandleHello(const TZOLPacket& packet)
{
    // Login can take two hops. A "VqS" server is asked for an address, and HandleAddressAnswer
    // reconnects to the one it names; an "IMS" server gets the credentials at once. Other names
    // are ignored.
    const QString server = packet.GetJsonParamValues("server");
    if (server.compare(QLatin1String("VqS"), Qt::CaseInsensitive) == 0) {
        TZOLPacketBody body;
        body.Params("device", QStringLiteral("pc"));
        SendStraight(PTG_VqS_USER, PTC_VQS_USER_ADDRESS, body.ToUtf8());
        return;
    }
    if (server.compare(QLatin1String("IMS"), Qt::CaseInsensitive) != 0)
        return;
    // Checked again on the live socket, right before credentials would be sent, in addition to the
    // check made when the server was chosen.
    if (!FSocket->UseSSL() && !PlainConnectionAllowed()) {
        Logger().e(QStringLiteral("not sending credentials over a connection without TLS"));
        return;
    }
    TZOLPacketBody body;
    if (FConnectMode == cmLogin) {
        // Pairs of JSON key and property name. The properties are read again for each hello, so
        // the host must keep them set while signed in: a reconnect logs in with the same values.
        static const std::pair<const char*, const char*> fields[] = {{"userId", "LOGIN_USERID"},
                                                                     {"userPassword", "LOGIN_PASSWORD"},
                                                                     {"deviceType", "LOGIN_DEVICE_TYPE"},
                                                                     {"deviceToken", "LOGIN_DEVICE_TOKEN"},
                                                                     {"tel", "LOGIN_TEL"},
                                                                     {"userName", "LOGIN_USERNAME"},
                                                                     {"pometUserType", "LOGIN_USER_TYPE"},
                                                                     {"riskType", "LOGIN_RISK_TYPE"},
                                                                     {"branchName", "LOGIN_BRANCH_NAME"},
                                                                     {"login_ver", "LOGIN_VERSION"},
                                                                     {"agree", "LOGIN_AGREE"},
                                                                     {"atk", "LOGIN_ATK"}};
        for (const auto& [key, property] : fields)
            body.Params(key, Property(property));
        SendStraight(PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN, body.ToUtf8());
    } else {
        static const std::pair<const char*, const char*> fields[] = {
            {"userId", "REGISTER_USERID"},
            {"userName", "REGISTER_USERNAME"},
            {"profile_subject", "REGISTER_PROFILE_SUBJECT"},
            {"password", "REGISTER_PASSWORD"},
            {"tel", "REGISTER_TEL"},
            {"email", "REGISTER_EMAIL"},
            {"agreement", "REGISTER_AGREEMENT"}};
        for (const auto& [key, property] : fields)
            body.Params(key, Property(property));
        SendStraight(PTG_IMS_USER, PTC_IMS_USER_NAVO_REGISTER, body.ToUtf8());
    }
}

void TMessenger::HandleAddressAnswer(const TZOLPacket& packet)
{
    const QString result = packet.Json().GetString("result");
    if (result == QLatin1String("success")) {
        const bool useSSL = readBoolean(packet.GetJsonParamValues("useSSL"));
        if (!useSSL && !PlainConnectionAllowed()) {
            Logger().e(QStringLiteral("address service offered a server without TLS; refused"));
            // During a first login this ends the attempt with an error. A signed-in user keeps the
            // session, and the pending login check goes on to the next retry.
            if (!FisLogin) {
                DoLogout();
                Fire([](IMessengerEvents& sink) { sink.OnLoginError(LoginError); });
            }
            return;
        }
        // The second hop uses a new socket, since this call comes from the old one's read event. A
        // login check already running is not restarted, so its deadline covers both hops. A port
        // that is missing or not a number becomes 8001.
        ReplaceSocket();
        ConnectTo({packet.GetJsonParamValues("address"), StrToIntDef(packet.GetJsonParamValues("port"), 8001),
                   useSSL});
        return;
    }
    // Unknown results stay LoginError. Except for "noserver" during a reconnect, a refusal ends
    // the session, so a signed-in host hears OnLogout and then OnLoginError.
    int loginResult = LoginError;
    if (result == QLatin1String("noserver")) {
        // During a reconnect the retry timer simply goes on.
        if (FisLogin)
            return;
        loginResult = LoginNoServer;
    } else if (result == QLatin1String("overlimit")) {
        loginResult = LoginOverLimit;
    }
    DoLogout();
    Fire([loginResult](IMessengerEvents& sink) { sink.OnLoginError(loginResult); });
}

void TMessenger::HandleLoginAnswer(const TZOLPacket& packet)
{
    const TVqJSONParser& json = packet.Json();
    const QString result = json.GetString("result");
    if (result != QLatin1String("success")) {
        // The server has answered, so the pending retry is cancelled; repeating a wrong password
        // would only bring the same refusal.
        FLoginCheckTimer.stop();
        static const std::pair<const char*, int> codes[] = {{"user not found", LoginUserNotFound},
                                                            {"wrong password", LoginWrongPassword},
                                                            {"blocked user", LoginBlockUser},
                                                            {"unauthorized user", LoginNoAuthz},
                                                            {"no_agree", LoginNoAgree}};
        // Texts are compared exactly, case included; one that is not in the table is reported as
        // LoginError.
        int code = LoginError;
        for (const auto& [text, value] : codes)
            if (result == QLatin1String(text))
                code = value;
        Fire([code](IMessengerEvents& sink) { sink.OnLoginError(code); });
        return;
    }
    // State, user data and server configuration are all in place before OnLogin fires, so a sink
    // can read them from inside that event.
    FisLogin = true;
    FLoginStatus = lsLogin;
    FPingTimer.setInterval(FPingInterval);
    FPingTimer.start();
    FLoginCheckTimer.stop();
    json.SetValueToList("params", FUserInfo);
    FMyInfo.UserID = toStd(packet.GetJsonParamValues("userId"));
    FMyInfo.UserName = toStd(packet.GetJsonParamValues("userName"));
    FMyInfo.ProfileImage = toStd(packet.GetJsonParamValues("profile_image"));
    // The same field is read as text and as a number: "3" gives image "3" and type 3, while text
    // that is not a number gives type 0.
    FMyInfo.ProfileImageType = StrToIntDef(packet.GetJsonParamValues("profile_image"), 0);
    FMyInfo.ProfileSubject = toStd(packet.GetJsonParamValues("profile_subject"));
    FMyInfo.EMail = toStd(packet.GetJsonParamValues("email"));
    FMyInfo.UserType = StrToIntDef(packet.GetJsonParamValues("user_type"), 0);
    Logger().t(QStringLiteral("username=") + FUserInfo.Values(u"username"));
    ReadServerConfig(json);
    Fire([](IMessengerEvents& sink) { sink.OnLogin(LoginSuccess); });
    // A sink may have called Close during OnLogin. Otherwise the requests that waited for this
    // login go out now, after the host has heard of it.
    if (!FClosed)
        FCommand->SendBuffer();
}

void TMessenger::ReadServerConfig(const TVqJSONParser& json)
{
    // Expects an array of objects with cname and cvalue. If it is missing or not an array, the
    // existing configuration stays; an empty array clears it.
    const TJsonValue* config = JsonFindMember(*json.JSON(), "config");
    if (!config || !config->IsArray())
        return;
    FServerConfig.Clear();
    for (const TJsonValue& item : config->GetArray())
        FServerConfig.SetValues(JsonObjectValue(&item, "cname"), JsonObjectValue(&item, "cvalue"));
}

void TMessenger::HandleKickOff()
{
    // Stops both timers, so the client does not reconnect on its own after the server has signed
    // it out.
    EndSession(LogoutKickOff);
}

void TMessenger::HandleUserPacket(const TZOLPacket& packet)
{
    // The local profile copy follows the server's confirmation, not the request: a refused change
    // leaves FMyInfo as it was.
    const bool success = packet.IsSuccess();
    switch (packet.PTC()) {
    case PTC_IMS_USER_CHANGE_TITLE:
        if (success)
            FMyInfo.ProfileSubject = toStd(packet.GetJsonParamValues("profile_subject"));
        break;
    case PTC_IMS_USER_CHANGE_NAME:
        if (success)
            FMyInfo.UserName = toStd(packet.GetJsonParamValues("userName"));
        break;
    case PTC_IMS_USER_REGISTER:
    case PTC_IMS_USER_NAVO_REGISTER:
        // A failed sign-up ends its connection; the host reads the answer from OnEvent.
        if (!success)
            FSocket->CloseConnection();
        break;
    default:
        break;
    }
}
