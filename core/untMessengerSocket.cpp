/*
 * Wraps one QSslSocket at a time and turns its signals into four callbacks, which run through
 * Notify. FActive is set once the link is usable, after the TCP connect for a plain link or after
 * the handshake for TLS, and decides how an end is reported: before it an error goes to OnError,
 * after it the loss goes to OnDisconnect. Address, port and TLS choice must be set before opening,
 * and the TLS configuration before CreateSocket.
 */
#include "untMessengerSocket.h"

#include "untVqLogger.h"

#include <QSslCipher>
#include <QSslError>
#include <QSslSocket>

namespace {

// Socket errors reach the session as non-zero 16-bit codes.
quint16 errorCode(QAbstractSocket::SocketError error)
{
    // The offset keeps the code non-zero even for ConnectionRefusedError, whose value is 0 and
    // which becomes 10000; RemoteHostClosedError becomes 10001.
    return static_cast<quint16>(10000 + error);
}

} // namespace

QSslConfiguration TMessengerSocket::TlsConfiguration(const QString& caFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCipher> ciphers;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        const QString name = cipher.name();
        const bool aead = name.contains(QLatin1String("GCM")) || name.contains(QLatin1String("CHACHA20"));
        // TLS 1.3 suite names start with "TLS_" and do not name the key exchange.
        // ECDHE-RSA-AES256-GCM-SHA384 passes both tests, DHE-RSA-AES256-GCM-SHA384 fails on the
        // prefix and ECDHE-RSA-AES128-SHA on the cipher mode.
        const bool forwardSecret =
            name.startsWith(QLatin1String("ECDHE-")) || name.startsWith(QLatin1String("TLS_"));
        if (aead && forwardSecret)
            ciphers.append(cipher);
    }
    configuration.setCiphers(ciphers);
    configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    // An unreadable file is logged but does not stop the setup; the default roots stay in force.
    if (!caFile.isEmpty() && !configuration.addCaCertificates(caFile))
        Logger().e(QStringLiteral("TLS CA file could not be read: %1").arg(caFile));
    return configuration;
}

TMessengerSocket::TMessengerSocket() : FTlsConfiguration(TlsConfiguration(QString()))
{
    CreateSocket();
}

void TMessengerSocket::SetCaFile(const QString& caFile)
{
    // The current inner socket keeps the configuration it was created with until CreateSocket runs
    // again.
    FTlsConfiguration = TlsConfiguration(caFile);
}

TMessengerSocket::~TMessengerSocket()
{
    // Must come first: abort can emit disconnected at once, and Notify would then take a new
    // reference to an object already being destroyed.
    DetachCallbacks();
    if (FClientSocket && FActive)
        FClientSocket->abort();
    DropInnerSocket();
    Logger().i(QStringLiteral("FreeSocket"));
}

void TMessengerSocket::DropInnerSocket()
{
    if (!FClientSocket)
        return;
    // Cuts the signals now, since the old socket lives on until the event loop deletes it and
    // could still report to the handlers.
    FClientSocket->disconnect(this);
    // Deferred: this may run inside one of the inner socket's own signals.
    FClientSocket->deleteLater();
    FClientSocket = nullptr;
}

void TMessengerSocket::CreateSocket()
{
    if (FClientSocket)
        FClientSocket->abort();
    DropInnerSocket();
    FActive = false;
    FClientSocket = new QSslSocket(this);
    FClientSocket->setSslConfiguration(FTlsConfiguration);
    connect(FClientSocket, &QSslSocket::connected, this, &TMessengerSocket::HandleConnected);
    connect(FClientSocket, &QSslSocket::encrypted, this, &TMessengerSocket::HandleEncrypted);
    connect(FClientSocket, &QSslSocket::disconnected, this, &TMessengerSocket::HandleDisconnected);
    connect(FClientSocket, &QSslSocket::errorOccurred, this, &TMessengerSocket::HandleError);
    connect(FClientSocket, &QSslSocket::readyRead, this, &TMessengerSocket::HandleReadyRead);
    Logger().i(QStringLiteral("CreateSocket"));
}

void TMessengerSocket::DetachCallbacks()
{
    FOnConnect = nullptr;
    FOnDisconnect = nullptr;
    FOnRead = nullptr;
    FOnError = nullptr;
}

bool TMessengerSocket::OpenConnection()
{
    // The port is checked before the cast to 16 bits, where 65536 would turn into 0.
    if (!FClientSocket || FAddress.isEmpty() || FPort <= 0 || FPort > 65535)
        return false;
    // Belongs to a single attempt; a value left from the last one would make HandleDisconnected
    // stay silent.
    FErrorReported = false;
    // The certificate is checked against the configured address. The connection itself starts
    // plain, and HandleConnected begins the handshake.
    FClientSocket->setPeerVerifyName(FAddress);
    FClientSocket->connectToHost(FAddress, static_cast<quint16>(FPort));
    // True means just that the attempt has begun; its outcome arrives through a callback.
    return true;
}

void TMessengerSocket::CloseConnection()
{
    // abort closes at once and discards bytes still waiting to be written. OnDisconnect can run
    // before this call returns.
    if (FClientSocket)
        FClientSocket->abort();
}

// During a TLS handshake the TCP state is already connected, so the encryption test keeps
// SendPacket from accepting data too early.
bool TMessengerSocket::Connected() const
{
    return FClientSocket && FClientSocket->state() == QAbstractSocket::ConnectedState &&
           (!FUseSSL || FClientSocket->isEncrypted());
}

qint64 TMessengerSocket::SendPacket(const QByteArray& bytes)
{
    if (!Connected()) {
        Logger().e(QStringLiteral("TMessengerSocket.SendText : socket is not connected"));
        return 0;
    }
    const qint64 written = FClientSocket->write(bytes);
    // The -1 of a failed write becomes 0, so callers need a single test for more than zero.
    if (written < 0) {
        Logger().e(QStringLiteral("TMessengerSocket.SendText : %1").arg(FClientSocket->errorString()));
        return 0;
    }
    return written;
}

QByteArray TMessengerSocket::ReceiveText()
{
    return FClientSocket ? FClientSocket->readAll() : QByteArray();
}

QString TMessengerSocket::ErrorText() const
{
    if (!FClientSocket)
        return QString();
    // The socket's own text names only the first of them.
    QStringList texts;
    for (const QSslError& error : FClientSocket->sslHandshakeErrors())
        texts.append(error.errorString());
    return texts.isEmpty() ? FClientSocket->errorString() : texts.join(QStringLiteral("; "));
}

bool TMessengerSocket::TlsFailed() const
{
    return FClientSocket && FClientSocket->error() == QAbstractSocket::SslHandshakeFailedError;
}

void TMessengerSocket::Notify(const TSocketNotifyEvent& handler, quint16 code)
{
    if (!handler)
        return;
    // The session may release this object from inside the callback.
    ZOLPtr<TMessengerSocket> keepAlive(this);
    // An exception must not travel back into Qt's signal delivery, so a standard exception from a
    // handler ends here in the log.
    try {
        handler(*this, code);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("socket event"), error);
    }
}

void TMessengerSocket::HandleConnected()
{
    // Turns off the delay that gathers small writes, so short frames leave promptly.
    FClientSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (FUseSSL) {
        // OnConnect waits for the encrypted signal, so the session does not start talking before
        // the handshake is done.
        FClientSocket->startClientEncryption();
        return;
    }
    FActive = true;
    Notify(FOnConnect, 0);
}

void TMessengerSocket::HandleEncrypted()
{
    FActive = true;
    Notify(FOnConnect, 0);
}

void TMessengerSocket::HandleDisconnected()
{
    // Saved because FActive is cleared before the callback, where Active() must already say false.
    // An inactive link whose error was reported ends silently; one closed without an error still
    // gets OnDisconnect.
    const bool wasActive = FActive;
    FActive = false;
    // A connection that never became active ends in OnError, not OnDisconnect.
    if (wasActive || !FErrorReported)
        Notify(FOnDisconnect, 0);
}

void TMessengerSocket::HandleError(QAbstractSocket::SocketError error)
{
    // Once active, every error ends in the disconnect that follows.
    if (FActive)
        return;
    // Set before the callback so that a disconnect raised during or after it is not reported a
    // second time.
    FErrorReported = true;
    Notify(FOnError, errorCode(error));
}

void TMessengerSocket::HandleReadyRead()
{
    // The event carries no data; the handler fetches it with ReceiveText, which empties the read
    // buffer.
    Notify(FOnRead, 0);
}

std::string TMessengerSocket::LocalAddress() noexcept
{
    // Asks for the TCP state alone, so the address is available during the handshake, when
    // Connected() is still false.
    if (!FClientSocket || FClientSocket->state() != QAbstractSocket::ConnectedState)
        return std::string();
    return FClientSocket->localAddress().toString().toStdString();
}

int32_t TMessengerSocket::LocalPort() noexcept
{
    return FClientSocket && FClientSocket->state() == QAbstractSocket::ConnectedState
               ? FClientSocket->localPort()
               : 0;
}

ZOLResult TMessengerSocket::SetUseSSL(bool useSSL) noexcept
{
    // Read when the TCP connection comes up and again by Connected(), so it should not change
    // while a link is open.
    FUseSSL = useSSL;
    return ZOL_S_OK;
}

ZOLResult TMessengerSocket::Open() noexcept
{
    return OpenConnection() ? ZOL_S_OK : ZOL_E_FAIL;
}

ZOLResult TMessengerSocket::Close() noexcept
{
    CloseConnection();
    return ZOL_S_OK;
}

ZOLResult TMessengerSocket::SetAddress(const std::string& address) noexcept
{
    FAddress = QString::fromStdString(address);
    return ZOL_S_OK;
}

ZOLResult TMessengerSocket::SetPort(int32_t port) noexcept
{
    // Stored unchecked; OpenConnection rejects a port outside 1 to 65535.
    FPort = port;
    return ZOL_S_OK;
}
