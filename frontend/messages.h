// CUPS message lines on standard error, and the one way outside text enters them.
#pragma once

#include <stdio.h>

// Where messages go: standard error (unbuffered) unless a test points them elsewhere.
void kavriSetMessageStream(FILE *fp);
FILE *kavriMessageStream(void);

// One message each, behind its CUPS prefix; the caller supplies the line end
// (critical() adds one itself).
void debug(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void debug2(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void info(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void notice(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void critical(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// 'msgtext()' - Outside text made safe for a message line: control bytes
// (0x00-0x1F, 0x7F) become \n, \r, \t or \xHH, all other bytes stay.  The
// result stays valid for the next seven calls; null gives "(null)".
const char *msgtext(const char *outside);
