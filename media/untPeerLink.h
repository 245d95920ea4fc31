#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>

// The connected socket between the two users' computers, shared by the peer
// connection (main thread), which made it and may end it, and the transfer
// worker, which reads and writes it. The descriptor closes with its last owner,
// so ending the link from one thread never leaves the other holding a number
// the system may already have given to another file.
class TPeerLink
{
public:
    // Takes a non-blocking descriptor and the bytes already read from it.
    TPeerLink(int descriptor, QByteArray received);
    ~TPeerLink();
    TPeerLink(const TPeerLink&) = delete;
    TPeerLink& operator=(const TPeerLink&) = delete;

    int Descriptor() const { return FDescriptor; }
    // The bytes read before the hand-over, once.
    QByteArray TakeReceived();
    // Ends the connection both ways; a worker waiting on it wakes up.
    void Shutdown();
    bool IsShutdown() const { return FShutdown; }

private:
    const int FDescriptor;
    std::mutex FLock;
    QByteArray FReceived;
    std::atomic_bool FShutdown = false;
};

using TPeerLinkPtr = std::shared_ptr<TPeerLink>;
