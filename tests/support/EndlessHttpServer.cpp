/*
 * Serves HTTP answers without an end over plain sockets. The constructor binds and listens, then
 * starts a thread that takes a connection, reads the request head, and sends the response head and
 * filler until a send fails or the server stops. Socket waits go through a short poll, so the
 * destructor's stop flag is noticed between them. The counters are atomic because the serving
 * thread writes them while another may read.
 */
#include "EndlessHttpServer.h"

#include "untHttpRequestHead.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Short, so the server notices its end soon.
constexpr int PollMs = 20;
// Small, so what the client never took stays out of the count.
constexpr int SendBufferBytes = 16 * 1024;

bool ready(int socket, short events)
{
    // A closed or failed socket also makes poll return above zero, whatever events were asked for;
    // the recv or send that follows finds out.
    pollfd entry{socket, events, 0};
    return ::poll(&entry, 1, PollMs) > 0;
}

} // namespace

EndlessHttpServer::EndlessHttpServer(qint64 announcedLength, std::chrono::milliseconds pause,
                                     QByteArray contentType)
    : FHead("HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
            (announcedLength > 0 ? "\r\nContent-Length: " + QByteArray::number(announcedLength)
                                 : QByteArray()) +
            "\r\nConnection: close\r\n\r\n"),
      FPause(pause)
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the system choose a free one, and getsockname reads it
    // back. On failure FPort stays 0 and no thread starts.
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListener, 4) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { serve(); });
}

EndlessHttpServer::~EndlessHttpServer()
{
    // Must come before the join, or serve() would loop on and the join would never return.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    ::close(FListener);
}

QString EndlessHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort) + path;
}

void EndlessHttpServer::serve()
{
    while (!FStop) {
        if (!ready(FListener, POLLIN))
            continue;
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &SendBufferBytes, sizeof SendBufferBytes);
        answer(connection);
        ::close(connection);
    }
}

void EndlessHttpServer::answer(int connection)
{
    QByteArray request;
    while (HttpHeadEnd(request) < 0) {
        if (FStop)
            return;
        if (!ready(connection, POLLIN))
            continue;
        char block[4096];
        const ssize_t count = ::recv(connection, block, sizeof block, 0);
        if (count <= 0)
            return;
        request.append(block, count);
    }
    if (!writeAll(connection, FHead))
        return;
    // Without a pause each round sends 65536 bytes; with one, a single byte, so the pause falls
    // between bytes.
    const QByteArray body = FPause.count() > 0 ? QByteArray("x") : QByteArray(64 * 1024, 'x');
    while (writeAll(connection, body))
        std::this_thread::sleep_for(FPause);
}

// False once the client has hung up or the server ends.
bool EndlessHttpServer::writeAll(int connection, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (FStop)
            return false;
        if (!ready(connection, POLLOUT))
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would end the process. MSG_DONTWAIT takes what fits now, so the loop gets back to
        // FStop.
        const ssize_t count = ::send(connection, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            ++FHungUp;
            return false;
        }
        sent += count;
        FBytesSent += count;
    }
    return true;
}
