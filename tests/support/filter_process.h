// The filter as CUPS runs it: a child process whose standard streams are pipes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class FilterProcess {
public:
    // Reading: standard output is collected as it comes.  Held: nothing is read from it
    // until releaseOutput(), like a busy printer.  Full: held, and the pipe is already full
    // when the filter starts, so its first write waits before taking a byte (the filler
    // is not part of `out`).
    enum class Printer { Reading, Held, Full };

    // Starts build/bin/rastertokavri with the arguments (after the program name), PPD set to
    // the project's PPD and the extra environment; standard error is collected as it comes.
    explicit FilterProcess(const std::vector<std::string> &args,
                           const std::vector<std::pair<std::string, std::string>> &env = {},
                           Printer printer = Printer::Reading);
    ~FilterProcess();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Writes to the filter's standard input; false when it could not.
    bool feed(const unsigned char *data, size_t n);
    bool feed(const std::vector<unsigned char> &data) { return feed(data.data(), data.size()); }
    // Waits until the filter has taken everything fed so far and sleeps in a read.
    bool waitBlockedOnInput();
    // Waits until the filter sleeps in a write to its standard output.
    bool waitBlockedOnOutput();
    // A held printer starts reading.
    void releaseOutput();
    // Closes standard input, waits for the end; the raw wait status.
    int finish();

    std::vector<unsigned char> out; // standard output, complete after finish()
    std::string err;                // standard error, complete after finish()

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::thread outReader_, errReader_;
    std::atomic<bool> outputHeld_{false};
    size_t filler_ = 0; // bytes put in the pipe before the filter started
};
