// The test server: kavri-printer-app in a folder of its own.

#include "tests/printer-app/app_server.h"

#include <dirent.h>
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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cups/cups.h>

#include "tools/lib/card_preview.h"

namespace {

// Returns null when no connection is made within 5000 ms, so each caller tests for it, and a
// caller that gets a connection has to end it with httpClose.
http_t *connectTo(int port)
{
    return httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
}

// Whether the process has a file open in the folder.
bool holdsFileIn(pid_t pid, const std::string &folder)
{
    // A stopped or killed server leaves pid_ at -1, which has no entry under /proc: nothing is
    // held then.
    if (pid <= 0)
        return false;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // The folder is gone once the process has been reaped, and a wait built on this answer then
    // ends instead of running to its limit.
    DIR *d = opendir(fds.c_str());
    if (!d)
        return false;
    bool held = false;
    while (dirent *e = readdir(d)) {
        char target[4096];
        // readlinkat writes no terminating zero, so the string is built from the returned length.
        // The entries "." and ".." are not links, give -1 and are passed over.
        ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof(target) - 1);
        // A prefix test: rfind at position 0 matches only at the start. The added slash keeps the
        // folder "device-kt4" from matching a file in "device-kt42".
        if (n > 0 && std::string(target, (size_t)n).rfind(folder + "/", 0) == 0) {
            held = true;
            break;
        }
    }
    closedir(d);
    return held;
}

} // namespace

// With an empty dir a new folder is made and furnished with spool and data; a given one is used as
// it stands. Either way the destructor deletes it unless keepDir() was called, so a test that
// hands its folder on to a second server must call that on the first.
AppServer::AppServer(const std::string &dir) : dir_(dir)
{
    if (dir_.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavri-app-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, zero-terminated copy of
        // the pattern.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            dir_ = buf.data();
        mkdir((dir_ + "/spool").c_str(), 0700);
        // The server's CUPS data directory holds the colour profiles the build wrote.
        mkdir(dataDir().c_str(), 0700);
        mkdir((dataDir() + "/profiles").c_str(), 0700);
#ifdef KAVRI_BUILD_PROFILES
        for (const char *name : {"sRGB.icm", "KT450cxCLR_O.icm"}) {
            std::error_code ec;
            // The overload with an error code does not throw: a profile that was not built is
            // simply absent from the folder.
            std::filesystem::copy_file(std::string(KAVRI_BUILD_PROFILES) + "/" + name,
                                       dataDir() + "/profiles/" + name, ec);
        }
#endif
    }
}

AppServer::~AppServer()
{
    // The server has to be gone first, or it could still write into the folder while it is being
    // removed.
    stop();
    std::error_code ignored;
    if (!keep_ && !dir_.empty())
        std::filesystem::remove_all(dir_, ignored);
}

std::string AppServer::binary()
{
#ifdef KAVRI_BIN_DIR
    return std::string(KAVRI_BIN_DIR) + "/kavri-printer-app";
#else
    return "kavri-printer-app";
#endif
}

std::string AppServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string AppServer::printerUri(const std::string &name) const
{
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + name;
}

bool AppServer::start()
{
    if (dir_.empty()) {
        error_ = "no temporary folder";
        return false;
    }
    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 5; attempt++) {
        // Each attempt picks a new port, so url(), printerUri() and port() give the final address
        // only once start() has returned true.
        port_ = freeLoopbackPort();
        pid_ = fork();
        if (pid_ < 0) {
            error_ = "fork failed";
            return false;
        }
        if (pid_ == 0) {
            // The kernel kills the server if the test process dies without running the destructor.
            // The setting survives the exec below.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            // Opened for appending, so the output of failed attempts, and of an earlier server in
            // the same folder, is kept for logTail().
            int out = open((dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(out, 1);
            dup2(out, 2);
            // The state file follows XDG_CONFIG_HOME; the temporary files follow TMPDIR.
            setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
            setenv("HOME", dir_.c_str(), 1);
            setenv("TMPDIR", dir_.c_str(), 1);
            // A root server's socket follows SNAP_COMMON (a user's follows TMPDIR): in the
            // folder, no other test's server or sub-command reaches this one.
            setenv("SNAP_COMMON", dir_.c_str(), 1);
            setenv("CUPS_DATADIR", dataDir().c_str(), 1);
            // Applied last, so an entry from setEnv() wins over the settings above.
            for (const auto &[name, value] : env_)
                setenv(name.c_str(), value.c_str(), 1);
            std::string b = binary();
            std::string port = "server-port=" + std::to_string(port_);
            std::string spool = "spool-directory=" + dir_ + "/spool";
            std::string log = "log-file=" + dir_ + "/log";
            execl(b.c_str(), b.c_str(), "server", "-o", port.c_str(), "-o", "listen-hostname=127.0.0.1", "-o",
                  spool.c_str(), "-o", log.c_str(), "-o", "log-level=debug", (char *)nullptr);
            // Reached only when the exec failed. _exit leaves without running the exit handlers
            // and destructors copied from the test process; the parent sees the child end and goes
            // on to its next attempt.
            _exit(127);
        }
        std::string listening = "Listening for connections on '127.0.0.1:" + std::to_string(port_) + "'";
        double deadline = now() + 60;
        while (now() < deadline) {
            int status;
            // A server that has already exited is reaped here and pid_ cleared, which makes the
            // stop() after the loop do nothing. Without this check a failed start would cost the
            // full 60 seconds.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            // The port found free may have gone to another test's server meanwhile: it is
            // ours once our server's log says it listens there.
            if (canConnect(port_) && logTail(1000).find(listening) != std::string::npos)
                return true;
            usleep(20000);
        }
        // Ends a server that is still running but did not come up in time, so that the next fork
        // does not overwrite the pid of a live process.
        stop();
    }
    error_ = "the server did not come up: " + logTail();
    return false;
}

// May be called repeatedly: pid_ is -1 once the process has been reaped, and the call returns at
// once. The folder and its state stay, so start() can be called again.
void AppServer::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    double deadline = now() + 10;
    int status;
    while (now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(20000);
    }
    // SIGKILL cannot be caught or ignored, so the wait that follows may block without a time
    // limit.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void AppServer::kill9()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status;
    // Waiting for the end matters: when this returns the process holds no port and no file, and
    // another server can take over the folder.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string AppServer::addPrinter(const std::string &name)
{
    // waitForJob() builds the same "device-" path from the printer name to watch the output; the
    // two must be changed together.
    std::string device = dir_ + "/device-" + name;
    mkdir(device.c_str(), 0700);
    return addPrinterOn(name, "file://" + device) ? device : "";
}

bool AppServer::addPrinterOn(const std::string &name, const std::string &deviceUri)
{
    http_t *http = connectTo(port_);
    if (!http)
        return false;
    ipp_t *request = ippNewRequest(IPP_OP_CREATE_PRINTER);
    std::string system = "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/system";
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, system.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr, "print");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr, "kavri_kt450cx");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr, deviceUri.c_str());
    // The name is an attribute of the new printer and goes in the printer group, while the driver
    // and device go with the operation attributes above.
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
    // cupsDoRequest frees the request, even on failure; only the response is left to delete.
    ipp_t *response = cupsDoRequest(http, request, "/ipp/system");
    // The success codes are 0 to 2, with OK_CONFLICTING the last of them; the error codes begin
    // far above.
    bool ok = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    if (!ok)
        error_ = cupsLastErrorString();
    ippDelete(response);
    httpClose(http);
    return ok;
}

int AppServer::print(const std::string &printer, const std::string &file, const std::string &format,
                     const std::vector<std::string> &attrs, std::string *why)
{
    // The counter gives each call a test file and a job name of its own: the first is print-1.test
    // with job name card1.
    std::string test = dir_ + "/print-" + std::to_string(++jobs_) + ".test";
    std::ofstream t(test);
    // $uri and $filename are filled in by ipptool, from the printer URI and the -f option given
    // below.
    t << "{\n  NAME \"Print\"\n  OPERATION Print-Job\n  GROUP operation-attributes-tag\n"
         "  ATTR charset attributes-charset utf-8\n  ATTR naturalLanguage attributes-natural-language en\n"
         "  ATTR uri printer-uri $uri\n  ATTR name requesting-user-name test\n"
         "  ATTR name job-name card"
      << jobs_ << "\n  ATTR mimeMediaType document-format " << format << "\n  GROUP job-attributes-tag\n";
    // The job group is the last one opened above, so these lines become job attributes.
    for (const std::string &a : attrs)
        t << "  ATTR " << a << "\n";
    t << "  FILE $filename\n  STATUS successful-ok\n  DISPLAY job-id\n}\n";
    // Closing flushes the text to disk; ipptool, a separate process, could otherwise read an
    // incomplete file.
    t.close();
    CommandResult r = runCommand({"ipptool", "-T", "20", "-tv", "-f", file, printerUri(printer), test});
    size_t at = r.output.find("job-id (integer) = ");
    if (r.status != 0 || at == std::string::npos) {
        if (why)
            *why = r.output;
        return 0;
    }
    // 19 is the length of "job-id (integer) = ", so for "job-id (integer) = 7" atoi starts at the
    // 7 and stops at the line's end.
    return atoi(r.output.c_str() + at + 19);
}

// Asks for the job's state over a fresh connection about every 50 ms. The outcome keeps state -1
// when the time runs out and also when the server can no longer be reached, as after a crash.
JobOutcome AppServer::waitForJob(const std::string &printer, int jobId, int timeoutSeconds) const
{
    JobOutcome outcome;
    double deadline = now() + timeoutSeconds;
    while (now() < deadline) {
        http_t *http = connectTo(port_);
        if (!http)
            break;
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
        ipp_t *response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
        ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        ipp_attribute_t *message = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT);
        // A failed request has no job-state: -1 counts as not ended, and the loop asks again.
        int s = state ? ippGetInteger(state, 0) : -1;
        std::string m = message ? ippGetString(message, 0, nullptr) : "";
        std::vector<std::string> reasons;
        ipp_attribute_t *r = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
        for (int i = 0; r && i < ippGetCount(r); i++)
            reasons.push_back(ippGetString(r, i, nullptr));
        // The strings belong to the response, so message and reasons were copied out before this.
        ippDelete(response);
        httpClose(http);
        // Canceled, aborted and completed are 7, 8 and 9; the lower states, from pending to
        // stopped, can still change.
        if (s >= IPP_JSTATE_CANCELED) {
            outcome.state = s;
            outcome.message = m;
            outcome.reasons = reasons;
            // The device is closed after the job's state is set, and its last bytes are written
            // then: wait until the server holds no file of the device open (a loaded machine may
            // hold the job's thread back for long), then for the files to stay still.
            std::string devices = dir_ + "/device-" + printer;
            for (double closing = now() + 30; now() < closing && holdsFileIn(pid_, devices);)
                usleep(20000);
            size_t last = deviceBytes(devices).size();
            // Needs three equal sizes in a row, 50 ms apart, and gives up after 60 tries, about 3
            // seconds. From a first size of 100, readings of 100, 140, 140, 140, 140 count 1, 0,
            // 1, 2, 3 and end the wait. A printer without a device folder reads as 0 bytes and
            // passes after three tries. This time comes on top of timeoutSeconds.
            for (int calm = 0, tries = 0; calm < 3 && tries < 60; tries++) {
                usleep(50000);
                size_t size = deviceBytes(devices).size();
                calm = size == last ? calm + 1 : 0;
                last = size;
            }
            return outcome;
        }
        usleep(50000);
    }
    return outcome;
}

bool AppServer::setDefault(const std::string &printer, const std::string &name, const std::string &keyword) const
{
    http_t *http = connectTo(port_);
    if (!http)
        return false;
    ipp_t *request = ippNewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name.c_str(), nullptr, keyword.c_str());
    ippDelete(cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str()));
    // The status is kept by CUPS apart from the response, so it can still be read after the
    // delete.
    bool ok = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    httpClose(http);
    return ok;
}

std::vector<unsigned char> AppServer::deviceBytes(const std::string &deviceDir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(deviceDir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir returns names in no set order; sorting makes the joined stream repeatable. The
    // comparison is by character, so "10" comes before "9". A missing folder gives an empty
    // stream.
    std::sort(names.begin(), names.end());
    std::vector<unsigned char> bytes;
    for (const std::string &n : names) {
        std::ifstream f(deviceDir + "/" + n, std::ios::binary);
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return bytes;
}

std::string AppServer::logTail(size_t lines) const
{
    std::ifstream f(dir_ + "/log");
    std::vector<std::string> all;
    for (std::string line; std::getline(f, line);)
        all.push_back(line);
    std::string out;
    // The sizes are unsigned, so the subtraction is made only when there are more lines than asked
    // for: of 100 lines and a limit of 40 it starts at index 60, of 10 lines at 0.
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); i++)
        out += all[i] + "\n";
    // The captured standard output and error follow in full, whatever the line limit.
    std::ifstream e(dir_ + "/stderr");
    out += std::string(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return out;
}

CommandResult AppServer::subcommand(const std::vector<std::string> &args) const
{
    std::vector<std::string> argv = {binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The same four folders that start() gives the server. The socket is found through SNAP_COMMON
    // or TMPDIR, so a change in one place is needed in the other. Entries from setEnv() are not
    // passed on.
    return runCommand(argv, {"SNAP_COMMON=" + dir_, "TMPDIR=" + dir_, "XDG_CONFIG_HOME=" + dir_, "HOME=" + dir_});
}

std::string AppServer::socketPath() const
{
    if (getuid() == 0)
        return dir_ + "/kavri-printer-app.sock";
    // A user's socket has the user id in its name: kavri-printer-app1000.sock for id 1000.
    return dir_ + "/kavri-printer-app" + std::to_string(getuid()) + ".sock";
}

std::string makeTwoPagePdf(const std::string &dir)
{
    if (access("/usr/bin/gs", X_OK) != 0)
        return "";
    std::string ps = dir + "/two.ps", pdf = dir + "/two.pdf";
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // Ghostscript opens it. The page is 153 x 243 points, or 2.125 x 3.375 inches.
    std::ofstream(ps) << "%!PS\n<< /PageSize [153 243] >> setpagedevice\n"
                         "1 0 0 setrgbcolor 10 10 100 200 rectfill showpage\n"
                         "0 0 0 setrgbcolor 20 20 50 50 rectfill showpage\n";
    CommandResult r =
        runCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
    return r.status == 0 ? pdf : "";
}

bool writePng(const std::string &path, unsigned width, unsigned height, unsigned x0, unsigned x1)
{
    KavriImage image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    // The cast comes first so that the product is computed in size_t and not in unsigned. 255 in
    // all three channels is white.
    image.pixels.assign((size_t)width * height * 3, 255);
    // A bar that runs past the right edge is clipped to the width, and one with x0 not below x1
    // leaves the picture white.
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = x0; x < x1 && x < width; x++)
            memset(image.at(x, y), 0, 3);
    return kavriWritePng(image, path);
}

std::vector<KavriCommand> commandsOf(const std::vector<unsigned char> &stream, KavriCmd kind)
{
    KavriStream s = kavriParseStream(stream.data(), stream.size());
    // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value. The
    // test is marked failed, but the commands that were read are still filtered and returned.
    EXPECT_TRUE(s.whole) << "fault at " << s.fault.offset << ": " << s.fault.rule;
    std::vector<KavriCommand> out;
    for (const KavriCommand &c : s.commands)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}
