// The filter's job flow: command line, raster pages and lines, the RIP, the
// printer output with its debugging copies, copies replay, cancel.
#pragma once

#include <stdio.h>

#include <cups/raster.h>

#include "rip/api/kavririp.h"

// Process-wide job state.
extern const char kavrimodel[8];
extern HKAVRIRIP hKavriRip;
extern int Page;
extern int NumCopies;
extern FILE *teetofile;
extern FILE *printtofile;
extern FILE *copiesfile;
extern const char *const usage_string;

// Runs one job and returns the exit status (0 or 1).  main() is a stub over it.
int kavriFilterMain(int argc, char **argv);

// 'kavriCheckCommandLine()' - A filter's single arguments (--version, --help) and its
// argument count; false with *status set when the job ends here.  The usage line names
// argv[0] (else the program) and ends with the note.
bool kavriCheckCommandLine(int argc, char **argv, const char *program, const char *note, int *status);

// 'kavriFilterProgram()' - A filter program's main(): the standard descriptors held open
// (/dev/null in place of a closed one), SIGPIPE ignored, standard error unbuffered, then
// the job; status 1 without it when standard output was closed.
int kavriFilterProgram(int argc, char **argv, int (*job)(int argc, char **argv));

// Where the job flow takes its pages from: a CUPS raster stream (rastertokavri) or pages
// a front end makes itself (pdftokavri renders them).  Every page runs the same pipeline:
// checks, colour stage, tracks, RIP, cancel, messages.
class KavriPageSource {
public:
    virtual ~KavriPageSource() = default;
    // 'nextPage()' - The next page's header (the job's options are resolved by the first
    // call); false when there is none.  Called again only after the page's lines.
    virtual bool nextPage(cups_page_header2_t &header) = 0;
    // 'readLine()' - The page's next line of header.cupsBytesPerLine bytes (8-bit RGB,
    // chunked), in buffer or in memory of the source's own that stays valid until the next
    // call; null when the page's data ends.
    virtual const unsigned char *readLine(unsigned char *buffer, unsigned bytes) = 0;
    // 'sendTracks()' - The card side's magnetic tracks, right after its RIP page starts;
    // by default the job's MagTrack options.
    virtual void sendTracks();
    // 'inputDescriptor()' - The input a PrintFromFile job reads away to its end; -1: none.
    virtual int inputDescriptor() const { return -1; }
    // 'failed()' - True when the source ended the job with an error it reported itself:
    // the job then ends with status 1 and no message of the page loop's.
    virtual bool failed() const { return false; }
};

// 'kavriRunJob()' - The job flow once the command line is checked and the pages' input is
// open: PPD, options (argv[5]), debugging files, colour stage, RIP, every page of the
// source, copies.  Returns the exit status (0 or 1).
int kavriRunJob(int argc, char **argv, KavriPageSource &pages);

// Where the printer stream goes: standard output unless a test points it elsewhere.
void kavriSetOutputStream(FILE *fp);

void Initialize_Printer(void);
void StartPage(void);
void EndPage(void);
void Shutdown(void);
// SIGTERM handler: only records the request; the page loop finishes the card.
void CancelJob(int sig);
// The RIP's write callback: copies file, tee file, then print-to file or standard output.
unsigned long kavriWritePrinter(unsigned char *buf, unsigned long count, void *param);
// The PPD of the queue: $PPD, $CUPS_SERVERROOT/ppd/kt4.ppd, ./kt4.ppd; null if none.
const char *kavriFindPPDFile(void);
// Replays the captured printer stream for the copies after the first.
void kavriReplayCopies(void);
