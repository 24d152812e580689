// The child processes of a kavri-printer-app job: the filter programs a CUPS
// queue runs (and Ghostscript before them where a document needs it), fed
// by the app, their printer stream written to the device, their messages
// into the job's log.  A child that crashes, hangs or runs away ends its job
// with a reason; nothing of it is shared with other jobs.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include <pappl/pappl.h>

// The limits of one job's children.
struct KavriJobLimits {
    unsigned cpuSeconds = 600;      // CPU time of each child
    unsigned memoryMegabytes = 2048; // address space of each child (not applied under the sanitizers)
    unsigned stallSeconds = 300;    // no input taken, no output given, no message: the child hangs
    unsigned cancelSeconds = 30;    // after a cancel, the card in progress has this long to finish
    unsigned offlineSeconds = 10;   // a device write that has not returned: the printer is offline
};

// 'kavriAppJobLimits()' - The limits, from KAVRI_APP_JOB_CPU_SECONDS, KAVRI_APP_JOB_MEMORY_MB,
// KAVRI_APP_JOB_STALL_SECONDS and KAVRI_APP_OFFLINE_SECONDS where the server's environment sets them.
KavriJobLimits kavriAppJobLimits(void);

// 'kavriAppFindFilter()' - A filter program of this project: KAVRI_APP_FILTER_DIR when set, then
// beside the app's own executable (the build tree), then CUPS's filter folder; "" when none.
std::string kavriAppFindFilter(const std::string &name);
// 'kavriAppFindGhostscript()' - Ghostscript from the build-time setting or the PATH; "" when none.
std::string kavriAppFindGhostscript(void);
// 'kavriAppFindPPD()' - The queue's PPD for the filter: beside the build tree's programs, then
// where it is installed; "" when none.
std::string kavriAppFindPPD(void);

// 'kavriAppQuoteOption()' - One "name=value" of a CUPS option string, the value escaped so that
// cupsParseOptions gives it back byte for byte.
std::string kavriAppQuoteOption(const std::string &name, const std::string &value);
// 'kavriAppCutText()' - A text for a command line or a file name: at most max bytes, cut at a
// UTF-8 character boundary, control characters replaced by spaces.
std::string kavriAppCutText(const char *text, size_t max);

// Where the printer stream of a job goes: the device, and the job's bookkeeping.
struct KavriStreamSink {
    virtual ~KavriStreamSink() = default;
    // Writes to the device; false when the device took less than all of it.
    virtual bool write(const unsigned char *data, size_t size) = 0;
};

// A message line of a child, told to the job: "ERROR: ..." and the like.
struct KavriChildMessages {
    std::string lastError;          // the last ERROR: line's text
    unsigned pages = 0;             // PAGE: lines seen
    std::vector<std::string> cards; // "Card N: ..." texts of INFO: lines
};

// The children of one job and the pump between them, the app and the device.
class KavriJobProcess {
public:
    KavriJobProcess(pappl_job_t *job, KavriStreamSink &sink, const KavriJobLimits &limits);
    ~KavriJobProcess();
    KavriJobProcess(const KavriJobProcess &) = delete;
    KavriJobProcess &operator=(const KavriJobProcess &) = delete;

    // Starts the chain: each stage's standard output is the next one's input, the
    // last stage's output is the printer stream.  The first stage reads inputFd when
    // it is not -1 (a file), else what write() gives it.  env entries are "NAME=value";
    // each stage gets a private, empty TMPDIR removed when the job ends.
    struct Stage {
        std::string label;                 // "Ghostscript", "the card filter"
        std::string program;
        std::vector<std::string> args;     // argv[0] included
        std::vector<std::string> env;
    };
    bool start(const std::vector<Stage> &stages, int inputFd = -1);

    // Feeds the first stage; false once the chain can take no more (failed, cancelled).
    bool write(const void *data, size_t size);
    // Ends the input and waits for every stage; true when all of them ended well.  After a
    // cancel the card in progress is finished (the filter's own cancel) and true is returned.
    bool finish();

    // Why the job failed, for job-state-message; "" when it did not.
    const std::string &reason() const { return reason_; }
    const KavriChildMessages &messages() const { return messages_; }
    // Printer stream bytes written to the device.
    unsigned long long bytesOut() const { return bytesOut_; }
    // True when the device stopped taking data.
    bool deviceFailed() const { return deviceFailed_; }
    // True when the program that wrote the printer stream ended by itself with status 0: the
    // cards it sent are whole.
    bool streamEndedWell() const
    {
        return !children_.empty() && children_.back().exited && !children_.back().killedForLimit &&
               WIFEXITED(children_.back().status) && WEXITSTATUS(children_.back().status) == 0;
    }

private:
    struct Child {
        std::string label;
        pid_t pid = -1;
        int errFd = -1;
        std::string partial;   // message text after the last line end
        std::string lastError; // this stage's last ERROR: line (a later stage's must not stand for it)
        bool exited = false;
        int status = 0;
        bool killedForLimit = false;
        bool errorSeen = false; // a program without CUPS's prefixes gave its "Error:" line
    };

    bool pump(const unsigned char *data, size_t size, bool closing);
    void readMessages(Child &c);
    void messageLine(Child &c, const std::string &line);
    void cancelChildren();
    void killChildren(const char *why);
    bool reapAll(bool block);
    void fail(const std::string &why);

    pappl_job_t *job_;
    KavriStreamSink &sink_;
    KavriJobLimits limits_;
    std::vector<Child> children_;
    std::vector<std::string> tmpDirs_;
    int inFd_ = -1;                // the first stage's standard input, ours to write
    int outFd_ = -1;               // the last stage's standard output
    std::string reason_;
    KavriChildMessages messages_;
    unsigned long long bytesOut_ = 0;
    bool deviceFailed_ = false;
    bool failed_ = false;
    bool cancelSent_ = false;
    double cancelDeadline_ = 0;
    double lastProgress_ = 0;
    double killTime_ = 0;          // when the children were killed, 0 when they were not
};
