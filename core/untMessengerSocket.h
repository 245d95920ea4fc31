#pragma once

#include "untZOLObject.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <functional>

class QSslSocket;

// ZOLCore's one connection, to the address service or a messaging server, with
// optional TLS. Events arrive on the owner's thread as four callbacks.
class TMessengerSocket final : public QObject, public TZOLObject<IMessengerSocket>
{
    Q_OBJECT

public:
    using TSocketNotifyEvent = std::function<void(TMessengerSocket& sender, quint16 errorCode)>;

    TMessengerSocket();
    ~TMessengerSocket() override;

    // An extra trusted CA (PEM) besides the system's roots, for the next inner socket.
    void SetCaFile(const QString& caFile);
    // A fresh inner socket; the callbacks of the old one are detached.
    void CreateSocket();
    // Starts connecting; false when it could not be started.
    bool OpenConnection();
    void CloseConnection();
    bool Connected() const;
    // Queues the bytes; 0 and a logged error when the socket cannot take them.
    qint64 SendPacket(const QByteArray& bytes);
    QByteArray ReceiveText();
    bool Active() const { return FActive; }
    // Why the connection failed: the handshake's certificate errors when there were
    // any, else the socket's own text.
    QString ErrorText() const;
    // The connection failed in the TLS handshake.
    bool TlsFailed() const;

    void SetOnConnect(TSocketNotifyEvent handler) { FOnConnect = std::move(handler); }
    void SetOnDisconnect(TSocketNotifyEvent handler) { FOnDisconnect = std::move(handler); }
    void SetOnRead(TSocketNotifyEvent handler) { FOnRead = std::move(handler); }
    void SetOnError(TSocketNotifyEvent handler) { FOnError = std::move(handler); }
    void DetachCallbacks();

    // IMessengerSocket
    std::string LocalAddress() noexcept override;
    int32_t LocalPort() noexcept override;
    std::string RemoteAddress() noexcept override { return Address(); }
    int32_t RemotePort() noexcept override { return Port(); }
    bool UseSSL() noexcept override { return FUseSSL; }
    ZOLResult SetUseSSL(bool useSSL) noexcept override;
    ZOLResult Open() noexcept override;
    ZOLResult Close() noexcept override;
    std::string Address() noexcept override { return FAddress.toStdString(); }
    ZOLResult SetAddress(const std::string& address) noexcept override;
    int32_t Port() noexcept override { return FPort; }
    ZOLResult SetPort(int32_t port) noexcept override;

    QString AddressText() const { return FAddress; }

    // The TLS rules: TLS 1.2 or later, ECDHE with AES-GCM or ChaCha20-Poly1305,
    // peer chain and name verified, no session resumption.
    static QSslConfiguration TlsConfiguration(const QString& caFile);

protected:
    void Destroy() noexcept override { deleteLater(); }

private:
    void HandleConnected();
    void HandleEncrypted();
    void HandleDisconnected();
    void HandleError(QAbstractSocket::SocketError error);
    void HandleReadyRead();
    void Notify(const TSocketNotifyEvent& handler, quint16 code);
    void DropInnerSocket();

    QPointer<QSslSocket> FClientSocket;
    QSslConfiguration FTlsConfiguration;
    bool FActive = false;
    bool FUseSSL = false;
    bool FErrorReported = false;
    QString FAddress;
    int FPort = 0;
    TSocketNotifyEvent FOnConnect;
    TSocketNotifyEvent FOnDisconnect;
    TSocketNotifyEvent FOnRead;
    TSocketNotifyEvent FOnError;
};
