#pragma once

#include "untPeerLink.h"
#include "untTransferFrame.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <optional>

// The transfer worker's blocking view of the peer link: frames and raw bytes
// with waits (poll) that end at once when the worker is stopped or the link
// is shut down. One channel per worker; Wake is the only call from another thread.
class TTransferChannel
{
public:
    explicit TTransferChannel(TPeerLinkPtr link);
    ~TTransferChannel();
    TTransferChannel(const TTransferChannel&) = delete;
    TTransferChannel& operator=(const TTransferChannel&) = delete;

    // Stops every wait, now and later.
    void Wake();
    // Ends the link both ways, which the other side sees at once.
    void Shutdown();
    // False once woken, or once the link is shut down or closed by the peer.
    bool IsOpen() const;

    bool WriteFrame(quint32 code, const QString& text);
    // A frame; null when none began within the wait (none: no limit), when one
    // stopped short, was longer than MaxFramePayload, or the channel closed.
    std::optional<TTransferFrame> ReadFrame(std::optional<std::chrono::milliseconds> wait);
    // Up to size raw bytes, waiting without limit for the first; 0 when the
    // channel closed.
    qsizetype ReadSome(char* buffer, qsizetype size);
    // count bytes of an open file from offset, each piece reported as it
    // leaves; false when the file or the channel failed first.
    bool SendFileBytes(int file, qint64 offset, qint64 count, const std::function<void(qint64)>& sent);

private:
    enum class TWait
    {
        Ready,
        TimedOut,
        Closed
    };
    TWait waitFor(short events, std::optional<std::chrono::milliseconds> wait);
    bool writeAll(const char* data, qsizetype size);
    bool readExactly(char* buffer, qsizetype size, std::chrono::steady_clock::time_point deadline);

    TPeerLinkPtr FLink;
    int FWake = -1;
    QByteArray FPending; // read before the hand-over
    bool FClosed = false;
};
