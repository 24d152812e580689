// CUPS message lines.  The scheduler acts on each line's prefix, so text
// from the job (titles, options, paths) must never start a line of its own.

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "frontend/messages.h"

// Formats the filter's log lines and sends them to one stream, which is standard error while
// gMessages is null. The functions made by KAVRI_MESSAGE share vmessage(), which puts the prefix
// in front and flushes. Job text belongs in an argument wrapped in msgtext(), not in the format,
// so that its line ends and percent signs stay plain text.
static FILE *gMessages = nullptr;

void kavriSetMessageStream(FILE *fp) { gMessages = fp; }

FILE *kavriMessageStream(void) { return gMessages ? gMessages : stderr; }

static void vmessage(const char *prefix, const char *fmt, va_list ap, bool newline)
{
    FILE *fp = kavriMessageStream();
    // A message that fits the buffer leaves in one write (standard error is unbuffered):
    // the scheduler reads it whole, and a job's hundred debugging lines cost a call each.
    char text[1024];
    const size_t head = strlen(prefix);
    va_list copy;
    // vsnprintf() uses up the list it is given, so it gets a copy; ap must still be fresh for
    // vfprintf() when the text does not fit.
    va_copy(copy, ap);
    const int n = head < sizeof(text) ? vsnprintf(text + head, sizeof(text) - head, fmt, copy) : -1;
    va_end(copy);
    // The 1 keeps a byte for the line end. Behind the seven bytes of "DEBUG: ", n may reach 1015,
    // as 7 + 1015 + 1 = 1023; from 1016 on the message leaves in pieces, but uncut.
    if (n >= 0 && head + (size_t)n + 1 < sizeof(text)) {
        memcpy(text, prefix, head);
        size_t length = head + (size_t)n;
        if (newline)
            text[length++] = '\n';
        fwrite(text, 1, length, fp);
    } else {
        fputs(prefix, fp);
        vfprintf(fp, fmt, ap);
        if (newline)
            fputc('\n', fp);
    }
    fflush(fp);
}

#define KAVRI_MESSAGE(name, prefix, newline)                                                                 \
    void name(const char *fmt, ...)                                                                          \
    {                                                                                                        \
        va_list ap;                                                                                          \
        va_start(ap, fmt);                                                                                   \
        vmessage(prefix, fmt, ap, newline);                                                                  \
        va_end(ap);                                                                                          \
    }

KAVRI_MESSAGE(debug, "DEBUG: ", false)
KAVRI_MESSAGE(debug2, "DEBUG2: ", false)
KAVRI_MESSAGE(info, "INFO: ", false)
KAVRI_MESSAGE(notice, "NOTICE: ", false)
KAVRI_MESSAGE(warning, "WARNING: ", false)
KAVRI_MESSAGE(error, "ERROR: ", false)
KAVRI_MESSAGE(critical, "CRIT: ", true)

const char *msgtext(const char *outside)
{
    static std::string ring[8];
    // The counter may wrap: the range of an unsigned is a multiple of 8, so the turn order holds.
    static unsigned next = 0;
    std::string &out = ring[next++ % 8];

    out.clear();
    if (!outside) {
        out = "(null)";
        return out.c_str();
    }
    static const char hex[] = "0123456789ABCDEF";
    // Read as unsigned, bytes from 0x80 up (UTF-8 text) do not compare below 0x20.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(outside); *p; p++) {
        unsigned char c = *p;
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            // High half first: 0x1B gives \x1B.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += (char)c;
    }
    return out.c_str();
}
