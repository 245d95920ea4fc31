/*
 * Runs the cast test server as a child process, with one pipe to its standard input and one from
 * its standard output. The constructor blocks until the child prints its port, so a finished
 * object can be connected to at once. Closing the input asks the server to stop.
 */
#include "CastServerProcess.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TCastServerProcess::TCastServerProcess(const std::vector<std::string>& arguments)
{
    int toServer[2];
    int fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> command{SONYX_CASTTESTSERVER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        dup2(toServer[0], STDIN_FILENO);
        dup2(fromServer[1], STDOUT_FILENO);
        // Otherwise the child would hold its own input open and never see it end.
        close(toServer[1]);
        close(fromServer[0]);
        execv(argv[0], argv.data());
        // Reached only if execv fails. The parent then reads an empty line and throws.
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    FInput = toServer[1];
    FOutput = fromServer[0];
    const std::string line = ReadLine();
    if (line.rfind("PORT ", 0) != 0)
        throw std::runtime_error("the cast test server did not start: " + line);
    FPort = static_cast<unsigned short>(std::stoi(line.substr(5)));
}

TCastServerProcess::~TCastServerProcess()
{
    close(FInput); // end of input stops the server
    int status = 0;
    // Polls for up to about two seconds. Once the child is reaped, the next waitpid returns -1 and
    // the kill is skipped.
    for (int wait = 0; wait < 200 && waitpid(FPid, &status, WNOHANG) == 0; ++wait)
        usleep(10000);
    if (waitpid(FPid, &status, WNOHANG) == 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
    }
    close(FOutput);
}

void TCastServerProcess::Command(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(FInput, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the cast test server does not take commands");
}

std::string TCastServerProcess::ReadLine()
{
    std::string line;
    char character = 0;
    // Single-byte reads leave everything after the newline in the pipe for the next call.
    while (read(FOutput, &character, 1) == 1 && character != '\n')
        line += character;
    return line;
}
