// A loopback cast server for tests and local trials: registers users in rooms,
// relays audio frames between the users of one room, and on request drops
// connections, delays frames with jitter or sends raw bytes.
//
//   sonyx-casttestserver [--port N] [--register-result true|false] [--jitter-ms N] [--no-ping-reply]
//
// Prints "PORT <n>" once listening on 127.0.0.1. Commands on standard input:
// "drop" closes every connection, "raw <hex>" sends bytes to every connection,
// "stats" prints "STATS relayed=<n> maxqueue=<n>"; end of input stops the server.
#include "CastServer.h"

#include <asio/post.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    TCastServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--port" && hasValue)
            options.Port = static_cast<uint16_t>(std::stoi(argv[++i]));
        else if (argument == "--register-result" && hasValue)
            options.RegisterResult = std::string(argv[++i]) == "true";
        else if (argument == "--jitter-ms" && hasValue)
            options.JitterMs = std::stoi(argv[++i]);
        else if (argument == "--no-ping-reply")
            options.PingReply = false;
        else {
            std::fprintf(stderr, "unknown argument: %s\n", argument.c_str());
            return 2;
        }
    }
    asio::io_context io;
    TCastServer server(io, options);
    std::printf("PORT %u\n", server.Port());
    std::fflush(stdout);
    std::thread commands([&] {
        std::string line;
        while (std::getline(std::cin, line))
            asio::post(io, [&server, line] { server.Command(line); });
        asio::post(io, [&io] { io.stop(); });
    });
    io.run();
    commands.join();
    return 0;
}
