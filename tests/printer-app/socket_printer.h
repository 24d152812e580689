// A network card printer as the Printer Application's tests need one: a
// listener on a loopback port that takes the printer stream at the pace the
// test sets (all of it, none, or the first bytes only), and the IPP requests
// the job tests send straight through libcups.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

class SocketPrinter {
public:
    explicit SocketPrinter(int port = 0); // 0: a free port
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter &) = delete;
    SocketPrinter &operator=(const SocketPrinter &) = delete;

    int port() const { return port_; }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    bool listening() const { return listener_ >= 0; }

    // Reads nothing after the first count bytes until resume(): the sender's writes block.
    void pauseAfter(size_t count) { pauseAt_ = count; }
    void resume() { pauseAt_ = SIZE_MAX; }
    // Reads at most this many bytes a second (0: as fast as they come).
    void setRate(size_t bytesPerSecond) { rate_ = bytesPerSecond; }

    std::vector<unsigned char> bytes() const;
    size_t size() const;
    // Waits until at least count bytes came; false when the wait ran out.
    bool waitForBytes(size_t count, double seconds) const;

private:
    void run();

    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> pauseAt_{SIZE_MAX};
    std::atomic<size_t> rate_{0};
    mutable std::mutex m_;
    std::vector<unsigned char> bytes_;
    std::thread thread_;
};

// One job attribute of a request: integer, boolean, keyword, name or text.
struct JobAttr {
    ipp_tag_t tag;
    std::string name;
    std::string value;
};

// What a job looks like to a client.
struct JobState {
    int state = -1;
    std::string message;
    std::vector<std::string> reasons;
    int impressionsCompleted = -1;
    bool hasReason(const std::string &r) const;
};

// Print-Job of a file; the job id, or 0 with the status text in *why.
int ippPrint(int port, const std::string &printer, const std::string &file, const std::string &format,
             const std::vector<JobAttr> &attrs, const std::string &jobName = "card", std::string *why = nullptr);
JobState ippJobState(int port, const std::string &printer, int jobId);
// Waits until the job is in one of the states (9 completed, 8 aborted, 7 canceled, 5 processing ...).
JobState ippWaitForJob(int port, const std::string &printer, int jobId, std::vector<int> states, double seconds);
bool ippCancelJob(int port, const std::string &printer, int jobId);
std::vector<std::string> ippPrinterReasons(int port, const std::string &printer);
// The body of a web page of the server; "" when it did not answer 200.
std::string httpGetPage(int port, const std::string &path);
