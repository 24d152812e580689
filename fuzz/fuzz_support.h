// Shared by the harnesses: the project's PPD, a printer that takes everything, and the
// check that the filter's messages stay whole CUPS message lines whatever the input.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "rip/api/kavririp.h"

namespace kavrifuzz {

inline const char *projectPPD() { return KAVRI_BUILD_PPD; }

inline unsigned long discardPrinter(unsigned char *, unsigned long count, void *) { return count; }

// A RIP from enable to disable with a document and a page open, and a page break.
class OpenPage {
public:
    OpenPage() : h(KavriRipEnable(L"Kavri Card Printer", discardPrinter, nullptr))
    {
        KavriRipCreateSurface(h);
        KavriRipStartDoc(h);
        KavriRipStartPage(h);
    }
    ~OpenPage()
    {
        KavriRipEndPage(h);
        KavriRipEndDoc(h);
        KavriRipDeleteSurface(h);
        KavriRipDisable(h);
    }
    OpenPage(const OpenPage &) = delete;
    OpenPage &operator=(const OpenPage &) = delete;
    // Ends the page (which sends what it collected) and starts the next.
    void nextPage()
    {
        KavriRipEndPage(h);
        KavriRipStartPage(h);
    }

    HKAVRIRIP h;
};

// Every line must begin with a prefix of the filter's own; outside text that started
// a line of its own would be a forged message.
inline void checkMessageLines(const char *text, size_t size)
{
    static const std::string_view prefixes[] = {"DEBUG: ", "DEBUG2: ", "INFO: ", "NOTICE: ", "WARNING: ",
                                                "ERROR: ", "CRIT: ",   "PAGE: ", "usage: ",  "       Use"};
    std::string_view all(text, size);
    while (!all.empty()) {
        size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        bool known = false;
        for (std::string_view p : prefixes)
            known = known || line.substr(0, p.size()) == p;
        if (!known) {
            fprintf(stderr, "forged message line: '%.*s'\n", (int)line.size(), line.data());
            abort();
        }
        if (end == std::string_view::npos)
            break;
        all.remove_prefix(end + 1);
    }
}

// A message stream in memory, checked and emptied by each run.
class Messages {
public:
    Messages() : fp_(open_memstream(&buf_, &size_)) {}
    FILE *stream() const { return fp_; }
    void checkAndClear()
    {
        fflush(fp_);
        checkMessageLines(buf_, size_);
        rewind(fp_);
        fflush(fp_);
    }

private:
    char *buf_ = nullptr;
    size_t size_ = 0;
    FILE *fp_;
};

} // namespace kavrifuzz
