// kavri-printer-app as the tests run it: a server of its own on a free
// loopback port with its state, spool and log in a temporary folder, printers
// with file: devices, and jobs sent with ipptool.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/commands.h"
#include "tools/lib/stream_reader.h"

// A job as the server reports it.
struct JobOutcome {
    int state = -1;       // IPP job-state: 9 completed, 8 aborted, 7 canceled; -1 when the wait ran out
    std::string message;  // job-state-message
    std::vector<std::string> reasons; // job-state-reasons
};

class AppServer {
public:
    explicit AppServer(const std::string &dir = "");  // a state folder of an earlier server, or a new one
    ~AppServer();
    AppServer(const AppServer &) = delete;
    AppServer &operator=(const AppServer &) = delete;

    static std::string binary();          // build/bin/kavri-printer-app
    bool start();                         // false with a reason in error()
    void stop();                          // SIGTERM, then SIGKILL after a bounded wait
    void kill9();                         // SIGKILL at once, as a crash or an OOM kill would
    // An environment entry for the server (and so its jobs), set before start().
    void setEnv(const std::string &name, const std::string &value) { env_.emplace_back(name, value); }
    void keepDir() { keep_ = true; }      // leave the folder for another server

    const std::string &error() const { return error_; }
    const std::string &dir() const { return dir_; }
    // The server's CUPS_DATADIR; its profiles/ has the build's colour profiles where the build wrote them.
    std::string dataDir() const { return dir_ + "/data"; }
    int port() const { return port_; }
    std::string url(const std::string &path) const;   // http://127.0.0.1:port/path
    std::string printerUri(const std::string &name) const;

    // Creates a printer of the KT450cx driver whose device is a folder; the folder's path, "" on failure.
    std::string addPrinter(const std::string &name);
    // Creates a printer of the KT450cx driver on a device URI (socket://...); true on success.
    bool addPrinterOn(const std::string &name, const std::string &deviceUri);
    // Sends a document with ipptool; attrs are ipptool ATTR lines ("keyword kavri-ribbon premium-resin").
    // The job id, or 0 with the reason in *why.
    int print(const std::string &printer, const std::string &file, const std::string &format,
              const std::vector<std::string> &attrs, std::string *why = nullptr);
    // Waits until the job has ended.
    JobOutcome waitForJob(const std::string &printer, int jobId, int timeoutSeconds = 120) const;
    // An IPP Set-Printer-Attributes of one keyword printer default; true on success.
    bool setDefault(const std::string &printer, const std::string &name, const std::string &keyword) const;
    // The printer stream of a device folder: every file in it, in name order.
    static std::vector<unsigned char> deviceBytes(const std::string &deviceDir);
    std::string logTail(size_t lines = 40) const;
    // Runs a sub-command of the app ("status", "shutdown", ...) in the server's environment,
    // so that it reaches this server through its socket.
    CommandResult subcommand(const std::vector<std::string> &args) const;
    // The socket this server listens on besides its port.
    std::string socketPath() const;

private:
    std::string dir_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool keep_ = false;
    int jobs_ = 0;
    std::vector<std::pair<std::string, std::string>> env_;
};

// A two-page PDF made by Ghostscript from PostScript (page 1 a red block, page 2 a black
// one); "" when Ghostscript is missing.
std::string makeTwoPagePdf(const std::string &dir);
// A PNG of width x height: white with a black bar over columns x0..x1-1.
bool writePng(const std::string &path, unsigned width, unsigned height, unsigned x0, unsigned x1);
// The commands of one kind in a printer stream; a stream that is not whole fails the test.
std::vector<KavriCommand> commandsOf(const std::vector<unsigned char> &stream, KavriCmd kind);

// A test with a server of its own and one printer "kt4" on a file device; skipped where
// the server was not built or ipptool is missing.
class AppPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(AppServer::binary().c_str(), X_OK) != 0)
            GTEST_SKIP() << "kavri-printer-app was not built (PAPPL missing)";
        if (access("/usr/bin/ipptool", X_OK) != 0)
            GTEST_SKIP() << "ipptool is not installed";
        ASSERT_TRUE(server.start()) << server.error();
        device = server.addPrinter("kt4");
        ASSERT_FALSE(device.empty()) << server.error();
    }

    AppServer server;
    std::string device;
};
