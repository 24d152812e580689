// A child filter process on pipes, for the tests of signals, streams and exit status.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/support/filter_process.h"
#include "tests/support/filter_run.h"

namespace {

// Runs the filter program as a child on three pipes, while two threads read its standard output
// and error to the end of file. The test feeds standard input, can wait until the child sleeps in
// a read or a write, and calls finish(), which joins the readers before it collects the exit
// status. A drain ends only when no process holds the write end of its pipe, or when the read
// fails, so each side must close the ends it does not use.
std::vector<unsigned char> drain(int fd)
{
    std::vector<unsigned char> data;
    unsigned char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        data.insert(data.end(), buf, buf + n);
    return data;
}

} // namespace

FilterProcess::FilterProcess(const std::vector<std::string> &args,
                             const std::vector<std::pair<std::string, std::string>> &env, Printer printer)
    : outputHeld_(printer != Printer::Reading)
{
    int pin[2], pout[2], perr[2];
    if (pipe(pin) || pipe(pout) || pipe(perr))
        return;
    // Non-blocking writes fill the pipe until it takes no more. Blocking mode must come back
    // before the fork, because the child's standard output shares these flags and its first write
    // has to sleep, not fail.
    if (printer == Printer::Full) {
        fcntl(pout[1], F_SETFL, O_NONBLOCK);
        static const unsigned char filler[4096] = {};
        ssize_t n;
        while ((n = write(pout[1], filler, sizeof(filler))) > 0)
            filler_ += (size_t)n;
        fcntl(pout[1], F_SETFL, 0);
    }
    std::string ppd = projectPPD();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        // A copy of pin[1] left open in the child would keep its own standard input from ever
        // reaching the end of file.
        for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
            close(fd);
        std::vector<std::string> all = {"rastertokavri"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &s : all)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        setenv("PPD", ppd.c_str(), 1);
        for (const auto &[name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execv(KAVRI_BIN_DIR "/rastertokavri", argv.data());
        // Leaves without the parent's exit handlers; the test sees exit status 127 when the
        // program could not be run.
        _exit(127);
    }
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    in_ = pin[1];
    out_ = pout[0];
    err_ = perr[0];
    // Read both outputs all along, so a filter writing a whole card never blocks on a full pipe.
    outReader_ = std::thread([this] {
        while (outputHeld_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        out = drain(out_);
        // The filler left the pipe ahead of the filter's bytes, so that many are cut from the
        // front.
        out.erase(out.begin(), out.begin() + (long)std::min(filler_, out.size()));
    });
    errReader_ = std::thread([this] {
        std::vector<unsigned char> e = drain(err_);
        err.assign(e.begin(), e.end());
    });
}

FilterProcess::~FilterProcess()
{
    // After finish() both conditions are false, so a process number already waited for is not
    // signalled.
    if (pid_ > 0 && (in_ >= 0 || outReader_.joinable())) {
        kill(pid_, SIGKILL);
        finish();
    }
}

bool FilterProcess::feed(const unsigned char *data, size_t n)
{
    while (n > 0) {
        ssize_t w = write(in_, data, n);
        if (w <= 0)
            return false;
        data += w;
        n -= (size_t)w;
    }
    return true;
}

bool FilterProcess::waitBlockedOnInput()
{
    // At most 500 tries 10 ms apart, about 5 seconds.
    for (int i = 0; i < 500; i++) {
        int pending = 0;
        ioctl(in_, FIONREAD, &pending);
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string pidField, comm, state;
        stat >> pidField >> comm >> state;
        // An empty pipe alone is not enough: the filter may still be working on the last bytes it
        // took.
        if (pending == 0 && state == "S")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool FilterProcess::waitBlockedOnOutput()
{
    for (int i = 0; i < 500; i++) {
        // The system call the process sleeps in: number 1 (write) on descriptor 1.
        std::ifstream call("/proc/" + std::to_string(pid_) + "/syscall");
        std::string number, fd;
        call >> number >> fd;
        if (number == "1" && fd == "0x1")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void FilterProcess::releaseOutput() { outputHeld_ = false; }

int FilterProcess::finish()
{
    // A held reader would never end, and the join below would hang.
    releaseOutput();
    if (in_ >= 0)
        close(in_);
    in_ = -1;
    if (outReader_.joinable())
        outReader_.join();
    if (errReader_.joinable())
        errReader_.join();
    int status = 0;
    if (pid_ > 0)
        waitpid(pid_, &status, 0);
    if (out_ >= 0)
        close(out_);
    if (err_ >= 0)
        close(err_);
    out_ = err_ = -1;
    return status;
}
