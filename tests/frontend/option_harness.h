// Shared fixtures of the front-end tests: captured messages and printer
// output, a private temporary directory, and a record of the RIP setup calls.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include <cups/ppd.h>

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

// A fresh directory made the filter's TMPDIR; removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string oldTmpdir_;
    bool hadTmpdir_ = false;
};

// Parses an options string the way the filter does and resolves it.
void resolveOptions(const char *options, ppd_file_t *ppd = nullptr);

// Writes a PPD with the given option lines added to a minimal header; null on failure.
ppd_file_t *openTestPpd(const TempDir &dir, const std::string &body);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// One job through the filter in-process: messages and printer output captured.
struct JobResult {
    int status = -1;
    std::string output;    // what reached standard output
    std::string messages;
};
// argv after the program name; the raster comes from rasterPath, or from
// standard input (fed from stdinBytes) when rasterPath is empty.
JobResult runJob(const std::vector<std::string> &args, const std::string &stdinBytes = "");

// A call the front end made into the RIP's setup and track interface.
struct RipCall {
    std::string fn;
    std::vector<long> args;
    std::wstring text;
};
extern std::vector<RipCall> gRipCalls;
std::vector<RipCall> ripCalls(const std::string &fn);
