// In-process runs of the filter's job flow.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "tests/support/filter_run.h"

namespace {

// Rewinds first, so a stream just written is read from its start; the caller still owns and closes
// it.
std::vector<unsigned char> slurp(FILE *fp)
{
    std::vector<unsigned char> data;
    fflush(fp);
    rewind(fp);
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        data.insert(data.end(), buf, buf + n);
    return data;
}

} // namespace

// Newlines are dropped and blank lines kept: "a\n\nb" gives "a", "", "b", and a last line without
// a newline still counts.
std::vector<std::string> FilterRun::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(messages);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

bool FilterRun::hasLine(const std::string &line) const
{
    for (const std::string &l : lines())
        if (l == line)
            return true;
    return false;
}

TempDir::TempDir()
{
    // mkdtemp overwrites the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/kavritest.XXXXXX";
    path = mkdtemp(tmpl);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

FilterRun runFilter(const std::vector<std::string> &args)
{
    std::vector<std::string> storage;
    storage.push_back("rastertokavri");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // Pointers are taken only once storage is complete, since growing it could move the strings.
    for (std::string &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    FILE *out = tmpfile();
    FILE *err = tmpfile();
    kavriSetOutputStream(out);
    kavriSetMessageStream(err);
    FilterRun run;
    run.status = kavriFilterMain((int)storage.size(), argv.data());
    // Both streams are unset before fclose, so the filter keeps no pointer to a closed file.
    kavriSetOutputStream(nullptr);
    kavriSetMessageStream(nullptr);
    run.out = slurp(out);
    std::vector<unsigned char> msg = slurp(err);
    run.messages.assign(msg.begin(), msg.end());
    fclose(out);
    fclose(err);
    return run;
}

FilterRun runFilterOnPages(const TempDir &dir, const std::vector<KavriRasterPage> &pages,
                           const std::string &options)
{
    std::string ras = dir.file("job.ras");
    // A failed write returns the default status of -1, which a check for 0 catches.
    if (!kavriWriteRasterFile(ras, pages))
        return FilterRun{};
    // PPD stays set in the test process after the return.
    setenv("PPD", projectPPD().c_str(), 1);
    return runFilter({"7", "user", "title", "1", options, ras});
}

std::string projectPPD() { return KAVRI_BUILD_PPD; }

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<unsigned char> readFile(const std::string &path)
{
    std::vector<unsigned char> data;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return data;
    data = slurp(fp);
    fclose(fp);
    return data;
}
