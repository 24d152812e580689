// Child processes and loopback ports for the tests that run programs and servers.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/commands.h"

// Runs a child program under a time limit with its output captured through a pipe, beside small
// helpers for finding programs, probing loopback ports and writing files. runCommand forks, reads
// the pipe until end of file or the deadline, then collects the exit status through reap.
// Deadlines are absolute times from now(), so both waits share one clock that setting the system
// time does not move.
std::vector<char *> execArgs(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Waits for the child until the deadline; true when it was reaped.
bool reap(pid_t pid, int &status, double deadline)
{
    for (;;) {
        // WNOHANG returns 0 while the child still runs, so the deadline gets checked between 20 ms
        // sleeps; ECHILD means there is no child left to wait for.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (now() >= deadline)
            return false;
        usleep(20000);
    }
}

// The tools live in sbin as well as bin; ctest's PATH may lack sbin.
std::string findProgram(const std::string &name)
{
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // Appended last, so a match in the caller's own PATH wins.
    path += ":/usr/sbin:/usr/bin:/sbin:/bin";
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// A port on the loopback address that nothing listens on right now.
int freeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    // The port is still 0 here, which lets the kernel pick a free one; getsockname then reads back
    // its choice.
    if (bind(s, (sockaddr *)&addr, sizeof(addr)) == 0 && getsockname(s, (sockaddr *)&addr, &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

bool canConnect(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons((uint16_t)port);
    bool ok = connect(s, (sockaddr *)&addr, sizeof(addr)) == 0;
    close(s);
    return ok;
}

bool writeTextFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may fail only when it reaches the file, so the result is taken after the
    // flush.
    return (bool)out.flush();
}

CommandResult runCommand(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                         int timeoutSeconds)
{
    CommandResult result;
    int fds[2];
    if (argv.empty() || pipe(fds) != 0)
        return result;
    std::vector<char *> args = execArgs(argv); // made before the fork: the child only execs
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // putenv keeps the pointer itself, hence the copy; a PATH entry set here also steers the
        // search of execvp.
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid); // before any kill(-pid), whichever of the two runs first
    // While the parent held this write end open, read would never report end of file.
    close(fds[1]);
    double deadline = now() + timeoutSeconds;
    char buf[4096];
    for (;;) {
        // Recomputed each round, so output does not extend the limit: with 30 seconds, 10 seconds
        // in, 20000 ms remain.
        int wait = (int)((deadline - now()) * 1000);
        if (wait <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, wait) <= 0)
            continue;
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0)
            break;
        result.output.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    // End of output is not yet exit: a child that closed its output gets until one second past the
    // deadline, then counts as timed out.
    if (result.timedOut || !reap(pid, status, deadline + 1)) {
        result.timedOut = true;
        // The negative pid reaches the whole group, including the child's own children that stayed
        // in it; the blocking waitpid then leaves no zombie.
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

