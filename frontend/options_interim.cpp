// Interim job-option hooks until the job options land: built-in defaults only.
#include <cups/cups.h>
#include <cups/ppd.h>
#include "frontend/filter.h"
#include "frontend/options_interim.h"
const char usage_string[] = "usage: rastertokavri job-id user title copies options [file]";
void kavriResolveOptions(ppd_file_t *, int, cups_option_t *) {}
void kavriOpenDebugFiles(int, char **) {}
int kavriPrintFromFileRequested(void) { return 0; }
void kavriPrintFromFile(cups_raster_t *) {}
void PrinterProperties(HKAVRIRIP) {}
int PrintPrinterProperties(HKAVRIRIP) { return 0; }
void check_for_magnetic_encoding_request(void) {}
