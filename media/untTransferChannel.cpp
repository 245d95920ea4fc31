/*
 * Moves frames and raw file bytes over a non-blocking peer socket while looking blocking to its
 * caller. Every wait goes through waitFor, which polls the socket together with an eventfd, so a
 * wake from another thread ends it. Reads take the bytes in FPending first and turn to the socket
 * once these are used up. FClosed is set when the stream breaks or its position between frames is
 * lost, and later waits then fail at once. File contents travel outside frames, so both ends must
 * agree on the byte count beforehand.
 */
#include "untTransferChannel.h"

#include "untVqLogger.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A frame that has begun must be whole within this time.
constexpr std::chrono::seconds FrameCompletion{30};
// File bytes leave in pieces of this size, so progress and a stop are seen in between.
constexpr qint64 SendPiece = 1 << 20;

} // namespace

// FPending is filled through FLink, which is declared before it and so already holds the link. The
// link must not be null.
TTransferChannel::TTransferChannel(TPeerLinkPtr link)
    : FLink(std::move(link)), FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), FPending(FLink->TakeReceived())
{
    // Frames are small questions and answers; none may wait for an acknowledgement.
    const int on = 1;
    ::setsockopt(FLink->Descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

TTransferChannel::~TTransferChannel()
{
    if (FWake >= 0)
        ::close(FWake);
}

void TTransferChannel::Wake()
{
    // Nothing reads the eventfd, so after one write it stays readable and ends later waits too.
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof(one));
}

void TTransferChannel::Shutdown()
{
    FLink->Shutdown();
}

bool TTransferChannel::IsOpen() const
{
    if (FClosed || FLink->IsShutdown())
        return false;
    // A zero timeout makes this a mere look: poll returns 0 as long as nobody has called Wake.
    pollfd wake{FWake, POLLIN, 0};
    return ::poll(&wake, 1, 0) == 0;
}

TTransferChannel::TWait TTransferChannel::waitFor(short events, std::optional<std::chrono::milliseconds> wait)
{
    // The deadline is fixed once, so rounds repeated after a signal don't lengthen the wait.
    // Without a wait it goes unused and poll gets -1, no limit.
    const auto deadline = std::chrono::steady_clock::now() + wait.value_or(std::chrono::milliseconds(0));
    for (;;) {
        if (FClosed || FLink->IsShutdown())
            return TWait::Closed;
        int timeout = -1;
        if (wait) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            timeout = int(std::max<qint64>(0, left.count()));
        }
        pollfd fds[2] = {{FLink->Descriptor(), events, 0}, {FWake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        // The wake is looked at before the socket, so a stop wins even when data is ready.
        if (ready < 0 || fds[1].revents != 0)
            return TWait::Closed;
        if (fds[0].revents & (events | POLLHUP | POLLERR))
            return TWait::Ready; // the read or write that follows tells a closed link
        if (ready == 0)
            return TWait::TimedOut;
    }
}

bool TTransferChannel::writeAll(const char* data, qsizetype size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a broken link into an error return; otherwise SIGPIPE could end the
        // process.
        const ssize_t sent = ::send(FLink->Descriptor(), data, size_t(size), MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN && waitFor(POLLOUT, std::nullopt) == TWait::Ready)
            continue;
        // Part of the data may be out already, so nothing further can be sent in step with the
        // peer.
        FClosed = true;
        return false;
    }
    return true;
}

bool TTransferChannel::WriteFrame(quint32 code, const QString& text)
{
    const QByteArray frame = EncodeFrame(code, text);
    return writeAll(frame.constData(), frame.size());
}

qsizetype TTransferChannel::ReadSome(char* buffer, qsizetype size)
{
    // These bytes arrived before anything still in the socket, so they must go first. With 10
    // pending and a size of 4, 4 are returned and 6 stay.
    if (!FPending.isEmpty()) {
        const qsizetype count = std::min(size, FPending.size());
        std::copy_n(FPending.constData(), count, buffer);
        FPending.remove(0, count);
        return count;
    }
    for (;;) {
        if (waitFor(POLLIN, std::nullopt) != TWait::Ready)
            return 0;
        const ssize_t count = ::recv(FLink->Descriptor(), buffer, size_t(size), 0);
        if (count > 0)
            return count;
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A count of 0 is the peer's orderly close; other errors end here too.
        FClosed = true;
        return 0;
    }
}

bool TTransferChannel::readExactly(char* buffer, qsizetype size,
                                   std::chrono::steady_clock::time_point deadline)
{
    while (size > 0) {
        if (FPending.isEmpty()) {
            // The limit has to be kept here, as ReadSome waits without one.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || waitFor(POLLIN, left) != TWait::Ready)
                return false;
        }
        const qsizetype count = ReadSome(buffer, size);
        if (count <= 0)
            return false;
        buffer += count;
        size -= count;
    }
    return true;
}

std::optional<TTransferFrame> TTransferChannel::ReadFrame(std::optional<std::chrono::milliseconds> wait)
{
    // A timeout here has consumed nothing, so the channel stays usable and the caller may try
    // again.
    if (FPending.isEmpty() && waitFor(POLLIN, wait) != TWait::Ready)
        return std::nullopt;
    // Header and payload share this deadline: a header that takes 10 seconds leaves the payload
    // 20.
    const auto deadline = std::chrono::steady_clock::now() + FrameCompletion;
    char header[FrameHeaderSize];
    if (!readExactly(header, FrameHeaderSize, deadline)) {
        FClosed = true; // a frame cut short leaves no frame boundary to go on from
        return std::nullopt;
    }
    TTransferFrame frame;
    quint32 dataSize = 0;
    DecodeFrameHeader(header, frame.Code, dataSize);
    // Checked before the resize, so an announced length can't force a large allocation. 65536
    // passes, 65537 closes the channel.
    if (dataSize > MaxFramePayload) {
        Logger().e(QStringLiteral("transfer: frame %1 announces %2 bytes").arg(frame.Code).arg(dataSize));
        FClosed = true;
        return std::nullopt;
    }
    frame.Data.resize(dataSize);
    if (!readExactly(frame.Data.data(), dataSize, deadline)) {
        FClosed = true;
        return std::nullopt;
    }
    return frame;
}

bool TTransferChannel::SendFileBytes(int file, qint64 offset, qint64 count,
                                     const std::function<void(qint64)>& sent)
{
    // sendfile advances position itself, so a partial send goes on where it stopped, and the
    // file's own offset is left alone.
    off_t position = offset;
    while (count > 0) {
        const ssize_t moved =
            ::sendfile(FLink->Descriptor(), file, &position, size_t(std::min(count, SendPiece)));
        if (moved > 0) {
            count -= moved;
            sent(moved);
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && errno == EAGAIN) {
            // A stop returns without setting FClosed; the wake already makes IsOpen false.
            if (waitFor(POLLOUT, std::nullopt) != TWait::Ready)
                return false;
            continue;
        }
        // 0: the file is shorter than it was; otherwise the link or the file
        // failed. Either way the peer can no longer tell where the bytes end.
        FClosed = true;
        return false;
    }
    return true;
}
