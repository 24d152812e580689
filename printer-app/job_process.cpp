// A job's children and the pump between them, the app and the device.  Every
// descriptor is close-on-exec and every child closes all it inherited beyond
// its three standard ones: jobs of other printers fork at the same time, and a
// pipe end kept open by another job's child would hold this job's pipes open.

#include "printer-app/job_process.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Runs a job as a chain of child processes, each one's output piped into the next, and carries the
// bytes from the caller to the first and from the last to the device sink. The order is start(),
// then write() when start() was given no input file, then finish() for the outcome; the destructor
// kills and clears up what is left. pump() does the moving for both write() and finish(), and
// watches for cancelling, stalls and a failing device. fail() keeps the reason that finish()
// reports. The free functions find the programs and limits a job needs and prepare text for
// options and logs.
double monotonic(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// A number from 1 to 1000000, or the fallback for anything else: "90" gives 90, while "90s", "0"
// and an empty text give the fallback. So a limit cannot be switched off by setting it to 0.
unsigned env_number(const char *name, unsigned fallback)
{
    const char *s = getenv(name);
    if (!s || !*s)
        return fallback;
    char *end = nullptr;
    unsigned long v = strtoul(s, &end, 10);
    return (*end || v == 0 || v > 1000000) ? fallback : (unsigned)v;
}

std::string own_directory(void)
{
    char path[PATH_MAX];
    // readlink does not end the text with a zero byte, so one byte of the buffer is kept back for
    // it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    std::string p(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

bool executable(const std::string &path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// The base of the children's private temporary folders: the server's own TMPDIR or /tmp.
std::string temp_base(void)
{
    const char *t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

} // namespace

// Each variable replaces one default when it holds a usable number. The time allowed to a
// cancelled job, cancelSeconds, has no variable here.
KavriJobLimits kavriAppJobLimits(void)
{
    KavriJobLimits l;
    l.cpuSeconds = env_number("KAVRI_APP_JOB_CPU_SECONDS", l.cpuSeconds);
    l.memoryMegabytes = env_number("KAVRI_APP_JOB_MEMORY_MB", l.memoryMegabytes);
    l.stallSeconds = env_number("KAVRI_APP_JOB_STALL_SECONDS", l.stallSeconds);
    l.offlineSeconds = env_number("KAVRI_APP_OFFLINE_SECONDS", l.offlineSeconds);
    return l;
}

std::string kavriAppFindFilter(const std::string &name)
{
    // A folder named in the environment is the only one searched: a filter missing there gives ""
    // rather than one from another installation.
    if (const char *dir = getenv("KAVRI_APP_FILTER_DIR"); dir && *dir)
        return executable(std::string(dir) + "/" + name) ? std::string(dir) + "/" + name : "";
    // Next comes the folder of the running program, so that a build uses the filters built with it
    // before any installed ones.
    std::string beside = own_directory() + "/" + name;
    if (executable(beside))
        return beside;
#ifdef KAVRI_CUPS_FILTER_DIR
    std::string installed = std::string(KAVRI_CUPS_FILTER_DIR) + "/" + name;
    if (executable(installed))
        return installed;
#endif
    std::string cups = "/usr/lib/cups/filter/" + name;
    return executable(cups) ? cups : "";
}

std::string kavriAppFindGhostscript(void)
{
#ifdef KAVRI_GHOSTSCRIPT
    if (executable(KAVRI_GHOSTSCRIPT))
        return KAVRI_GHOSTSCRIPT;
#endif
    const char *path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The loop runs up to and including the text's length, which ends it cleanly after the last
    // entry: "/a:/b" gives "/a" at 0 and "/b" at 3, then start is 6 and past the length of 5.
    // Empty entries are skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // Only absolute folders: a relative PATH entry would follow the server's working folder.
        if (!dir.empty() && dir[0] == '/' && executable(dir + "/gs"))
            return dir + "/gs";
        start = end + 1;
    }
    return "";
}

// The PPD of a build tree, relative to the program's folder, goes before the installed one; ""
// when neither can be read.
std::string kavriAppFindPPD(void)
{
    std::string build = own_directory() + "/../ppd/kt4.ppd";
    if (access(build.c_str(), R_OK) == 0)
        return build;
#ifdef KAVRI_APP_PPD
    if (access(KAVRI_APP_PPD, R_OK) == 0)
        return KAVRI_APP_PPD;
#endif
    return "";
}

std::string kavriAppQuoteOption(const std::string &name, const std::string &value)
{
    std::string out = name + "=";
    for (unsigned char c : value) {
        // cupsParseOptions takes a backslash as "the next byte as it is" everywhere.
        if (!isalnum(c) && !strchr("%-_.,:/+@~", c))
            out += '\\';
        out += (char)c;
    }
    return out;
}

std::string kavriAppCutText(const char *text, size_t max)
{
    std::string out = text ? text : "";
    if (out.size() > max) {
        // Steps back over UTF-8 continuation bytes so that no character is split. For "aé" (bytes
        // 61 C3 A9) and a max of 2, byte 2 is a continuation, so the cut moves to 1 and "a"
        // remains.
        size_t cut = max;
        while (cut > 0 && ((unsigned char)out[cut] & 0xC0) == 0x80)
            cut--;
        out.resize(cut);
    }
    // Control characters become spaces, which keeps a message of a child on one line of the log.
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

KavriJobProcess::KavriJobProcess(pappl_job_t *job, KavriStreamSink &sink, const KavriJobLimits &limits)
    : job_(job), sink_(sink), limits_(limits)
{
}

KavriJobProcess::~KavriJobProcess()
{
    if (inFd_ >= 0)
        close(inFd_);
    if (outFd_ >= 0)
        close(outFd_);
    for (Child &c : children_) {
        // Only children not yet reaped are signalled, because the number of a reaped one may
        // belong to another process by now.
        if (!c.exited && c.pid > 0) {
            // The group is killed for the sake of what the child started, and the child by its own
            // number in case it has not yet reached its setpgid call.
            kill(-c.pid, SIGKILL);
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &c.status, 0);
        }
        if (c.errFd >= 0)
            close(c.errFd);
    }
    // The folders go last, when the children have been waited for and can no longer write into
    // them. The error code form keeps remove_all from throwing out of a destructor.
    for (const std::string &dir : tmpDirs_) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

// With a negative inputFd the caller feeds the chain through write(); otherwise the first stage
// reads inputFd, which stays the caller's to close. On false some stages may already be running:
// the destructor ends them.
bool KavriJobProcess::start(const std::vector<Stage> &stages, int inputFd)
{
    int input = inputFd;
    bool ownInput = false;
    if (input < 0) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) {
            fail(std::string("Unable to start the job: ") + strerror(errno));
            return false;
        }
        input = p[0];
        inFd_ = p[1];
        ownInput = true;
        // A blocking write could hang while the children wait for their own output to be read;
        // pump() must be free to turn to the other pipes.
        fcntl(inFd_, F_SETFL, O_NONBLOCK);
    }
    for (size_t i = 0; i < stages.size(); i++) {
        const Stage &s = stages[i];
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            fail(std::string("Unable to start the job: ") + strerror(errno));
            return false;
        }
        std::string pattern = temp_base() + "/kavri-job-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so it needs a writable copy that ends in
        // a zero byte.
        std::vector<char> dir(pattern.begin(), pattern.end());
        dir.push_back('\0');
        if (!mkdtemp(dir.data())) {
            fail(std::string("Unable to make the job's temporary folder: ") + strerror(errno));
            return false;
        }
        tmpDirs_.push_back(dir.data());

        // Everything the child needs is made before the fork: after it only system calls.
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C",
                                        std::string("TMPDIR=") + dir.data(), std::string("HOME=") + dir.data()};
        for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *v = getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
        env.insert(env.end(), s.env.begin(), s.env.end());
        // These arrays point into the strings of s.args and env, so env must be complete by now:
        // adding to it later could move its strings.
        std::vector<char *> argv, envp;
        for (const std::string &a : s.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        // The soft CPU limit brings SIGXCPU, the hard one five seconds later SIGKILL for a program
        // that carries on. Megabytes are widened before the shift, as the largest allowed values
        // would not fit into 32 bits.
        rlimit cpu = {limits_.cpuSeconds, limits_.cpuSeconds + 5};
        rlimit mem = {(rlim_t)limits_.memoryMegabytes << 20, (rlim_t)limits_.memoryMegabytes << 20};
        rlimit core = {0, 0};
        const char *cwd = tmpDirs_.back().c_str();

        pid_t pid = fork();
        if (pid < 0) {
            close(out[0]), close(out[1]), close(err[0]), close(err[1]);
            fail(std::string("Unable to start the job: ") + strerror(errno));
            return false;
        }
        if (pid == 0) {
            // The kernel sends this signal when the thread that forked ends, not just the process,
            // so start() must be called from a thread that lives as long as the job.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A group of its own: a kill reaches whatever the program started.
            setpgid(0, 0);
            // An ignored signal stays ignored across execve. The default is restored so that a
            // stage ends when its reader is gone.
            signal(SIGPIPE, SIG_DFL);
            setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
            setrlimit(RLIMIT_AS, &mem);
#else
            (void)mem;
#endif
            setrlimit(RLIMIT_CORE, &core);
            // The copies made by dup2 do not carry close-on-exec and survive execve. They must be
            // made before the next call closes everything from 3 up, the pipe ends among them.
            dup2(input, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            syscall(SYS_close_range, 3U, ~0U, 0U);
            if (chdir(cwd) != 0)
                _exit(127);
            execve(s.program.c_str(), argv.data(), envp.data());
            // _exit leaves out the exit handlers and buffered output copied from the server.
            // finish() sees a program that could not be run as exit status 127.
            _exit(127);
        }
        // The parent must drop its write ends, or the pipes would never reach their end when the
        // child exits.
        close(out[1]);
        close(err[1]);
        // Closes the read end this function made: its own input pipe for the first stage, the
        // previous stage's output for later ones. A descriptor passed in by the caller is left
        // open.
        if (input >= 0 && (ownInput || i > 0))
            close(input);
        // This stage's output becomes the next one's input; after the last stage it is what pump()
        // reads for the device.
        input = out[0];
        Child c;
        c.label = s.label;
        c.pid = pid;
        c.errFd = err[0];
        // readMessages() reads until nothing is left, which would block on an ordinary descriptor.
        fcntl(c.errFd, F_SETFL, O_NONBLOCK);
        children_.push_back(c);
        papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Started %s (%s), process %d.", s.label.c_str(), s.program.c_str(),
                    (int)pid);
    }
    outFd_ = input;
    fcntl(outFd_, F_SETFL, O_NONBLOCK);
    lastProgress_ = monotonic();
    return true;
}

// The first reason is kept, since later failures are mostly its consequences.
void KavriJobProcess::fail(const std::string &why)
{
    if (!failed_) {
        failed_ = true;
        reason_ = why;
    }
}

void KavriJobProcess::cancelChildren()
{
    cancelSent_ = true;
    // From here this deadline takes the place of the stall limit in pump(), which kills the
    // children once it has passed.
    cancelDeadline_ = monotonic() + limits_.cancelSeconds;
    papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "Cancelled: the card in progress is finished.");
    // The filter finishes the card it has started; what comes before it stops.
    for (Child &c : children_)
        if (!c.exited)
            kill(c.pid, SIGTERM);
    // The first program sees the end of its input, and later calls of write() return false.
    if (inFd_ >= 0) {
        close(inFd_);
        inFd_ = -1;
    }
}

void KavriJobProcess::killChildren(const char *why)
{
    fail(why);
    papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", why);
    for (Child &c : children_)
        if (!c.exited) {
            kill(-c.pid, SIGKILL);
            kill(c.pid, SIGKILL);
            c.killedForLimit = true;
        }
    // Starts the five seconds after which pump() gives up on pipes that are still open.
    killTime_ = monotonic();
    if (inFd_ >= 0) {
        close(inFd_);
        inFd_ = -1;
    }
}

void KavriJobProcess::messageLine(Child &c, const std::string &raw)
{
    std::string line = kavriAppCutText(raw.c_str(), 2048);
    static const struct {
        const char *prefix;
        pappl_loglevel_t level;
    } kinds[] = {{"ERROR:", PAPPL_LOGLEVEL_ERROR}, {"CRIT:", PAPPL_LOGLEVEL_ERROR},  {"WARNING:", PAPPL_LOGLEVEL_WARN},
                 {"NOTICE:", PAPPL_LOGLEVEL_INFO}, {"INFO:", PAPPL_LOGLEVEL_INFO},  {"DEBUG:", PAPPL_LOGLEVEL_DEBUG},
                 {"DEBUG2:", PAPPL_LOGLEVEL_DEBUG}, {"PAGE:", PAPPL_LOGLEVEL_DEBUG}, {"ATTR:", PAPPL_LOGLEVEL_DEBUG},
                 {"STATE:", PAPPL_LOGLEVEL_DEBUG}};
    for (const auto &k : kinds) {
        // The colon belongs to the prefix, so "DEBUG2: x" is not taken for a "DEBUG:" line.
        size_t n = strlen(k.prefix);
        if (line.compare(0, n, k.prefix) != 0)
            continue;
        std::string text = line.substr(n);
        while (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        // A later ERROR line replaces an earlier one, both for the child, whose failure text
        // finish() builds from it, and for the job as a whole.
        if (k.level == PAPPL_LOGLEVEL_ERROR && !text.empty())
            messages_.lastError = c.lastError = text;
        if (strcmp(k.prefix, "PAGE:") == 0)
            messages_.pages++;
        // The cap keeps a child that reports without end from filling the server's memory.
        if (strcmp(k.prefix, "INFO:") == 0 && text.compare(0, 5, "Card ") == 0 && messages_.cards.size() < 10000)
            messages_.cards.push_back(text);
        papplLogJob(job_, k.level, "%s: %s", c.label.c_str(), text.c_str());
        return;
    }
    // A program that does not speak the filter protocol (Ghostscript): every line may be its error.
    if (line.find_first_not_of(' ') == std::string::npos)
        return;
    papplLogJob(job_, PAPPL_LOGLEVEL_WARN, "%s: %s", c.label.c_str(), line.c_str());
    // Its first "Error:" line says what went wrong; the lines after it are its state.
    std::string text = line.substr(line.find_first_not_of(' '));
    // Until an error line comes, each line replaces the one before as the possible cause; the
    // first error line then stays. After "loading", "Error: /undefined" and "Operand stack:" the
    // kept text is "Error: /undefined".
    bool errorLine = text.compare(0, 6, "Error:") == 0 || text.find("**** Error") != std::string::npos;
    if (errorLine && !c.errorSeen) {
        c.errorSeen = true;
        messages_.lastError = c.lastError = text;
    } else if (!c.errorSeen) {
        messages_.lastError = c.lastError = text;
    }
}

void KavriJobProcess::readMessages(Child &c)
{
    char buf[4096];
    for (;;) {
        ssize_t n = read(c.errFd, buf, sizeof(buf));
        if (n > 0) {
            // Messages count as progress too, so a program that reports while it computes is not
            // taken for stalled.
            lastProgress_ = monotonic();
            for (ssize_t i = 0; i < n; i++) {
                // A line may be spread over several reads: "ERR" and then "OR: x" with its newline
                // make one message. Beyond 4096 bytes the rest of a line is dropped up to its
                // newline, and carriage returns are left out.
                if (buf[i] == '\n') {
                    messageLine(c, c.partial);
                    c.partial.clear();
                } else if (c.partial.size() < 4096 && buf[i] != '\r') {
                    c.partial += buf[i];
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // End of the child's messages.
        if (!c.partial.empty())
            messageLine(c, c.partial);
        c.partial.clear();
        close(c.errFd);
        c.errFd = -1;
        return;
    }
}

// Without closing it returns once all the data is written or the input is shut, serving the other
// pipes meanwhile. With closing it goes on until output and messages have all reached their end.
// True means that nothing has failed so far.
bool KavriJobProcess::pump(const unsigned char *data, size_t size, bool closing)
{
    size_t done = 0;
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        if (!cancelSent_ && papplJobIsCanceled(job_))
            cancelChildren();
        double t = monotonic();
        if (cancelSent_ && t > cancelDeadline_ && !failed_)
            killChildren("The cancelled job did not end in time and was stopped.");
        // Progress is any byte taken by the first program, given out by the last, or written as a
        // message. A cancelled job is left to its own deadline.
        if (!cancelSent_ && !failed_ && t - lastProgress_ > limits_.stallSeconds) {
            char why[160];
            snprintf(why, sizeof(why), "The job stopped making progress for %u seconds and was stopped.",
                     limits_.stallSeconds);
            killChildren(why);
        }
        bool wantWrite = !closing && inFd_ >= 0 && done < size;
        // Comes after the checks above, so a job killed in this round returns false at once.
        if (!closing && !wantWrite)
            return inFd_ >= 0 && !failed_;
        bool errOpen = false;
        for (const Child &c : children_)
            errOpen = errOpen || c.errFd >= 0;
        if (closing && outFd_ < 0 && !errOpen)
            return !failed_;
        // Killed, yet something still holds the pipes open: stop listening.
        if (killTime_ > 0 && t - killTime_ > 5) {
            if (outFd_ >= 0)
                close(outFd_);
            outFd_ = -1;
            for (Child &c : children_)
                if (c.errFd >= 0) {
                    close(c.errFd);
                    c.errFd = -1;
                }
            if (inFd_ >= 0)
                close(inFd_);
            inFd_ = -1;
            return false;
        }

        std::vector<pollfd> fds;
        if (wantWrite)
            fds.push_back({inFd_, POLLOUT, 0});
        if (outFd_ >= 0)
            fds.push_back({outFd_, POLLIN, 0});
        for (const Child &c : children_)
            if (c.errFd >= 0)
                fds.push_back({c.errFd, POLLIN, 0});
        if (fds.empty()) {
            // The chain is gone while we still had input for it.
            if (inFd_ >= 0) {
                close(inFd_);
                inFd_ = -1;
            }
            continue;
        }
        // The timeout of half a second brings the loop back to the cancel and time checks even
        // when no pipe has anything to do.
        if (poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) {
            fail(std::string("Unable to follow the job's programs: ") + strerror(errno));
            return false;
        }
        for (const pollfd &p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == inFd_ && wantWrite) {
                ssize_t n = ::write(inFd_, data + done, size - done);
                if (n > 0) {
                    // A pipe may take only part of the block; the rest follows in later rounds.
                    done += (size_t)n;
                    lastProgress_ = monotonic();
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The first program took no more input: its status will say why.
                    close(inFd_);
                    inFd_ = -1;
                }
            } else if (p.fd == outFd_) {
                ssize_t n = read(outFd_, buffer.data(), buffer.size());
                if (n > 0) {
                    lastProgress_ = monotonic();
                    // After the device has failed, output is still read but thrown away, so that
                    // the pipe can run to its end.
                    if (!deviceFailed_) {
                        if (sink_.write(buffer.data(), (size_t)n))
                            bytesOut_ += (unsigned long long)n;
                        else {
                            deviceFailed_ = true;
                            killChildren("The printer stopped taking data.");
                        }
                    }
                    // Taken again after the sink's write: a slow device can hold that call for
                    // long, and the wait must not count as a stall of the programs.
                    lastProgress_ = monotonic();
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(outFd_);
                    outFd_ = -1;
                }
            } else {
                for (Child &c : children_)
                    if (c.errFd == p.fd)
                        readMessages(c);
            }
        }
    }
}

bool KavriJobProcess::write(const void *data, size_t size)
{
    // Also false when start() was given an input file, as there is then no pipe to write to. True
    // says that the first program's pipe took the bytes, not that they are printed.
    if (failed_ || inFd_ < 0)
        return false;
    return pump(static_cast<const unsigned char *>(data), size, false);
}

bool KavriJobProcess::reapAll(bool block)
{
    bool all = true;
    for (Child &c : children_) {
        if (c.exited)
            continue;
        pid_t r = waitpid(c.pid, &c.status, block ? 0 : WNOHANG);
        // A child the system no longer knows (ECHILD) counts as ended; otherwise finish() would
        // wait for it until its deadline.
        if (r == c.pid || (r < 0 && errno == ECHILD))
            c.exited = true;
        else
            all = false;
    }
    return all;
}

bool KavriJobProcess::finish()
{
    // The end of input lets the first program finish, and the end then passes down the chain.
    // Without this the closing pump() would wait for output that never ends.
    if (inFd_ >= 0) {
        close(inFd_);
        inFd_ = -1;
    }
    pump(nullptr, 0, true);
    // Output and messages are closed: the children are ending (or were killed).
    double deadline = monotonic() + 10;
    // A program can close its pipes and still run on, so the wait is limited to ten seconds; what
    // remains is killed and then waited for without a limit.
    while (!reapAll(false)) {
        if (monotonic() > deadline) {
            for (Child &c : children_)
                if (!c.exited) {
                    kill(-c.pid, SIGKILL);
                    kill(c.pid, SIGKILL);
                }
            reapAll(true);
            break;
        }
        usleep(5000);
    }
    bool canceled = cancelSent_;
    for (Child &c : children_) {
        papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "%s ended with status %d.", c.label.c_str(), c.status);
        // When the reason is already known or the job was cancelled, the statuses are logged only.
        // Otherwise the first failed stage in chain order gives the reason.
        if (failed_ || canceled)
            continue;
        if (WIFSIGNALED(c.status)) {
            int sig = WTERMSIG(c.status);
            const char *name = sigdescr_np(sig);
            std::string why = c.label + " stopped with signal " + std::to_string(sig) + " (" +
                              (name ? name : "unknown") + ").";
            // The reason is shown as a sentence, so a label "filter" killed by signal 9 reads
            // "Filter stopped with signal 9 (Killed)."
            why[0] = (char)toupper((unsigned char)why[0]);
            fail(why);
        } else if (WIFEXITED(c.status) && WEXITSTATUS(c.status) != 0) {
            std::string why = c.label + " failed";
            // The child's own last error says more than a number: "Filter failed: " followed by
            // that text, or the exit status when it said nothing.
            if (!c.lastError.empty())
                why += ": " + c.lastError;
            else
                why += " with exit status " + std::to_string(WEXITSTATUS(c.status)) + ".";
            why[0] = (char)toupper((unsigned char)why[0]);
            fail(why);
        }
    }
    if (failed_ && !canceled)
        papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", reason_.c_str());
    // A cancelled job counts as ended well unless the device itself failed, even if its programs
    // had to be killed; an uncancelled one needs to be free of failures.
    return canceled ? !deviceFailed_ : !failed_;
}
