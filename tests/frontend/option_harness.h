// Shared fixtures of the front-end tests: captured messages and printer
// output, a private temporary directory, and a record of the RIP setup calls.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include <cups/ppd.h>

#include "tests/support/filter_run.h"

// Points the filter's messages into a string for the life of the object.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::string text();
    // Whether one message line equals line exactly (without its newline).
    bool hasLine(const std::string &line);
    // Whether any line starts with prefix.
    bool anyLineStarts(const std::string &prefix);
    std::vector<std::string> lines();

private:
    char *buf_ = nullptr;
    size_t size_ = 0;
    FILE *fp_ = nullptr;
};

// A fresh directory made the filter's TMPDIR for the life of the object.
class TmpdirScope {
public:
    TmpdirScope();
    ~TmpdirScope();
    const std::string &path() const { return dir_.path; }
    std::string file(const std::string &name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::string oldTmpdir_;
    bool hadTmpdir_ = false;
};

// Parses an options string the way the filter does and resolves it.
void resolveOptions(const char *options, ppd_file_t *ppd = nullptr);

// Writes a PPD with the given option lines added to a minimal header; null on failure.
ppd_file_t *openTestPpd(const TmpdirScope &dir, const std::string &body);

std::string readText(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// Runs the filter in-process with the five arguments and the raster bytes on
// standard input; "TEST: standard input not drained" is added to the
// messages when the filter left input unread.
FilterRun runFilterOnStdin(const std::vector<std::string> &args, const std::string &raster);

// A call the front end made into the RIP's setup and track interface.
struct RipCall {
    std::string fn;
    std::vector<long> args;
    std::wstring text;
};
extern std::vector<RipCall> gRipCalls;
std::vector<RipCall> ripCalls(const std::string &fn);
