// DNS-SD: the server and its printers as a client on the link finds them, through
// an avahi-daemon of the test's own (on loopback, with its own D-Bus), found with
// avahi-browse.  The daemon comes up after the server; printers come while it runs;
// a second server with the same names is renamed.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/commands.h"
#include "tests/e2e/cupsd_harness.h"
#include "tests/printer-app/app_server.h"
#include "tools/lib/stream_reader.h"

namespace {

// avahi-daemon keeps its pid file and socket in one fixed folder: one private daemon at a time.
const char kLockFile[] = "/run/lock/kavri-avahi-test.lock";
const char kAvahiRunDir[] = "/run/avahi-daemon";

pid_t spawn(const std::vector<std::string> &argv, const std::string &log)
{
    std::vector<char *> args = execArgs(argv); // made before the fork: the child only execs
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status;
    if (!reap(pid, status, now() + 10)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// avahi-browse -p writes names with \DDD escapes ("KT4\032\064\032vm" for "KT4 @ vm").
std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 3 < s.size() && isdigit((unsigned char)s[i + 1])) {
            out += (char)std::stoi(s.substr(i + 1, 3));
            i += 3;
        } else if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else {
            out += s[i];
        }
    }
    return out;
}

// A D-Bus bus and an avahi-daemon on it, publishing on loopback only.
class PrivateAvahi {
public:
    // "" when it can run here, else why not.
    static std::string unavailableReason()
    {
        if (geteuid() != 0)
            return "avahi-daemon runs as root only";
        for (const char *p : {"avahi-daemon", "avahi-browse", "dbus-daemon"})
            if (findProgram(p).empty())
                return std::string(p) + " is not installed (scripts/install-deps.sh installs avahi-daemon, "
                                        "avahi-utils and dbus)";
        return "";
    }

    ~PrivateAvahi()
    {
        stopAvahi();
        end(dbus_);
        if (lock_ >= 0)
            close(lock_);
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }

    // The folder, the lock and the configurations; "" or why it cannot go on.
    std::string prepare()
    {
        char tmpl[] = "/tmp/kavri-avahi.XXXXXX";
        if (!mkdtemp(tmpl))
            return "no temporary folder";
        dir_ = tmpl;
        lock_ = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_ < 0 || flock(lock_, LOCK_EX) != 0)
            return std::string("cannot lock ") + kLockFile + ": " + strerror(errno);
        std::string pid = readAll(std::string(kAvahiRunDir) + "/pid");
        if (!pid.empty() && kill(atoi(pid.c_str()), 0) == 0)
            return "an avahi-daemon runs on this machine (pid " + pid.substr(0, pid.find('\n')) +
                   "): the test's own cannot start beside it";
        mkdir(kAvahiRunDir, 0755);
        writeTextFile(dir_ + "/bus.conf",
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><type>session</type><listen>unix:path=" +
                          dir_ + "/bus</listen><auth>EXTERNAL</auth>\n"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        writeTextFile(dir_ + "/avahi.conf", "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                            "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                            "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        return "";
    }

    // What the server and avahi-browse are given to reach the bus.
    std::string busAddress() const { return "unix:path=" + dir_ + "/bus"; }

    bool start(std::string &why)
    {
        dbus_ = spawn({findProgram("dbus-daemon"), "--nofork", "--config-file=" + dir_ + "/bus.conf"},
                      dir_ + "/dbus.log");
        for (double deadline = now() + 60; access((dir_ + "/bus").c_str(), F_OK) != 0; usleep(20000))
            if (now() > deadline) {
                why = "dbus-daemon did not come up: " + readAll(dir_ + "/dbus.log");
                return false;
            }
        return startAvahi(why);
    }

    bool startAvahi(std::string &why)
    {
        std::string log = dir_ + "/avahi.log";
        unlink(log.c_str());
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress().c_str(), 1);
        avahi_ = spawn({findProgram("avahi-daemon"), "-f", dir_ + "/avahi.conf", "--no-chroot", "--no-drop-root",
                        "--no-rlimits"},
                       log);
        for (double deadline = now() + 60; readAll(log).find("Server startup complete") == std::string::npos;
             usleep(50000))
            if (now() > deadline) {
                why = "avahi-daemon did not come up: " + readAll(log);
                return false;
            }
        return true;
    }

    void stopAvahi() { end(avahi_); }

    // The services of a type on the link: name -> port.
    std::multimap<std::string, int> browse(const std::string &type) const
    {
        std::multimap<std::string, int> found;
        CommandResult r = runCommand({"avahi-browse", "-t", "-r", "-p", type},
                                     {"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress()}, 20);
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            // =;lo;IPv4;KT4\032\064\032vm;Internet Printer;local;vm.local;127.0.0.1;8000;"txtvers=1" ...
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, ';') && f.size() < 9;)
                f.push_back(x);
            if (f.size() == 9 && f[0] == "=")
                found.emplace(unescape(f[3]), atoi(f[8].c_str()));
        }
        return found;
    }

    // Waits until the link has a service of the type and name on the port.
    bool waitFor(const std::string &type, const std::string &name, int port, std::string &seen) const
    {
        for (double deadline = now() + 90; now() < deadline; usleep(250000)) {
            auto found = browse(type);
            seen.clear();
            for (const auto &f : found) {
                seen += "  " + f.first + " port " + std::to_string(f.second) + "\n";
                if (f.first == name && f.second == port)
                    return true;
            }
        }
        return false;
    }

private:
    std::string dir_;
    int lock_ = -1;
    pid_t dbus_ = -1, avahi_ = -1;
};

// The host name avahi gives this machine on the link: the first label of the host name.
std::string linkHostName()
{
    char host[256] = "";
    gethostname(host, sizeof(host) - 1);
    std::string h = host;
    return h.substr(0, h.find('.'));
}

class DnsSd : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = PrivateAvahi::unavailableReason();
        if (why.empty())
            why = avahi.prepare();
        if (!why.empty())
            GTEST_SKIP() << "No private avahi-daemon: " << why;
        // The servers reach the test's bus, which is not up yet.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", avahi.busAddress().c_str(), 1);
    }

    PrivateAvahi avahi;
    const std::string host = linkHostName();
};

TEST_F(DnsSd, ServerAndPrintersAreAdvertisedOnceAvahiComesUpAndWhenAdded)
{
    AppServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_FALSE(server.addPrinter("KT4").empty()) << server.error();
    // Neither D-Bus nor avahi-daemon was there when the server started.
    std::string why, seen;
    ASSERT_TRUE(avahi.start(why)) << why;
    EXPECT_TRUE(avahi.waitFor("_ipp._tcp", "KT4 @ " + host, server.port(), seen))
        << "found:\n" << seen << server.logTail();
    EXPECT_TRUE(avahi.waitFor("_http._tcp", "Kavri Card Printers @ " + host, server.port(), seen))
        << "found:\n" << seen << server.logTail();
    // A printer added while the server runs is announced at once.
    ASSERT_FALSE(server.addPrinter("FrontDesk").empty()) << server.error();
    EXPECT_TRUE(avahi.waitFor("_ipp._tcp", "FrontDesk @ " + host, server.port(), seen))
        << "found:\n" << seen << server.logTail();
}

TEST_F(DnsSd, SecondServerWithTheSameNamesIsRenamed)
{
    std::string why, seen;
    ASSERT_TRUE(avahi.start(why)) << why;
    AppServer first, second;
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_FALSE(first.addPrinter("KT4").empty()) << first.error();
    ASSERT_TRUE(avahi.waitFor("_ipp._tcp", "KT4 @ " + host, first.port(), seen)) << seen << first.logTail();
    ASSERT_TRUE(second.start()) << second.error();
    ASSERT_FALSE(second.addPrinter("KT4").empty()) << second.error();
    EXPECT_TRUE(avahi.waitFor("_ipp._tcp", "KT4 @ " + host + " (2)", second.port(), seen))
        << "found:\n" << seen << second.logTail();
    EXPECT_TRUE(avahi.waitFor("_http._tcp", "Kavri Card Printers @ " + host + " (2)", second.port(), seen))
        << "found:\n" << seen << second.logTail();
    // The first keeps its names.
    EXPECT_TRUE(avahi.waitFor("_ipp._tcp", "KT4 @ " + host, first.port(), seen)) << seen;
    EXPECT_TRUE(avahi.waitFor("_http._tcp", "Kavri Card Printers @ " + host, first.port(), seen)) << seen;
}

// A CUPS client on the host finds the printer through DNS-SD (no queue made for it), and
// a job printed to the destination it found, through a cupsd that makes the temporary
// queue, reaches the printer's device as one card.
TEST_F(DnsSd, CupsFindsThePrinterAndPrintsACardToIt)
{
    if (std::string why = cupsdUnavailableReason(); !why.empty())
        GTEST_SKIP() << "No private cupsd: " << why;
    std::string why, seen;
    ASSERT_TRUE(avahi.start(why)) << why;
    AppServer app;
    ASSERT_TRUE(app.start()) << app.error();
    std::string device = app.addPrinter("KT4");
    ASSERT_FALSE(device.empty()) << app.error();
    ASSERT_TRUE(avahi.waitFor("_ipp._tcp", "KT4 @ " + host, app.port(), seen)) << seen << app.logTail();
    PrivateCupsd cupsd(KavriDriverFiles::Installed);
    ASSERT_TRUE(cupsd.start()) << cupsd.error();

    // The cupsd has no queue: lpstat -e lists what libcups found on the link.
    std::string dest;
    CommandResult r;
    for (double deadline = now() + 60; dest.empty() && now() < deadline; usleep(250000)) {
        r = cupsd.cups({"lpstat", "-e"});
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("KT4_", 0) == 0)
                dest = line;
    }
    ASSERT_FALSE(dest.empty()) << "lpstat -e listed:\n" << r.output;

    std::string png = app.dir() + "/badge.png";
    ASSERT_TRUE(writePng(png, 638, 1015, 100, 200));
    std::string lpOutput;
    int job = cupsd.lp(dest, {png}, &lpOutput, 90);
    ASSERT_GT(job, 0) << lpOutput << cupsd.logTail();
    EXPECT_EQ(cupsd.waitForJob(job, 90), IPP_JSTATE_COMPLETED) << cupsd.jobLog(job);
    JobOutcome outcome = app.waitForJob("KT4", 1, 60);
    EXPECT_EQ(outcome.state, IPP_JSTATE_COMPLETED) << outcome.message << app.logTail();
    std::vector<unsigned char> stream = AppServer::deviceBytes(device);
    EXPECT_EQ(commandsOf(stream, KavriCmd::StartOfGraphics).size(), 1u);
}

} // namespace
