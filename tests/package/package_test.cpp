// The Debian packages: made by cpack from this build tree, installed into the machine
// with dpkg, the driver used by a private cupsd from the installed files, the Printer
// Application run as its systemd unit says, removed and purged without a trace, and
// checked by lintian.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/commands.h"
#include "tests/e2e/cupsd_harness.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace fs = std::filesystem;

namespace {

const char kPackage[] = "printer-driver-kavri";
const char kAppPackage[] = "kavri-printer-app";
const char kToolsPackage[] = "kavri-inspect";
// Installed and removed together; dpkg removes the app before the driver it depends on.
const std::vector<std::string> kPackages = {kAppPackage, kToolsPackage, kPackage};
const char kServiceUser[] = "kavri-printer-app";
const char kStateDir[] = "/var/lib/kavri-printer-app";
const char kSpoolDir[] = "/var/spool/kavri-printer-app";
const char kUnit[] = "/lib/systemd/system/kavri-printer-app.service";
// Serialises the test across the suites that run on this machine at the same time.
const char kLockFile[] = "/run/lock/kavri-package-test.lock";
// Present while this test has the package installed: a later run removes a package
// that a killed run left behind, and leaves alone one that someone installed.
const char kInstalledMarker[] = "/run/lock/kavri-package-test.installed";

std::string findTool(const std::string &name)
{
    for (const char *dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

// Runs a command to its end, output and errors together. Unlike runCommand, the child
// is not killed when the test process dies: a dpkg run cut short breaks the machine's
// package database.
CommandResult runToEnd(const std::vector<std::string> &argv)
{
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    std::vector<char *> args = execArgs(argv); // made before the fork: the child only execs
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        result.output.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A package's state in dpkg's database: "installed", "config-files" after dpkg -r
// (its postrm is kept for a purge), "not-installed" (or "" when dpkg never knew it).
std::string packageState(const std::string &package)
{
    CommandResult r = runToEnd({findTool("dpkg-query"), "-W", "-f=${Status}", package});
    size_t blank = r.output.rfind(' ');
    return r.status == 0 && blank != std::string::npos ? r.output.substr(blank + 1) : "";
}

// Whether files of one of the packages may be on the machine.
bool packageInstalled()
{
    for (const std::string &p : kPackages) {
        std::string state = packageState(p);
        if (!state.empty() && state != "not-installed" && state != "config-files")
            return true;
    }
    return false;
}

// Whether dpkg still knows one of the packages (installed, or its configuration kept).
bool packageKnown()
{
    for (const std::string &p : kPackages) {
        std::string state = packageState(p);
        if (!state.empty() && state != "not-installed")
            return true;
    }
    return false;
}

// dpkg with one action on all the packages.
CommandResult dpkgAll(const std::string &action)
{
    std::vector<std::string> argv = {findTool("dpkg"), action};
    argv.insert(argv.end(), kPackages.begin(), kPackages.end());
    return runToEnd(argv);
}

bool pathPresent(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// One entry of the package's data archive: its absolute path and whether it is a directory.
struct PackageEntry {
    std::string path;
    bool directory;
};

// The listing of dpkg-deb -c: "drwxr-xr-x root/root 0 2026-12-18 20:17 ./usr/lib/",
// symbolic links with " -> target" after the name.
std::vector<PackageEntry> packageEntries(const std::string &listing)
{
    std::vector<PackageEntry> entries;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find(" ./");
        if (at == std::string::npos || line.empty())
            continue;
        std::string path = line.substr(at + 2);
        size_t arrow = path.find(" -> ");
        if (arrow != std::string::npos)
            path.resize(arrow);
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path != "/")
            entries.push_back({path, line[0] == 'd'});
    }
    return entries;
}

// A CR80 card in PostScript points with a black bar along the top edge: cups-filters
// turns it into raster for the installed filter.
const char kCardPostScript[] = "%!PS\n<< /PageSize [153.12 243.60] >> setpagedevice\n"
                               "0 0 0 setrgbcolor 0 213.6 153.12 30 rectfill\nshowpage\n";

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "The package test installs into this machine with dpkg and so needs root";
        // CPack works out the dependencies with dpkg-shlibdeps, after file has found the ELF files.
        for (const char *tool : {"dpkg", "dpkg-deb", "dpkg-query", "dpkg-shlibdeps", "file"})
            if (findTool(tool).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs dpkg-dev and file)";
        if (access(KAVRI_CPACK, X_OK) != 0)
            GTEST_SKIP() << "cpack is not installed at " << KAVRI_CPACK;
        std::string why = cupsdUnavailableReason();
        if (!why.empty())
            GTEST_SKIP() << "No private cupsd: " << why;

        lock_ = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock_, 0) << "cannot open " << kLockFile << ": " << strerror(errno);
        // Other build trees on the machine may run this test too, each for half a minute or
        // more under load: wait for them in turn (ctest's limit for this test is longer).
        time_t deadline = time(nullptr) + 600;
        while (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            if (time(nullptr) > deadline)
                FAIL() << "another package test has held " << kLockFile << " for ten minutes";
            usleep(200000);
        }

        if (packageKnown()) {
            if (!pathPresent(kInstalledMarker))
                GTEST_SKIP() << "a package of ours is installed on this machine: the test installs and removes "
                             << "them itself and leaves an installation it did not make alone";
            CommandResult r = dpkgAll("--purge");
            ASSERT_EQ(r.status, 0) << "removing the packages a killed run left installed:\n" << r.output;
        }
        unlink(kInstalledMarker);

        char tmpl[] = "/tmp/kavri-package.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }

    void TearDown() override
    {
        // Whatever failed, the machine is left without the package.
        if (server_ > 0) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        if (installed_) {
            CommandResult r = dpkgAll("--purge");
            if (r.status != 0)
                std::cerr << "dpkg --purge failed:\n" << r.output;
            else
                unlink(kInstalledMarker);
        }
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
        if (lock_ >= 0)
            close(lock_); // releases the lock
    }

    bool install(const std::vector<std::string> &debs, CommandResult &r)
    {
        if (!writeTextFile(kInstalledMarker, debs[0] + "\n"))
            return false;
        installed_ = true;
        std::vector<std::string> argv = {findTool("dpkg"), "-i"};
        argv.insert(argv.end(), debs.begin(), debs.end());
        r = runToEnd(argv);
        return r.status == 0;
    }

    // dpkg -r as a user removes the packages; the purge after it clears dpkg's record of them.
    bool remove(CommandResult &r, bool purge)
    {
        r = dpkgAll(purge ? "--purge" : "-r");
        if (r.status == 0 && purge) {
            installed_ = false;
            unlink(kInstalledMarker);
        }
        return r.status == 0;
    }

    // Runs the installed unit's ExecStart as systemd would (its user and groups, its
    // environment, its runtime folder and the socket's link; here on a free port), then
    // adds a printer with root's sub-commands, sees its state saved and a second server
    // refuse to take its socket, and stops the service.
    void runServiceAsTheUnitSays()
    {
        std::ifstream unit(kUnit);
        std::vector<std::string> argv, env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        std::string user, startPost;
        for (std::string line; std::getline(unit, line);) {
            auto words = [](const std::string &text) {
                std::vector<std::string> out;
                std::istringstream in(text);
                for (std::string w; in >> w;)
                    out.push_back(w);
                return out;
            };
            if (line.rfind("ExecStart=", 0) == 0)
                argv = words(line.substr(10));
            else if (line.rfind("Environment=", 0) == 0)
                for (const std::string &e : words(line.substr(12)))
                    env.push_back(e);
            else if (line.rfind("User=", 0) == 0)
                user = line.substr(5);
            else if (line.rfind("ExecStartPost=", 0) == 0)
                startPost = line.substr(14);
        }
        ASSERT_FALSE(argv.empty()) << "no ExecStart in " << kUnit;
        ASSERT_EQ(user, kServiceUser);
        struct passwd *pw = getpwnam(kServiceUser);
        struct group *lp = getgrnam("lp");
        ASSERT_TRUE(pw && lp);
        int port = freeLoopbackPort();
        argv.insert(argv.end(), {"-o", "server-port=" + std::to_string(port)});
        const std::string runDir = "/run/kavri-printer-app", link = "/run/kavri-printer-app.sock";
        mkdir(runDir.c_str(), 0755);
        ASSERT_EQ(chown(runDir.c_str(), pw->pw_uid, pw->pw_gid), 0);
        unlink(link.c_str());

        std::string log = dir_ + "/service.log";
        // A child as systemd starts the unit's command: the user, its group and lp, the environment.
        auto runAsService = [&](std::vector<std::string> args, std::vector<std::string> envp,
                                const std::string &out) {
            pid_t pid = fork();
            if (pid == 0) {
                int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 1);
                dup2(fd, 2);
                gid_t groups[] = {pw->pw_gid, lp->gr_gid};
                if (setgroups(2, groups) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                    _exit(126);
                std::vector<char *> a, e;
                for (std::string &x : args)
                    a.push_back(x.data());
                a.push_back(nullptr);
                for (std::string &x : envp)
                    e.push_back(x.data());
                e.push_back(nullptr);
                execve(a[0], a.data(), e.data());
                _exit(127);
            }
            return pid;
        };
        auto readLog = [](const std::string &path) {
            std::ifstream in(path);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        server_ = runAsService(argv, env, log);
        auto serviceLog = [&] { return readLog(log); };
        const std::string socket = runDir + "/kavri-printer-app" + std::to_string(pw->pw_uid) + ".sock";
        double deadline = now() + 60;
        while (now() < deadline && !(canConnect(port) && pathPresent(socket)))
            usleep(50000);
        ASSERT_TRUE(canConnect(port)) << "the service did not come up:\n" << serviceLog();
        EXPECT_TRUE(pathPresent(socket)) << "no socket " << socket;
        // ExecStartPost: root's sub-commands find the service's socket where a root server's would be.
        size_t quote = startPost.find('\'');
        ASSERT_NE(quote, std::string::npos) << "ExecStartPost=" << startPost;
        std::string linkCommand = startPost.substr(quote + 1, startPost.rfind('\'') - quote - 1);
        CommandResult post = runCommand({"/bin/sh", "-c", linkCommand});
        char target[512] = "";
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        EXPECT_EQ(std::string(target, n > 0 ? (size_t)n : 0), socket) << linkCommand << ": " << post.output;

        // Root's sub-commands reach the service (here by its port: the tests' own root servers
        // may take /run/kavri-printer-app.sock at any time).
        std::string uri = "ipp://localhost:" + std::to_string(port) + "/ipp/system";
        CommandResult add = runCommand({"/usr/bin/kavri-printer-app", "add", "-u", uri, "-d", "KT4", "-m",
                                        "kavri_kt450cx", "-v", std::string("file://") + kSpoolDir});
        EXPECT_EQ(add.status, 0) << add.output << serviceLog();
        CommandResult printers = runCommand({"/usr/bin/kavri-printer-app", "printers", "-u", uri});
        EXPECT_NE(printers.output.find("KT4"), std::string::npos) << printers.output;
        // The state is the service's, under /var/lib.
        std::string stateFile = std::string(kStateDir) + "/kavri-printer-app.state";
        for (deadline = now() + 60; now() < deadline && readLog(stateFile).find("KT4") == std::string::npos;)
            usleep(100000);
        EXPECT_NE(readLog(stateFile).find("KT4"), std::string::npos)
            << "the service's state has no printer:\n" << readLog(stateFile) << serviceLog();

        // A second server with the unit's socket folder and no port of its own refuses to start.
        std::string otherState = std::string(kSpoolDir) + "/other";
        mkdir(otherState.c_str(), 0700);
        ASSERT_EQ(chown(otherState.c_str(), pw->pw_uid, pw->pw_gid), 0);
        std::vector<std::string> otherEnv = env;
        for (std::string &e : otherEnv)
            if (e.rfind("XDG_CONFIG_HOME=", 0) == 0)
                e = "XDG_CONFIG_HOME=" + otherState;
        std::string otherLog = dir_ + "/second.log";
        pid_t other = runAsService({"/usr/bin/kavri-printer-app", "server"}, otherEnv, otherLog);
        int otherStatus = 0;
        bool ended = reap(other, otherStatus, now() + 60);
        if (!ended) {
            kill(other, SIGKILL);
            waitpid(other, nullptr, 0);
        }
        EXPECT_TRUE(ended && WIFEXITED(otherStatus) && WEXITSTATUS(otherStatus) != 0)
            << "a second server started beside the service:\n" << readLog(otherLog);
        EXPECT_NE(readLog(otherLog).find("another server answers on " + socket), std::string::npos)
            << readLog(otherLog);
        // With a port of its own it runs, and leaves the socket to the service.
        struct stat before, after;
        ASSERT_EQ(stat(socket.c_str(), &before), 0);
        int otherPort = freeLoopbackPort();
        other = runAsService({"/usr/bin/kavri-printer-app", "server", "-o", "server-port=" + std::to_string(otherPort),
                              "-o", "log-file=-"},
                             otherEnv, otherLog);
        // Its port answers before it comes to the socket: wait for the word on that as well.
        auto otherUp = [&] {
            return canConnect(otherPort) && readLog(otherLog).find("this one takes no socket") != std::string::npos;
        };
        for (deadline = now() + 60; now() < deadline && !otherUp();)
            usleep(50000);
        EXPECT_TRUE(canConnect(otherPort)) << readLog(otherLog);
        EXPECT_TRUE(stat(socket.c_str(), &after) == 0 && after.st_ino == before.st_ino)
            << "the second server took the service's socket:\n" << readLog(otherLog);
        EXPECT_NE(readLog(otherLog).find("this one takes no socket"), std::string::npos) << readLog(otherLog);
        kill(other, SIGTERM);
        if (!reap(other, otherStatus, now() + 20)) {
            kill(other, SIGKILL);
            waitpid(other, nullptr, 0);
        }

        kill(server_, SIGTERM);
        int status = 0;
        ASSERT_TRUE(reap(server_, status, now() + 60)) << serviceLog();
        server_ = -1;
        // What systemd does when the service stops (ExecStopPost, RuntimeDirectory).
        unlink(link.c_str());
        std::error_code ec;
        fs::remove_all(runDir, ec);
    }

    int lock_ = -1;
    bool installed_ = false;
    pid_t server_ = -1;
    std::string dir_;
};

// Prints one card through a private cupsd that has only the machine's CUPS folders, and
// checks that the installed filter ran and wrote a whole card.
void printThroughInstalledDriver(const std::string &model)
{
    PrivateCupsd cupsd(KavriDriverFiles::Installed);
    ASSERT_TRUE(cupsd.start()) << cupsd.error();
    CommandResult r = cupsd.cups({"lpinfo", "-m"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(model + " Kavri KT450cx, " KAVRI_VERSION "\n"), std::string::npos)
        << "lpinfo -m does not list " << model << ":\n" << r.output.substr(0, 3000);

    std::string device = cupsd.file("out/card.prn");
    r = cupsd.cups({"lpadmin", "-p", "KT4", "-E", "-v", "file:" + device, "-m", model});
    ASSERT_EQ(r.status, 0) << r.output << cupsd.logTail();
    std::string card = cupsd.file("card.ps");
    ASSERT_TRUE(writeTextFile(card, kCardPostScript));
    std::string lpOutput;
    int job = cupsd.lp("KT4", {"-o", "Ribbon=StandardResin", card}, &lpOutput);
    ASSERT_GT(job, 0) << lpOutput;
    int state = cupsd.waitForJob(job, 40);
    std::string log = cupsd.jobLog(job);
    ASSERT_EQ(state, 9) << "job " << job << " did not complete (IPP job state " << state << "):\n" << log;
    // PostScript reaches the printer through pdftokavri when the build has it.
    const char *filter = kavriBuildProducts().pdfFilter.empty() ? "/usr/lib/cups/filter/rastertokavri"
                                                               : "/usr/lib/cups/filter/pdftokavri";
    EXPECT_NE(log.find(filter), std::string::npos) << "the job did not run the installed filter:\n" << log;

    // A one-sided CR80 card: its start of page (ESC 00 02 X Z) before anything else but
    // the leading NUL block, and its end of page (ESC 00 02 j) last.
    std::vector<KavriPacket> packets;
    std::vector<unsigned char> stream = readFile(device);
    ASSERT_TRUE(kavriReadPackets(stream, packets)) << "the device got " << stream.size() << " bytes, not whole packets";
    ASSERT_GE(packets.size(), 4u);
    const std::vector<unsigned char> startOfPage = {0x1B, 0x00, 0x02, 0x58, 0x5A};
    EXPECT_TRUE(packets[0].body == startOfPage || packets[1].body == startOfPage);
    EXPECT_EQ(packets.back().body, (std::vector<unsigned char>{0x1B, 0x00, 0x02, 0x6A}));
}

} // namespace

TEST_F(Package, InstallsPrintsAndRemovesWithoutATrace)
{
    CommandResult r = runToEnd({KAVRI_CPACK, "-G", "DEB", "--config", KAVRI_CPACK_CONFIG, "-B", dir_});
    ASSERT_EQ(r.status, 0) << "cpack failed:\n" << r.output;
    std::string arch = runToEnd({findTool("dpkg"), "--print-architecture"}).output;
    while (!arch.empty() && arch.back() == '\n')
        arch.pop_back();
    std::vector<std::string> debs;
    for (const std::string &p : kPackages) {
        debs.push_back(dir_ + "/" + p + "_" KAVRI_VERSION "_" + arch + ".deb");
        ASSERT_TRUE(pathPresent(debs.back())) << "no " << debs.back() << ":\n" << r.output;
    }
    const std::string &appDeb = debs[0], &deb = debs[2];

    // The control fields: the project's version, dependencies from the linked libraries and
    // cups-filters, and the shlibs entry that names the RIP's SONAME.
    CommandResult fields = runToEnd({findTool("dpkg-deb"), "-f", deb, "Package", "Version", "Depends"});
    ASSERT_EQ(fields.status, 0) << fields.output;
    EXPECT_NE(fields.output.find("Package: printer-driver-kavri\n"), std::string::npos) << fields.output;
    EXPECT_NE(fields.output.find("Version: " KAVRI_VERSION "\n"), std::string::npos) << fields.output;
    for (const char *dependency : {"cups-filters", "libc6 (", "libcups2 (", "libstdc++6 ("})
        EXPECT_NE(fields.output.find(dependency), std::string::npos) << "no " << dependency << " in " << fields.output;
    CommandResult shlibs = runToEnd({findTool("dpkg-deb"), "-I", deb, "shlibs"});
    EXPECT_EQ(shlibs.output, "libkavririp " KAVRI_RIP_SOVERSION " printer-driver-kavri (= " KAVRI_VERSION ")\n");
    // The app runs the driver's filters of the same version, makes its user with adduser,
    // and advertises through avahi-daemon where there is one.
    CommandResult appFields = runToEnd({findTool("dpkg-deb"), "-f", appDeb, "Depends", "Recommends"});
    for (const char *field : {"printer-driver-kavri (= " KAVRI_VERSION ")", "adduser", "libpappl1 (",
                              "Recommends: avahi-daemon\n"})
        EXPECT_NE(appFields.output.find(field), std::string::npos) << "no " << field << " in " << appFields.output;

    std::vector<PackageEntry> entries;
    std::set<std::string> paths;
    for (const std::string &d : debs) {
        CommandResult listing = runToEnd({findTool("dpkg-deb"), "-c", d});
        ASSERT_EQ(listing.status, 0) << listing.output;
        for (const PackageEntry &e : packageEntries(listing.output)) {
            entries.push_back(e);
            paths.insert(e.path);
        }
    }
    std::string multiarch = std::string("/usr/lib/") + KAVRI_MULTIARCH;
    for (std::string expected :
         {std::string("/usr/lib/cups/filter/rastertokavri"), multiarch + "/libkavririp.so." KAVRI_RIP_SOVERSION,
          multiarch + "/libkavririp.so." KAVRI_VERSION, std::string("/usr/share/ppd/kavri/kt4.ppd"),
          std::string("/usr/share/doc/printer-driver-kavri/copyright"),
          std::string("/usr/share/doc/printer-driver-kavri/changelog.gz"),
          std::string("/usr/share/doc/printer-driver-kavri/README.md"), std::string("/usr/bin/kavri-printer-app"),
          std::string(kUnit), std::string("/usr/share/doc/kavri-printer-app/copyright"),
          std::string("/usr/bin/kavri-inspect"), std::string("/usr/share/man/man1/kavri-inspect.1.gz"),
          std::string("/usr/share/doc/kavri-inspect/copyright")})
        EXPECT_EQ(paths.count(expected), 1u) << "the packages lack " << expected;
    if (!kavriBuildProducts().pdfFilter.empty()) {
        EXPECT_EQ(paths.count("/usr/lib/cups/filter/pdftokavri"), 1u) << "the package lacks pdftokavri";
    }

    // Files already in place would be overwritten and then removed: a source install, say.
    std::set<std::string> dirsBefore;
    for (const PackageEntry &e : entries) {
        if (e.directory && pathPresent(e.path))
            dirsBefore.insert(e.path);
        else if (!e.directory && pathPresent(e.path))
            GTEST_SKIP() << e.path << " is already on this machine (make install with PREFIX=/usr?): "
                         << "installing the package would replace it";
    }
    if (pathPresent(kStateDir) || pathPresent(kSpoolDir))
        GTEST_SKIP() << kStateDir << " or " << kSpoolDir << " is already on this machine";

    ASSERT_TRUE(install(debs, r)) << "dpkg -i failed:\n" << r.output;
    for (const PackageEntry &e : entries)
        EXPECT_TRUE(pathPresent(e.path)) << e.path << " is not installed";
    // The loader finds the RIP without help, and the filter reports the project's version.
    CommandResult version = runCommand({"/usr/lib/cups/filter/rastertokavri", "--version"});
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.output, KAVRI_VERSION "\n");
    // cups-driverd lists the PPDs of /usr/share/ppd under lsb/usr.
    printThroughInstalledDriver("lsb/usr/kavri/kt4.ppd");

    // The service: its user and folders made, the unit enabled (and started where systemd runs).
    ASSERT_NE(getpwnam(kServiceUser), nullptr) << "postinst made no user " << kServiceUser << ":\n" << r.output;
    for (const char *dir : {kStateDir, kSpoolDir}) {
        struct stat st;
        ASSERT_EQ(stat(dir, &st), 0) << dir << " was not made";
        EXPECT_EQ(st.st_uid, getpwnam(kServiceUser)->pw_uid) << dir << " is not the service's";
    }
    EXPECT_TRUE(pathPresent("/etc/systemd/system/multi-user.target.wants/kavri-printer-app.service"))
        << "the service is not enabled";
    std::string analyze = findTool("systemd-analyze");
    if (!analyze.empty()) {
        CommandResult verify = runToEnd({analyze, "verify", kUnit});
        EXPECT_EQ(verify.output.find("kavri-printer-app.service:"), std::string::npos) << verify.output;
    }
    runServiceAsTheUnitSays();

    ASSERT_TRUE(remove(r, false)) << "dpkg -r failed:\n" << r.output;
    EXPECT_FALSE(packageInstalled());
    for (const PackageEntry &e : entries) {
        if (!dirsBefore.count(e.path)) {
            EXPECT_FALSE(pathPresent(e.path)) << e.path << " is left after dpkg -r";
        }
    }
    ASSERT_TRUE(remove(r, true)) << "dpkg --purge failed:\n" << r.output;
    EXPECT_FALSE(packageKnown());
    // The purge takes the service's state and spool, and systemd's links to the unit.
    for (const char *left : {kStateDir, kSpoolDir,
                             "/etc/systemd/system/multi-user.target.wants/kavri-printer-app.service",
                             "/etc/systemd/system/kavri-printer-app.service"})
        EXPECT_FALSE(pathPresent(left)) << left << " is left after dpkg --purge";

    // Debian's package checker: warnings are reported, errors fail.
    std::string lintian = findTool("lintian");
    if (lintian.empty()) {
        std::cout << "lintian is not installed: the packages were not checked\n";
        return;
    }
    std::vector<std::string> argv = {lintian, "--fail-on", "error"};
    argv.insert(argv.end(), debs.begin(), debs.end());
    CommandResult check = runToEnd(argv);
    std::cout << "lintian:\n" << check.output;
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(("\n" + check.output).find("\nE: "), std::string::npos) << check.output;
}

// The newest entry of the package's changelog is the version the build gives the package.
TEST(PackageChangelog, NewestEntryIsTheProjectVersion)
{
    std::ifstream in(std::string(KAVRI_SOURCE_DIR) + "/packaging/changelog");
    std::string first;
    ASSERT_TRUE((bool)std::getline(in, first));
    EXPECT_EQ(first, "printer-driver-kavri (" KAVRI_VERSION ") unstable; urgency=medium");
}
