/*
 * Helpers that let option tests read the front end's messages, swap TMPDIR, build a small PPD,
 * feed the filter through standard input and watch the settings reach the RIP. The extern "C"
 * functions at the end stand in front of the RIP's own: a call made while options are resolved
 * lands in them first, is appended to gRipCalls, then goes on to the real function. ripCalls picks
 * one kind out of that shared record.
 */
#include "tests/frontend/option_harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <cups/cups.h>

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "rip/api/kavririp.h"

MessageCapture::MessageCapture()
{
    fp_ = open_memstream(&buf_, &size_);
    kavriSetMessageStream(fp_);
}

MessageCapture::~MessageCapture()
{
    // The stream is detached before it is closed, so no later message is written to a closed FILE.
    // The buffer belongs to this object and can be freed only after fclose, which still updates
    // it.
    kavriSetMessageStream(nullptr);
    fclose(fp_);
    free(buf_);
}

std::string MessageCapture::text()
{
    // An open_memstream buffer and its size are current only after a flush, and later writes may
    // move the buffer, hence the copy.
    fflush(fp_);
    return std::string(buf_, size_);
}

std::vector<std::string> MessageCapture::lines()
{
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool MessageCapture::hasLine(const std::string &line)
{
    for (const std::string &l : lines())
        if (l == line)
            return true;
    return false;
}

bool MessageCapture::anyLineStarts(const std::string &prefix)
{
    // A line shorter than the prefix does not match; an empty prefix matches any line.
    for (const std::string &l : lines())
        if (l.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

TmpdirScope::TmpdirScope()
{
    // The old value is copied because setenv can invalidate getenv's pointer. The flag keeps an
    // unset TMPDIR distinct from an empty one.
    if (const char *old = getenv("TMPDIR")) {
        hadTmpdir_ = true;
        oldTmpdir_ = old;
    }
    setenv("TMPDIR", dir_.path.c_str(), 1);
}

TmpdirScope::~TmpdirScope()
{
    if (hadTmpdir_)
        setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

void resolveOptions(const char *options, ppd_file_t *ppd)
{
    cups_option_t *parsed = nullptr;
    int n = cupsParseOptions(options, 0, &parsed);
    kavriResolveOptions(ppd, n, parsed);
    cupsFreeOptions(n, parsed);
}

// The caller closes the returned PPD, which is null if CUPS cannot parse the text. A second call
// in the same scope overwrites test.ppd.
ppd_file_t *openTestPpd(const TmpdirScope &dir, const std::string &body)
{
    std::string path = dir.file("test.ppd");
    writeFile(path, "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
                    "*Manufacturer: \"Kavri\"\n*Product: \"(KT450cx)\"\n*ModelName: \"Kavri KT450cx\"\n"
                    "*ShortNickName: \"Kavri KT450cx\"\n*NickName: \"Kavri KT450cx\"\n*PSVersion: \"(3010.000) 0\"\n" +
                        body);
    return ppdOpenFile(path.c_str());
}

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

FilterRun runFilterOnStdin(const std::vector<std::string> &args, const std::string &raster)
{
    FilterRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    // The pipe holds the whole raster, so no writer has to run alongside.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    if (write(fds[1], raster.data(), raster.size()) != (ssize_t)raster.size())
        return run;
    // With this write end closed, the reader gets end of file after the last raster byte instead
    // of waiting forever.
    close(fds[1]);
    int savedStdin = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);

    run = runFilter(args);
    char rest[1];
    // One byte still readable here means that the filter left input behind.
    if (read(0, rest, 1) > 0)
        run.messages += "TEST: standard input not drained\n";
    dup2(savedStdin, 0);
    close(savedStdin);
    return run;
}

// The record of the setup and track calls.  Each call is recorded and then
// passed on to the RIP's own function, so the RIP's state stays real.
std::vector<RipCall> gRipCalls;

std::vector<RipCall> ripCalls(const std::string &fn)
{
    std::vector<RipCall> out;
    for (const RipCall &c : gRipCalls)
        if (c.fn == fn)
            out.push_back(c);
    return out;
}

// RTLD_NEXT searches the objects loaded after this one, so the lookup skips the recording function
// of the same name.
template <typename F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

extern "C" {

int KavriRipSetupSet(HKAVRIRIP h, unsigned key, unsigned value)
{
    // The cast through int records negative settings as such: 0xFFFFFFFD becomes -3.
    gRipCalls.push_back({"Set", {(long)key, (long)(int)value}, {}});
    static auto real = next<int (*)(HKAVRIRIP, unsigned, unsigned)>("KavriRipSetupSet");
    return real ? real(h, key, value) : 0;
}

int KavriRipSetupMagSet(HKAVRIRIP h, unsigned key, int track, int value)
{
    gRipCalls.push_back({"MagSet", {(long)key, track, value}, {}});
    static auto real = next<int (*)(HKAVRIRIP, unsigned, int, int)>("KavriRipSetupMagSet");
    return real ? real(h, key, track, value) : 0;
}

int KavriRipSetupAreaSet(HKAVRIRIP h, int kind, int area, int side, int x, int y, int width, int height)
{
    gRipCalls.push_back({"AreaSet", {kind, area, side, x, y, width, height}, {}});
    static auto real = next<int (*)(HKAVRIRIP, int, int, int, int, int, int, int)>("KavriRipSetupAreaSet");
    return real ? real(h, kind, area, side, x, y, width, height) : 0;
}

BOOL KavriRipMagEncode(HKAVRIRIP h, LPCWSTR data, int track)
{
    // Null data is recorded as empty text but passed on as null.
    gRipCalls.push_back({"MagEncode", {track}, data ? std::wstring(data) : std::wstring()});
    static auto real = next<BOOL (*)(HKAVRIRIP, LPCWSTR, int)>("KavriRipMagEncode");
    return real ? real(h, data, track) : 0;
}

} // extern "C"
