// Child processes and loopback ports for the tests that run programs and servers.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What a finished command left behind.
struct CommandResult {
    int status = -1;      // exit status, -1 when it did not exit normally or timed out
    bool timedOut = false;
    std::string output;   // standard output and standard error together
};

// Runs argv[0] (searched in PATH) with extra environment entries "NAME=value",
// standard input from /dev/null; kills it (and its process group) after timeoutSeconds.
CommandResult runCommand(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                         int timeoutSeconds = 30);

// The argument vector of argv for exec (its strings, then a null), valid while argv lives.
std::vector<char *> execArgs(const std::vector<std::string> &argv);

// Seconds on the monotonic clock.
double now();
// Waits for the child until the deadline (on now()'s clock); true when it was reaped.
bool reap(pid_t pid, int &status, double deadline);

// The full path of a program in PATH or the sbin and bin folders; "" when there is none.
std::string findProgram(const std::string &name);

// A port on the loopback address that nothing listens on right now; 0 when none was found.
int freeLoopbackPort();
// True when something accepts connections on the loopback port.
bool canConnect(int port);

// Writes a file, true when all of it was written.
bool writeTextFile(const std::string &path, const std::string &text);
