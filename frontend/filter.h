// The filter's job flow: command line, raster pages and lines, the RIP, the
// printer output with its debugging copies, copies replay, cancel.
#pragma once

#include <stdio.h>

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
