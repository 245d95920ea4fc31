/*
 * Wraps the system's socket calls so that every descriptor made here is owned by a handle from the
 * moment it exists, and an early return closes it. Address texts are first turned into socket
 * addresses, whose family then picks the kind of socket. An outgoing connection takes two steps:
 * BeginTcpConnect starts it, and once the socket is writable ConnectResult tells how it ended.
 * Failures come back as an invalid handle, and only BeginTcpConnect also gives a reason.
 */
#include "untPeerSockets.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket address of a literal address; family AF_UNSPEC when it is none.
sockaddr_storage socketAddress(const QString& address, quint16 port, socklen_t& length)
{
    sockaddr_storage storage{};
    // A length still 0 on return is how callers recognise a text that is no literal address.
    length = 0;
    const QHostAddress host(address);
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        // toIPv4Address gives host byte order, while the IPv6 bytes below are already in network
        // order.
        v4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::copy(std::begin(bytes.c), std::end(bytes.c), v6->sin6_addr.s6_addr);
        length = sizeof(sockaddr_in6);
    }
    return storage;
}

TSocketHandle newSocket(int family)
{
    return TSocketHandle(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
}

} // namespace

TSocketHandle& TSocketHandle::operator=(TSocketHandle&& other) noexcept
{
    if (this != &other) {
        // The old descriptor must be closed before it is overwritten, or it would leak.
        Reset();
        FDescriptor = other.Release();
    }
    return *this;
}

int TSocketHandle::Release()
{
    const int descriptor = FDescriptor;
    FDescriptor = -1;
    return descriptor;
}

void TSocketHandle::Reset()
{
    // 0 is a valid descriptor, so only negative values count as empty.
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
}

TSocketHandle ListenTcp(const QString& address, quint16 port)
{
    socklen_t length = 0;
    const sockaddr_storage local = socketAddress(address, port, length);
    if (length == 0)
        return {};
    TSocketHandle socket = newSocket(local.ss_family);
    if (!socket.IsValid())
        return {};
    if (::bind(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        ::listen(socket.Descriptor(), SOMAXCONN) != 0)
        return {};
    return socket;
}

TSocketHandle BeginTcpConnect(const QString& address, qint32 port, const QString& bindAddress, int& error)
{
    socklen_t length = 0;
    const sockaddr_storage remote = socketAddress(address, quint16(port), length);
    // The range is tested on the full port, because the cast above wraps: 65537 would become port
    // 1.
    if (length == 0 || port <= 0 || port > 0xFFFF) {
        error = EADDRNOTAVAIL;
        return {};
    }
    TSocketHandle socket = newSocket(remote.ss_family);
    if (!socket.IsValid()) {
        error = errno;
        return {};
    }
    if (!bindAddress.isEmpty()) {
        socklen_t localLength = 0;
        // Port 0 lets the system pick the local port. A bind address of the other family, or one
        // that does not parse, is skipped and the system picks the source address.
        const sockaddr_storage local = socketAddress(bindAddress, 0, localLength);
        if (localLength != 0 && local.ss_family == remote.ss_family &&
            ::bind(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&local), localLength) != 0) {
            error = errno;
            return {};
        }
    }
    // A non-blocking connect normally reports EINPROGRESS, which means under way, not failed.
    if (::connect(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&remote), length) != 0 &&
        errno != EINPROGRESS) {
        error = errno;
        return {};
    }
    error = 0;
    return socket;
}

int ConnectResult(int descriptor)
{
    int error = 0;
    socklen_t length = sizeof(error);
    // Reading SO_ERROR also clears it, so the reason can be fetched only once.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

TSocketHandle AcceptTcp(int listener, QString& peerAddress)
{
    sockaddr_storage remote{};
    socklen_t length = sizeof(remote);
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    TSocketHandle socket(
        ::accept4(listener, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.IsValid())
        return {};
    QHostAddress address;
    address.setAddress(reinterpret_cast<const sockaddr*>(&remote));
    peerAddress = address.toString();
    return socket;
}

TSocketHandle WatchHangUp(int socket)
{
    TSocketHandle watch(::epoll_create1(EPOLL_CLOEXEC));
    // A hang-up and an error are always reported; data that arrives is not asked for.
    epoll_event hangUp{};
    hangUp.events = EPOLLRDHUP;
    if (!watch.IsValid() || ::epoll_ctl(watch.Descriptor(), EPOLL_CTL_ADD, socket, &hangUp) != 0)
        return {};
    return watch;
}

bool SameAddress(const QString& left, const QString& right)
{
    const QHostAddress a(left);
    const QHostAddress b(right);
    // Without the null test, two unreadable texts would compare as equal.
    return !a.isNull() && a.isEqual(b, QHostAddress::TolerantConversion);
}
