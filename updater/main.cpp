/*
 * Passes the process's arguments to RunUpdaterCommandLine and returns its exit code.
 */
#include "untUpdaterCommandLine.h"

int main(int argc, char** argv)
{
    return RunUpdaterCommandLine(argc, argv);
}
