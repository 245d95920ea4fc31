#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The loopback cast test server as a child process, stopped on destruction.
class TCastServerProcess
{
public:
    explicit TCastServerProcess(const std::vector<std::string>& arguments = {});
    ~TCastServerProcess();
    TCastServerProcess(const TCastServerProcess&) = delete;
    TCastServerProcess& operator=(const TCastServerProcess&) = delete;

    unsigned short Port() const { return FPort; }
    // One command line on the server's standard input ("drop", "raw <hex>", "stats").
    void Command(const std::string& line);
    // The next line the server prints.
    std::string ReadLine();

private:
    pid_t FPid = -1;
    int FInput = -1;
    int FOutput = -1;
    unsigned short FPort = 0;
};
