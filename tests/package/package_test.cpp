// The Debian package: made by cpack from this build tree, installed into the machine
// with dpkg, used by a private cupsd from the installed files, removed without a trace,
// and checked by lintian.

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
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

#include "tests/e2e/cupsd_harness.h"
#include "tests/support/filter_run.h"
#include "tools/lib/prn_reader.h"

namespace fs = std::filesystem;

namespace {

const char kPackage[] = "printer-driver-kavri";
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
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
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

// The package's state in dpkg's database: "installed", "config-files" after dpkg -r
// (its postrm is kept for a purge), "not-installed" (or "" when dpkg never knew it).
std::string packageState()
{
    CommandResult r = runToEnd({findTool("dpkg-query"), "-W", "-f=${Status}", kPackage});
    size_t blank = r.output.rfind(' ');
    return r.status == 0 && blank != std::string::npos ? r.output.substr(blank + 1) : "";
}

// Whether files of the package may be on the machine.
bool packageInstalled()
{
    std::string state = packageState();
    return !state.empty() && state != "not-installed" && state != "config-files";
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
        time_t deadline = time(nullptr) + 60;
        while (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            if (time(nullptr) > deadline)
                FAIL() << "another package test has held " << kLockFile << " for a minute";
            usleep(200000);
        }

        if (packageInstalled()) {
            if (!pathPresent(kInstalledMarker))
                GTEST_SKIP() << kPackage << " is installed on this machine: the test installs and removes "
                             << "it itself and leaves an installation it did not make alone";
            CommandResult r = runToEnd({findTool("dpkg"), "--purge", kPackage});
            ASSERT_EQ(r.status, 0) << "removing the package a killed run left installed:\n" << r.output;
        }
        unlink(kInstalledMarker);

        char tmpl[] = "/tmp/kavri-package.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }

    void TearDown() override
    {
        // Whatever failed, the machine is left without the package.
        if (installed_) {
            CommandResult r = runToEnd({findTool("dpkg"), "--purge", kPackage});
            if (r.status != 0)
                std::cerr << "dpkg --purge " << kPackage << " failed:\n" << r.output;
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

    bool install(const std::string &deb, CommandResult &r)
    {
        if (!writeTextFile(kInstalledMarker, deb + "\n"))
            return false;
        installed_ = true;
        r = runToEnd({findTool("dpkg"), "-i", deb});
        return r.status == 0;
    }

    // dpkg -r as a user removes a package; the purge after it clears dpkg's record of it.
    bool remove(CommandResult &r, bool purge)
    {
        r = runToEnd({findTool("dpkg"), purge ? "--purge" : "-r", kPackage});
        if (r.status == 0 && purge) {
            installed_ = false;
            unlink(kInstalledMarker);
        }
        return r.status == 0;
    }

    int lock_ = -1;
    bool installed_ = false;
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
    r = cupsd.cups({"lp", "-d", "KT4", "-o", "Ribbon=StandardResin", card});
    size_t id = r.output.find("request id is KT4-");
    ASSERT_TRUE(r.status == 0 && id != std::string::npos) << r.output;
    int job = atoi(r.output.c_str() + id + strlen("request id is KT4-"));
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
    std::string deb = dir_ + "/" + kPackage + "_" KAVRI_VERSION "_" + arch + ".deb";
    ASSERT_TRUE(pathPresent(deb)) << "no " << deb << ":\n" << r.output;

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

    CommandResult listing = runToEnd({findTool("dpkg-deb"), "-c", deb});
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::vector<PackageEntry> entries = packageEntries(listing.output);
    std::set<std::string> paths;
    for (const PackageEntry &e : entries)
        paths.insert(e.path);
    std::string multiarch = std::string("/usr/lib/") + KAVRI_MULTIARCH;
    for (std::string expected :
         {std::string("/usr/lib/cups/filter/rastertokavri"), multiarch + "/libkavririp.so." KAVRI_RIP_SOVERSION,
          multiarch + "/libkavririp.so." KAVRI_VERSION, std::string("/usr/share/ppd/kavri/kt4.ppd"),
          std::string("/usr/share/doc/printer-driver-kavri/copyright"),
          std::string("/usr/share/doc/printer-driver-kavri/changelog.gz"),
          std::string("/usr/share/doc/printer-driver-kavri/README.md")})
        EXPECT_EQ(paths.count(expected), 1u) << "the package lacks " << expected << ":\n" << listing.output;
    if (!kavriBuildProducts().pdfFilter.empty()) {
        EXPECT_EQ(paths.count("/usr/lib/cups/filter/pdftokavri"), 1u) << "the package lacks pdftokavri:\n"
                                                                      << listing.output;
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

    ASSERT_TRUE(install(deb, r)) << "dpkg -i failed:\n" << r.output;
    for (const PackageEntry &e : entries)
        EXPECT_TRUE(pathPresent(e.path)) << e.path << " is not installed";
    // The loader finds the RIP without help, and the filter reports the project's version.
    CommandResult version = runCommand({"/usr/lib/cups/filter/rastertokavri", "--version"});
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.output, KAVRI_VERSION "\n");
    // cups-driverd lists the PPDs of /usr/share/ppd under lsb/usr.
    printThroughInstalledDriver("lsb/usr/kavri/kt4.ppd");

    ASSERT_TRUE(remove(r, false)) << "dpkg -r failed:\n" << r.output;
    EXPECT_FALSE(packageInstalled()) << packageState();
    for (const PackageEntry &e : entries) {
        if (!dirsBefore.count(e.path)) {
            EXPECT_FALSE(pathPresent(e.path)) << e.path << " is left after dpkg -r";
        }
    }
    ASSERT_TRUE(remove(r, true)) << "dpkg --purge failed:\n" << r.output;
    std::string state = packageState();
    EXPECT_TRUE(state.empty() || state == "not-installed") << state;

    // Debian's package checker: warnings are reported, errors fail.
    std::string lintian = findTool("lintian");
    if (lintian.empty()) {
        std::cout << "lintian is not installed: the package was not checked\n";
        return;
    }
    CommandResult check = runToEnd({lintian, "--fail-on", "error", deb});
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
