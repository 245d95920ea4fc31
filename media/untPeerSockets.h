#pragma once

#include <QString>

// Plain TCP sockets for the peer connection, non-blocking, over IPv4 or IPv6
// literal addresses (names are resolved by the caller).

// Owns one socket descriptor and closes it when it goes.
class TSocketHandle
{
public:
    TSocketHandle() = default;
    explicit TSocketHandle(int descriptor) : FDescriptor(descriptor) {}
    TSocketHandle(TSocketHandle&& other) noexcept : FDescriptor(other.Release()) {}
    TSocketHandle& operator=(TSocketHandle&& other) noexcept;
    TSocketHandle(const TSocketHandle&) = delete;
    TSocketHandle& operator=(const TSocketHandle&) = delete;
    ~TSocketHandle() { Reset(); }

    bool IsValid() const { return FDescriptor >= 0; }
    int Descriptor() const { return FDescriptor; }
    // Gives the descriptor up without closing it.
    int Release();
    void Reset();

private:
    int FDescriptor = -1;
};

// A socket listening on the address and port; invalid when the port is taken
// or the address is no address of this computer.
TSocketHandle ListenTcp(const QString& address, quint16 port);
// A connect under way to the address and port, from bindAddress when that is
// not empty; invalid when it failed at once (the reason in error).
TSocketHandle BeginTcpConnect(const QString& address, qint32 port, const QString& bindAddress, int& error);
// After a connecting socket became writable: 0 when it stands, else the reason.
int ConnectResult(int descriptor);
// One waiting connection of a listener with the peer's address text; invalid
// when none waits.
TSocketHandle AcceptTcp(int listener, QString& peerAddress);
// A descriptor (epoll) that turns readable once the socket is hung up: closed
// or shut down by either end, or failed. It reads nothing from the socket, so
// it can watch a link another thread reads. Invalid when none can be made.
TSocketHandle WatchHangUp(int socket);
// Whether two address texts name the same address ("::ffff:1.2.3.4" is 1.2.3.4).
bool SameAddress(const QString& left, const QString& right);
