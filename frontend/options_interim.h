// Interim job-option hooks until the job options land.
#pragma once
#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include "rip/api/kavririp.h"
// With the empty bodies of the interim source these calls resolve nothing, request no replay and
// leave the RIP's settings and tracks untouched.
void kavriResolveOptions(ppd_file_t *ppd, int num_options, cups_option_t *options);
void kavriOpenDebugFiles(int argc, char **argv);
int kavriPrintFromFileRequested(void);
void kavriPrintFromFile(cups_raster_t *ras);
void PrinterProperties(HKAVRIRIP h);
int PrintPrinterProperties(HKAVRIRIP h);
void check_for_magnetic_encoding_request(void);
