#pragma once

#include "untPeerLink.h"
#include "untPeerSockets.h"
#include "untTransferFrame.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// Two connected TCP sockets over 127.0.0.1: the links a transfer runs on.
std::pair<TPeerLinkPtr, TPeerLinkPtr> LoopbackLinkPair();
// The port an IPv4 socket is bound to.
quint16 LocalPort(int socket);
// A port of 127.0.0.1 that refuses every connection while this lives: bound
// and never listening, so no other test can take it meanwhile.
class TClosedLoopbackPort
{
public:
    TClosedLoopbackPort();
    quint16 Port() const { return LocalPort(FSocket.Descriptor()); }

private:
    TSocketHandle FSocket;
};

// One end of a link spoken by hand (blocking, with a time limit), to play a
// peer that misbehaves or to look at the bytes a side writes.
class TRawPeer
{
public:
    explicit TRawPeer(TPeerLinkPtr link) : FLink(std::move(link)) {}

    bool Write(const QByteArray& bytes);
    bool WriteFrame(quint32 code, const QString& text) { return Write(EncodeFrame(code, text)); }
    // Exactly size bytes, or null when they did not come in time.
    std::optional<QByteArray> Read(qsizetype size);
    std::optional<TTransferFrame> ReadFrame();
    void Close() { FLink->Shutdown(); }

private:
    TPeerLinkPtr FLink;
};
