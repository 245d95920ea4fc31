/*
 * Accepts loopback connections and runs each as a chain of asynchronous reads whose frames either
 * register the client in a room, are answered, or are passed on as audio to the other registered
 * clients of that room. Outgoing bytes, whether replies, relayed audio or raw bytes from a
 * command, meet in Send, which queues them per session so that writes never overlap; jitter, when
 * set, holds relayed audio back before that point. The handlers capture the server by raw pointer,
 * so it must outlive the running of the io_context.
 */
#include "CastServer.h"

#include <asio/write.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>

TCastServer::TCastServer(asio::io_context& io, TCastServerOptions options)
    : FIo(io), FOptions(options),
      FAcceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), options.Port))
{
    Accept();
}

uint16_t TCastServer::Port() const
{
    // Asks the socket, not FOptions: with port 0 the system picks the number at bind time.
    return FAcceptor.local_endpoint().port();
}

void TCastServer::Command(const std::string& line)
{
    if (line == "drop") {
        // Walks a copy because Drop removes the session from FSessions, which would invalidate the
        // iterator in use.
        for (const TSessionPtr& session : std::list<TSessionPtr>(FSessions))
            Drop(session);
    } else if (line.rfind("raw ", 0) == 0) {
        std::vector<uint8_t> bytes;
        // Digits start after the four characters of "raw ". "raw 0aff" gives 0x0a and 0xff; in
        // "raw 0af" the lone last digit is left out.
        for (size_t at = 4; at + 1 < line.size(); at += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(at, 2), nullptr, 16)));
        for (const TSessionPtr& session : FSessions)
            Send(session, bytes);
    } else if (line == "stats") {
        std::printf("STATS relayed=%ld maxqueue=%d\n", FRelayed, FMaxQueue);
        std::fflush(stdout);
    }
}

void TCastServer::Accept()
{
    FAcceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        if (error)
            return;
        socket.set_option(asio::ip::tcp::no_delay(true));
        auto session = std::make_shared<TSession>(std::move(socket));
        FSessions.push_back(session);
        Read(session);
        // Only a successful accept starts the next one.
        Accept();
    });
}

void TCastServer::Read(const TSessionPtr& session)
{
    // The captured session pointer keeps Chunk alive until the read completes, even if Drop has
    // already taken the session off the list.
    session->Socket.async_read_some(
        asio::buffer(session->Chunk), [this, session](const std::error_code& error, size_t size) {
            if (error)
                return Drop(session);
            const bool wellFormed =
                session->Reader.Feed(std::span<const uint8_t>(session->Chunk.data(), size),
                                     [&](const sonyx::TCastFrame& frame) { HandleFrame(session, frame); });
            if (!wellFormed)
                return Drop(session);
            // A "drop" command may close the socket after this read completed but before its
            // handler ran.
            if (session->Socket.is_open())
                Read(session);
        });
}

void TCastServer::HandleFrame(const TSessionPtr& session, const sonyx::TCastFrame& frame)
{
    if (frame.Kind == sonyx::cast::KindAudio) {
        if (session->Registered)
            Relay(session, frame);
    } else if (frame.CommandId == sonyx::cast::CommandRegister) {
        Register(session, sonyx::CommandText(frame.Payload));
    } else if (frame.CommandId == sonyx::cast::CommandPing && FOptions.PingReply) {
        Send(session, sonyx::EncodeCommandFrame(sonyx::cast::CommandPing, {}));
    }
}

void TCastServer::Register(const TSessionPtr& session, const std::string& text)
{
    rapidjson::Document request;
    std::string error;
    const bool parsed = sonyx::ParseCommandJson(text, request, error);
    if (!parsed)
        std::fprintf(stderr, "register request refused: %s\n", error.c_str());
    const bool valid = parsed && request.IsObject() && request.HasMember("UUID") &&
                       request["UUID"].IsString() && request.HasMember("RUID") && request["RUID"].IsString();
    // A failed request also clears an earlier registration, and the client gets a false result
    // while the connection stays open.
    session->Registered = valid && FOptions.RegisterResult;
    if (valid)
        session->Room = request["RUID"].GetString();
    Send(session, sonyx::EncodeCommandFrame(sonyx::cast::CommandRegister,
                                            session->Registered ? R"({"RSLT":true})" : R"({"RSLT":false})"));
}

void TCastServer::Relay(const TSessionPtr& from, const sonyx::TCastFrame& frame)
{
    // Encoded once; each receiver then gets its own copy, since Deliver takes the vector by value.
    const std::vector<uint8_t> bytes =
        sonyx::EncodeAudioFrame(frame.Payload, frame.Level, frame.IsSpeech, frame.Echo);
    for (const TSessionPtr& to : FSessions)
        if (to != from && to->Registered && to->Room == from->Room)
            Deliver(to, bytes);
    // Counts relayed frames, not receivers: a frame in a room of three adds one, and so does one
    // nobody else hears.
    ++FRelayed;
}

void TCastServer::Deliver(const TSessionPtr& to, std::vector<uint8_t> bytes)
{
    if (FOptions.JitterMs <= 0)
        return Send(to, std::move(bytes));
    std::uniform_int_distribution<int> delay(0, FOptions.JitterMs);
    // With a jitter of 50, a frame at 0 ms drawing 40 is due at 40. One at 10 ms drawing 5 would
    // be due at 15, but is held to 40 as well.
    const auto at = std::max(to->LastDelivery,
                             std::chrono::steady_clock::now() + std::chrono::milliseconds(delay(FRandom)));
    to->LastDelivery = at;
    FMaxQueue = std::max(FMaxQueue, ++to->Delayed);
    auto timer = std::make_shared<asio::steady_timer>(FIo, at);
    // The handler owns its timer, as destroying the timer would cancel the wait.
    timer->async_wait([this, to, timer, bytes = std::move(bytes)](const std::error_code&) mutable {
        --to->Delayed;
        if (to->Socket.is_open())
            Send(to, std::move(bytes));
    });
}

void TCastServer::Send(const TSessionPtr& session, std::vector<uint8_t> bytes)
{
    session->Outgoing.push_back(std::move(bytes));
    // The entry being written stays at the front, so a size above one means a write is running and
    // its handler will get to this one.
    if (session->Outgoing.size() == 1)
        Write(session);
}

void TCastServer::Write(const TSessionPtr& session)
{
    asio::async_write(session->Socket, asio::buffer(session->Outgoing.front()),
                      [this, session](const std::error_code& error, size_t) {
                          if (error)
                              return Drop(session);
                          session->Outgoing.pop_front();
                          if (!session->Outgoing.empty())
                              Write(session);
                      });
}

void TCastServer::Drop(const TSessionPtr& session)
{
    std::error_code ignored;
    // Closing aborts pending operations, whose handlers may call Drop again; the second close and
    // remove then change nothing.
    session->Socket.close(ignored);
    FSessions.remove(session);
}
