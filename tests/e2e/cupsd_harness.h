// A private CUPS scheduler for end-to-end printing tests, and the small
// process helpers they need.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/commands.h"

// Why a private cupsd cannot be run here at all, or "" when it can.
std::string cupsdUnavailableReason();

// The build's products the daemon is given.
struct KavriBuildProducts {
    std::string filter;  // build/bin/rastertokavri
    std::string library; // build/lib/libkavririp.so.<major>, the name the filter asks the loader for
    std::string ppd;     // build/ppd/kt4.ppd
    std::string pdfFilter; // build/bin/pdftokavri; "" when the build has none (no MuPDF)
};
KavriBuildProducts kavriBuildProducts();

// Where the daemon's filter, RIP and PPD come from: this build tree, or the machine's
// CUPS folders (an installed package).
enum class KavriDriverFiles { Build, Installed };

// One cupsd as root in a temporary folder of its own: its own configuration,
// spool, logs, cache and state, listening only on a free loopback port, with
// file: devices allowed. With the build's files, its ServerBin holds links to the
// system's filters, backends and helpers plus a copy of our filter, and its DataDir
// offers the PPD as the model "kavri/kt4.ppd" and an empty profiles folder
// (data/profiles); with the installed files, ServerBin
// and DataDir are the system's own. Stopped and removed by the destructor.
class PrivateCupsd {
public:
    explicit PrivateCupsd(KavriDriverFiles files = KavriDriverFiles::Build);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd &) = delete;
    PrivateCupsd &operator=(const PrivateCupsd &) = delete;

    // Lays out the folders and starts the daemon; false with a reason in error().
    bool start();
    // Stops the daemon (SIGTERM, then SIGKILL after a bounded wait).
    void stop();

    const std::string &error() const { return error_; }
    const std::string &root() const { return root_; }
    int port() const { return port_; }
    std::string server() const; // "127.0.0.1:port"
    // A path inside the daemon's folder.
    std::string file(const std::string &name) const { return root_ + "/" + name; }

    // Runs a CUPS command line tool against this daemon.
    CommandResult cups(std::vector<std::string> argv, int timeoutSeconds = 30) const;
    // Prints with lp -d dest and the arguments; the job's id, or 0 with lp's output in *output.
    int lp(const std::string &dest, const std::vector<std::string> &args, std::string *output,
           int timeoutSeconds = 30) const;
    // Waits until the job has left the queue; its final IPP job state (9 completed),
    // or -1 when the wait ran out.
    int waitForJob(int jobId, int timeoutSeconds) const;
    // The last lines of the daemon's error log, for failure messages.
    std::string logTail(size_t lines = 60) const;
    // The error log's lines of one job (its filters' messages among them), the last ones first cut.
    std::string jobLog(int jobId, size_t lines = 150) const;

private:
    bool layout();
    bool launch();
    KavriDriverFiles files_;
    std::string root_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
};

