/*
 * Declares a single-threaded relay server whose per-connection state lives in shared sessions. The
 * list holds the connected ones, while pending reads, writes and timers hold their own references,
 * so a dropped session lasts until its last handler is done. There are no locks, so Command has to
 * be posted to the io_context when input comes from another thread.
 */
#pragma once

#include "CastFrame.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <random>
#include <string>

struct TCastServerOptions
{
    uint16_t Port = 0;
    bool RegisterResult = true;
    // Upper bound of the random delay, inclusive; zero or less sends relayed frames at once.
    int JitterMs = 0;
    bool PingReply = true;
};

// The cast server on 127.0.0.1; everything runs on the io_context's thread.
class TCastServer
{
public:
    TCastServer(asio::io_context& io, TCastServerOptions options);
    uint16_t Port() const;
    // One line of the standard input.
    void Command(const std::string& line);

private:
    struct TSession
    {
        explicit TSession(asio::ip::tcp::socket socket) : Socket(std::move(socket)) {}
        asio::ip::tcp::socket Socket;
        sonyx::TCastFrameReader Reader;
        std::array<uint8_t, 65536> Chunk{};
        // The front buffer must stay in place until its write completes; appending to a deque
        // leaves it where it is.
        std::deque<std::vector<uint8_t>> Outgoing;
        bool Registered = false;
        std::string Room;
        // Delayed frames leave in order: none before the one ahead of it.
        std::chrono::steady_clock::time_point LastDelivery;
        int Delayed = 0;
    };
    using TSessionPtr = std::shared_ptr<TSession>;

    void Accept();
    void Read(const TSessionPtr& session);
    void HandleFrame(const TSessionPtr& session, const sonyx::TCastFrame& frame);
    void Register(const TSessionPtr& session, const std::string& text);
    void Relay(const TSessionPtr& from, const sonyx::TCastFrame& frame);
    void Deliver(const TSessionPtr& to, std::vector<uint8_t> bytes);
    void Send(const TSessionPtr& session, std::vector<uint8_t> bytes);
    void Write(const TSessionPtr& session);
    void Drop(const TSessionPtr& session);

    asio::io_context& FIo;
    TCastServerOptions FOptions;
    asio::ip::tcp::acceptor FAcceptor;
    std::list<TSessionPtr> FSessions;
    // The fixed seed repeats the same generator sequence in each run.
    std::mt19937 FRandom{12345};
    long FRelayed = 0;
    // Highest Delayed count reached by a single session; stays 0 without jitter.
    int FMaxQueue = 0;
};
