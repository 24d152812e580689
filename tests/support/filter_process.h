// The filter as CUPS runs it: a child process whose standard streams are pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

class FilterProcess {
public:
    // Starts build/bin/rastertokavri with the arguments (after the program name), PPD set to
    // the project's PPD and the extra environment; both outputs are collected as they come.
    explicit FilterProcess(const std::vector<std::string> &args,
                           const std::vector<std::pair<std::string, std::string>> &env = {});
    ~FilterProcess();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Writes to the filter's standard input; false when it could not.
    bool feed(const unsigned char *data, size_t n);
    bool feed(const std::vector<unsigned char> &data) { return feed(data.data(), data.size()); }
    // Waits until the filter has taken everything fed so far and sleeps in a read.
    bool waitBlockedOnInput();
    // Closes standard input, waits for the end; the raw wait status.
    int finish();

    std::vector<unsigned char> out; // standard output, complete after finish()
    std::string err;                // standard error, complete after finish()

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::thread outReader_, errReader_;
};
