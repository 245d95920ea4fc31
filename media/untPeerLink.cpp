/*
 * Keeps one descriptor usable until the destructor closes it, even after Shutdown has ended the
 * connection.
 */
#include "untPeerLink.h"

#include <sys/socket.h>
#include <unistd.h>

TPeerLink::TPeerLink(int descriptor, QByteArray received)
    : FDescriptor(descriptor), FReceived(std::move(received))
{
}

TPeerLink::~TPeerLink()
{
    ::close(FDescriptor);
}

QByteArray TPeerLink::TakeReceived()
{
    const std::lock_guard lock(FLock);
    return std::exchange(FReceived, QByteArray());
}

void TPeerLink::Shutdown()
{
    // The exchange lets only the first call reach the socket.
    if (!FShutdown.exchange(true))
        ::shutdown(FDescriptor, SHUT_RDWR);
}
