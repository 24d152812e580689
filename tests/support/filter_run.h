// Runs the filter's job flow in-process and collects what it wrote.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/raster_writer.h"

struct FilterRun {
    int status = -1;
    std::vector<unsigned char> out; // the printer stream
    std::string messages;           // standard error
    std::vector<std::string> lines() const; // messages split into lines
    bool hasLine(const std::string &line) const;
};

// A temporary directory removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Runs kavriFilterMain with the arguments (the program name is added first).
FilterRun runFilter(const std::vector<std::string> &args);
// Writes the pages as a raster file in dir and runs the filter on it with the options.
FilterRun runFilterOnPages(const TempDir &dir, const std::vector<KavriRasterPage> &pages,
                           const std::string &options = "");
// The project's PPD, for the PPD environment variable.
std::string projectPPD();
// Reads a whole file.
std::vector<unsigned char> readFile(const std::string &path);
