/*
 * Makes both ends of a TCP link inside one process and speaks one end by hand, so a test can
 * exchange raw bytes and frames with the code it exercises. Reads and writes try the socket first
 * and poll only when it would block. LocalPort turns a port chosen by the system into a number
 * that can be passed on.
 */
#include "LoopbackLinks.h"

#include "untPeerSockets.h"

#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Generous for a busy machine: each wait ends as soon as the socket is ready.
constexpr int PeerWaitMs = 30000;

} // namespace

std::pair<TPeerLinkPtr, TPeerLinkPtr> LoopbackLinkPair()
{
    TSocketHandle listener = ListenTcp(QStringLiteral("127.0.0.1"), 0);
    const quint16 port = LocalPort(listener.Descriptor());
    int error = 0;
    TSocketHandle client = BeginTcpConnect(QStringLiteral("127.0.0.1"), port, QString(), error);
    // The kernel completes the handshake in the listener's queue, so one thread can open both
    // ends; AcceptTcp comes only after this wait.
    pollfd waiting{listener.Descriptor(), POLLIN, 0};
    ::poll(&waiting, 1, PeerWaitMs);
    QString from;
    TSocketHandle accepted = AcceptTcp(listener.Descriptor(), from);
    pollfd connected{client.Descriptor(), POLLOUT, 0};
    ::poll(&connected, 1, PeerWaitMs);
    return {std::make_shared<TPeerLink>(client.Release(), QByteArray()),
            std::make_shared<TPeerLink>(accepted.Release(), QByteArray())};
}

quint16 LocalPort(int socket)
{
    // Zeroed beforehand, so a getsockname that fails gives port 0.
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

TClosedLoopbackPort::TClosedLoopbackPort() : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays 0, which makes the system choose a free port.
    if (::bind(FSocket.Descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        FSocket.Reset();
}

bool TRawPeer::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    // send may take only a part: with 10 bytes and 4 taken, the next round sends 6 from offset 4.
    while (done < bytes.size()) {
        const ssize_t sent =
            ::send(FLink->Descriptor(), bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
            continue;
        }
        pollfd writable{FLink->Descriptor(), POLLOUT, 0};
        if (sent == 0 || errno != EAGAIN || ::poll(&writable, 1, PeerWaitMs) <= 0)
            return false;
    }
    return true;
}

std::optional<QByteArray> TRawPeer::Read(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype done = 0;
    // One deadline covers the whole read, while Write grants each wait the full PeerWaitMs. A size
    // of 0 skips the loop and gives an empty array, not null, which ReadFrame needs for a frame
    // without data.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PeerWaitMs);
    while (done < size) {
        const ssize_t count = ::recv(FLink->Descriptor(), bytes.data() + done, size_t(size - done), 0);
        if (count > 0) {
            done += count;
            continue;
        }
        // A count of 0 means the peer closed; the bytes read so far are dropped.
        if (count == 0 || errno != EAGAIN)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{FLink->Descriptor(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0)
            return std::nullopt;
    }
    return bytes;
}

std::optional<TTransferFrame> TRawPeer::ReadFrame()
{
    const std::optional<QByteArray> header = Read(FrameHeaderSize);
    if (!header)
        return std::nullopt;
    TTransferFrame frame;
    quint32 size = 0;
    DecodeFrameHeader(header->constData(), frame.Code, size);
    const std::optional<QByteArray> data = Read(size);
    if (!data)
        return std::nullopt;
    frame.Data = *data;
    return frame;
}
