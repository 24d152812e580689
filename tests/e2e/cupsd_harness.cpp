// A private cupsd in a temporary folder, driven through the CUPS command line tools.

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
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cups/cups.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/cupsd_harness.h"

namespace fs = std::filesystem;

namespace {

// Links every entry of from into to, except the names given.
bool linkEntries(const std::string &from, const std::string &to, const std::vector<std::string> &except)
{
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields an empty loop, so the failure surfaces in
    // the final return and not as an exception.
    for (const fs::directory_entry &e : fs::directory_iterator(from, ec)) {
        std::string name = e.path().filename();
        bool skip = false;
        for (const std::string &x : except)
            skip = skip || name == x;
        // An existing name makes symlink fail. That is why layout() excepts folders it has already
        // made, such as filter and model. It also excepts the driver's own programs, because a
        // later copy onto a link would follow it and overwrite the system's file.
        if (!skip && symlink(e.path().c_str(), (to + "/" + name).c_str()) != 0)
            return false;
    }
    return !ec;
}

bool copyWithMode(const std::string &from, const std::string &to, mode_t mode)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // The copy starts with the source's permissions; chmod then sets the exact mode, whatever the
    // build tree or the umask had.
    return !ec && chmod(to.c_str(), mode) == 0;
}

const char *const kServerBin = "/usr/lib/cups";
const char *const kDataDir = "/usr/share/cups";

} // namespace

std::string cupsdUnavailableReason()
{
    // Root is checked first, so an ordinary user gets that reason before any about missing
    // programs.
    if (geteuid() != 0)
        return "the private cupsd runs filters as another user and so needs root; run the suite as root";
    for (const char *tool : {"cupsd", "lpadmin", "lp", "lpinfo"})
        if (findProgram(tool).empty())
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs cups and cups-filters)";
    if (access((std::string(kServerBin) + "/daemon/cups-exec").c_str(), X_OK) != 0)
        return std::string("no ") + kServerBin + "/daemon/cups-exec: the CUPS scheduler is incomplete";
    return "";
}

KavriBuildProducts kavriBuildProducts()
{
    std::string bin = KAVRI_BIN_DIR;
    std::string pdf = bin + "/pdftokavri";
    // Only the PDF filter is optional here. The other paths are returned unchecked, and a missing
    // one shows up as a failed copy in layout().
    return {bin + "/rastertokavri", KAVRI_RIP_LIBRARY, KAVRI_BUILD_PPD, access(pdf.c_str(), X_OK) == 0 ? pdf : ""};
}

PrivateCupsd::PrivateCupsd(KavriDriverFiles files) : files_(files) {}

PrivateCupsd::~PrivateCupsd()
{
    // The daemon and its filters write inside root_, so they must be gone before the folder is
    // removed.
    stop();
    // root_ stays empty until mkdtemp has succeeded, so an object that was never started removes
    // nothing. Setting KAVRI_KEEP_CUPSD to any value keeps the folder for inspection.
    if (!root_.empty() && !getenv("KAVRI_KEEP_CUPSD")) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

std::string PrivateCupsd::server() const { return "127.0.0.1:" + std::to_string(port_); }

bool PrivateCupsd::start()
{
    // The folders are laid out once and shared by the attempts below; launch() picks a new port
    // and rewrites cupsd.conf each time. Call start() once per object, since layout() creates a
    // new folder and root_ holds only one.
    if (!layout())
        return false;
    // A port found free may be taken before the daemon binds it: try a few.
    for (int attempt = 0; attempt < 3; attempt++)
        if (launch())
            return true;
    return false;
}

bool PrivateCupsd::layout()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kavri-cupsd.XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "cannot create a temporary folder";
        return false;
    }
    root_ = tmpl;
    // The filters run as lp and must reach their programs, libraries and the PPD.
    chmod(root_.c_str(), 0755);
    // mkdir creates one level at a time, so each parent has to stand before its children in this
    // list.
    for (const char *d : {"etc", "etc/ppd", "spool", "spool/tmp", "log", "cache", "state", "out", "bin",
                          "bin/filter", "bin/lib", "data", "data/model", "data/model/kavri", "data/profiles"}) {
        if (mkdir(file(d).c_str(), 0755) != 0) {
            error_ = std::string("cannot create ") + file(d);
            return false;
        }
    }
    // With Installed, the whole chain below is skipped and the configuration points straight at
    // the system's folders.
    bool build = files_ == KavriDriverFiles::Build;
    KavriBuildProducts products = kavriBuildProducts();
    std::string library = fs::path(products.library).filename();
    // A copy, not a link: cupsd runs only filters owned by root and not writable by others,
    // and the copy does not depend on the modes of the build tree.
    bool ok = !build ||
              (linkEntries(kServerBin, file("bin"), {"filter"}) &&
               linkEntries(std::string(kServerBin) + "/filter", file("bin/filter"), {"rastertokavri", "pdftokavri"}) &&
               copyWithMode(products.filter, file("bin/filter/rastertokavri"), 0755) &&
               (products.pdfFilter.empty() || copyWithMode(products.pdfFilter, file("bin/filter/pdftokavri"), 0755)) &&
               // The filter finds the RIP relative to itself, in ../lib: cupsd passes no library path on.
               copyWithMode(products.library, file("bin/lib/" + library), 0644) &&
               // The colour profiles are the test's own: their folder is not the system's.
               linkEntries(kDataDir, file("data"), {"model", "profiles"}) &&
               linkEntries(std::string(kDataDir) + "/model", file("data/model"), {"kavri"}) &&
               copyWithMode(products.ppd, file("data/model/kavri/kt4.ppd"), 0644));
    if (!ok) {
        error_ = "cannot lay out the ServerBin and DataDir folders in " + root_;
        return false;
    }

    // Nothing in this file depends on the port, so it is written once and serves every launch
    // attempt. FileDevice is what lets a queue print to a file: URI, as the tests' queue does.
    std::string files = "ServerRoot " + file("etc") + "\n"
                        "ServerBin " + (build ? file("bin") : kServerBin) + "\n"
                        "DataDir " + (build ? file("data") : kDataDir) + "\n"
                        "RequestRoot " + file("spool") + "\n"
                        "TempDir " + file("spool/tmp") + "\n"
                        "CacheDir " + file("cache") + "\n"
                        "StateDir " + file("state") + "\n"
                        "ErrorLog " + file("log/error_log") + "\n"
                        "AccessLog " + file("log/access_log") + "\n"
                        "PageLog " + file("log/page_log") + "\n"
                        "LogFilePerm 0644\n"
                        "FileDevice Yes\n"
                        "User lp\n"
                        "Group lp\n"
                        "SystemGroup root\n";
    // A sanitizer build of the filter runs with the suite's own settings; a backend that
    // resolves a dnssd: URI reaches the test's own D-Bus.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "DBUS_SYSTEM_BUS_ADDRESS"})
        if (getenv(name))
            files += std::string("SetEnv ") + name + " " + getenv(name) + "\n";
    if (!writeTextFile(file("etc/cups-files.conf"), files)) {
        error_ = "cannot write cups-files.conf";
        return false;
    }
    return true;
}

bool PrivateCupsd::launch()
{
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        error_ = "no free loopback port";
        return false;
    }
    // Debug level puts the filters' messages in the error log, and MaxLogSize 0 turns rotation
    // off, so jobLog() finds them all in one file. With abort-job a failed job ends instead of
    // being retried or stopping the queue, which lets waitForJob() return. The open policy spares
    // the tools any authentication; only loopback is listened on.
    std::string conf = "LogLevel debug\n"
                       "MaxLogSize 0\n"
                       "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
                       "Browsing No\n"
                       "BrowseLocalProtocols none\n"
                       "DefaultAuthType None\n"
                       "WebInterface No\n"
                       "ErrorPolicy abort-job\n"
                       "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                       "<Policy default>\n"
                       "  JobPrivateAccess all\n  JobPrivateValues none\n"
                       "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                       "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n";
    if (!writeTextFile(file("etc/cupsd.conf"), conf)) {
        error_ = "cannot write cupsd.conf";
        return false;
    }
    std::string cupsd = findProgram("cupsd");
    std::string out = file("log/cupsd.out");
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // Its own process group, so that stopping it reaches the filters it started too;
        // and it goes when the test process goes, even when a test runner kills that.
        setpgid(0, 0);
        // The setting survives the exec below. It is tied to the thread that forked, so start()
        // must be called from a thread that lives as long as the daemon is needed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_RDONLY);
        // Output written before cupsd opens its own log lands here, and launch() adds it to error_
        // when the daemon exits early. Append mode keeps the text of earlier attempts.
        int log = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(devnull, 0);
        dup2(log, 1);
        dup2(log, 2);
        // The -f option keeps cupsd in the foreground, so pid_ remains the daemon's own process
        // for waitpid and kill.
        execl(cupsd.c_str(), "cupsd", "-f", "-c", file("etc/cupsd.conf").c_str(), "-s",
              file("etc/cups-files.conf").c_str(), (char *)nullptr);
        // Reached only when the exec fails. _exit skips the exit handlers and buffered output
        // inherited from the test process, and the parent sees an early exit.
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first. If the child has
    // already called exec, this call fails harmlessly.
    setpgid(pid_, pid_);
    double deadline = now() + 60;
    while (now() < deadline) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The process has been reaped and its number may be reused, so stop() must no longer
            // signal it.
            pid_ = -1;
            error_ = "cupsd exited at start:\n" + logTail(20);
            std::ifstream o(out);
            error_ += std::string(std::istreambuf_iterator<char>(o), {});
            return false;
        }
        // Listening is not enough: the port must be answered by this daemon.
        if (canConnect(port_)) {
            // The cheap connection test above avoids running lpstat before anything listens. One
            // lpstat may take up to 10 s, so the loop can end somewhat after its deadline.
            CommandResult r = cups({"lpstat", "-r"}, 10);
            if (r.status == 0 && r.output.find("scheduler is running") != std::string::npos)
                return true;
        }
        usleep(100000);
    }
    error_ = "cupsd did not answer on " + server() + " within 60 s:\n" + logTail(20);
    // Reaps the silent daemon and resets pid_, so the next attempt starts with none running.
    stop();
    return false;
}

void PrivateCupsd::stop()
{
    // This guard matters: with pid_ at -1, kill(-pid_) would signal process 1, and with 0 the
    // test's own group. It also makes a second call harmless, as when the destructor follows a
    // failed launch.
    if (pid_ <= 0)
        return;
    kill(-pid_, SIGTERM);
    int status;
    if (!reap(pid_, status, now() + 10)) {
        kill(-pid_, SIGKILL);
        // SIGKILL cannot be ignored, so this wait has no deadline; it collects the exit status and
        // leaves no zombie.
        waitpid(pid_, &status, 0);
    }
    // Filters that outlived the daemon belong to its group as well.
    kill(-pid_, SIGKILL);
    pid_ = -1;
}

CommandResult PrivateCupsd::cups(std::vector<std::string> argv, int timeoutSeconds) const
{
    std::string path = findProgram(argv[0]);
    // A tool that is not found keeps its bare name, leaving runCommand to deal with it.
    if (!path.empty())
        argv[0] = path;
    // HOME and CUPS_SERVERROOT keep the caller's lpoptions and client.conf out of the way.
    return runCommand(argv, {"CUPS_SERVER=" + server(), "HOME=" + root_, "CUPS_SERVERROOT=" + file("etc")},
                      timeoutSeconds);
}

int PrivateCupsd::lp(const std::string &dest, const std::vector<std::string> &args, std::string *output,
                     int timeoutSeconds) const
{
    std::vector<std::string> argv = {"lp", "-d", dest};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = cups(argv, timeoutSeconds);
    *output = r.output;
    // For the queue KT4, "request id is KT4-12 (1 file(s))" matches up to the hyphen, and atoi
    // reads 12 and stops at the space. Job ids start at 1, so 0 is free to mean failure.
    std::string prefix = "request id is " + dest + "-";
    size_t at = r.output.find(prefix);
    return r.status == 0 && at != std::string::npos ? atoi(r.output.c_str() + at + prefix.size()) : 0;
}

int PrivateCupsd::waitForJob(int jobId, int timeoutSeconds) const
{
    double deadline = now() + timeoutSeconds;
    http_t *http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http)
        return -1;
    int state = -1;
    while (now() < deadline) {
        cups_job_t *jobs = nullptr;
        // All jobs are asked for, of any user, because a finished job is no longer among the
        // active ones. A failed query returns no jobs, leaves current at -1 and is simply tried
        // again.
        int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        int current = -1;
        for (int i = 0; i < n; i++)
            if (jobs[i].id == jobId)
                current = jobs[i].state;
        cupsFreeJobs(n, jobs);
        // The final states are the highest: canceled 7, aborted 8, completed 9. Pending, held,
        // processing and stopped (3 to 6) keep the loop polling, as does a job not listed.
        if (current >= IPP_JSTATE_CANCELED) {
            state = current;
            break;
        }
        usleep(200000);
    }
    httpClose(http);
    return state;
}

namespace {

std::string lastLines(const std::string &path, size_t lines, const std::string &containing)
{
    std::ifstream in(path);
    std::vector<std::string> all;
    std::string line;
    while (std::getline(in, line))
        if (line.find(containing) != std::string::npos)
            all.push_back(line);
    std::string tail;
    // With 5 matching lines and 2 wanted, i starts at 3. The comparison comes first because the
    // subtraction is unsigned and would wrap when fewer lines exist than are wanted.
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); i++)
        tail += all[i] + "\n";
    return tail;
}

} // namespace

std::string PrivateCupsd::logTail(size_t lines) const { return lastLines(file("log/error_log"), lines, ""); }

std::string PrivateCupsd::jobLog(int jobId, size_t lines) const
{
    // The closing bracket keeps job 1 from also matching the lines of job 12.
    return lastLines(file("log/error_log"), lines, "[Job " + std::to_string(jobId) + "]");
}
