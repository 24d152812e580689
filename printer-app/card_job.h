// The jobs of kavri-printer-app.  Every job runs the queue's own filter
// programs in child processes (job_process.h): the app turns the document
// into CUPS raster for rastertokavri (or hands a PDF to the PDF filter, or
// to Ghostscript before rastertokavri), writes the printer stream they give
// back to the device and keeps each printer's last card for its preview.
// Jobs of one printer run one at a time in submission order; printers run
// at the same time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cups/raster.h>
#include <pappl/pappl.h>

// 'kavriAppSetJobCallbacks()' - Puts the job callbacks (raster and print file) into the driver data.
void kavriAppSetJobCallbacks(pappl_pr_driver_data_t *data);

// 'kavriAppAddPDFFilter()' - Takes PDF and PostScript documents when a program for them is
// installed; false when none is.
bool kavriAppAddPDFFilter(pappl_system_t *system);

// 'kavriAppAddImageFilters()' - Takes PNG and JPEG documents through the app's own image route.
void kavriAppAddImageFilters(pappl_system_t *system);

// 'kavriAppRecoverState()' - Before PAPPL loads its state file: the job that was printing
// when the server was killed (the journal says which) is saved as aborted, never printed again.
void kavriAppRecoverState(const std::string &stateFile, const std::string &journal);

// 'kavriAppStartJobs()' - Sets up the job bookkeeping of a system whose state is loaded: the
// journal file (job ids, the job that was printing when the server stopped), the checks of
// the devices and the job order.  Call once, after papplSystemLoadState.
void kavriAppStartJobs(pappl_system_t *system, const std::string &journal);

// 'kavriAppLastCard()' - The printer stream of the last card a printer printed; empty when none.
std::vector<unsigned char> kavriAppLastCard(int printer_id);

// 'kavriAppJobCards()' - The "Card N: ..." lines the PDF filter gave for a job; empty when none.
std::vector<std::string> kavriAppJobCards(int printer_id, int job_id);
// 'kavriAppRecentJobCards()' - Those lines of a printer's last jobs that gave any, newest first.
std::vector<std::pair<int, std::vector<std::string>>> kavriAppRecentJobCards(int printer_id, size_t max);

// 'kavriAppFilterOptions()' - The job's settings as the filter's CUPS options (one string for
// its fifth argument): the media and sides PAPPL resolved, the card options of the job or the
// printer's defaults, the printer-wide settings.
std::string kavriAppFilterOptions(pappl_job_t *job, const pappl_pr_options_t *options);

// Where a document becomes raster: pages of 8-bit sRGB lines, written to the job's filter.
class KavriRasterSink {
public:
    virtual ~KavriRasterSink() = default;
    // Starts a page of width x height pixels at the header's resolution; the sink sets the
    // colour fields.  False when the job cannot go on (cancelled, the filter failed).
    virtual bool startPage(const cups_page_header2_t &header) = 0;
    // One line of width x 3 bytes.
    virtual bool writeLine(const unsigned char *rgb) = 0;
    virtual bool endPage() = 0;
};

// 'kavriAppPrintRaster()' - Runs a job through rastertokavri: produce writes the pages into the
// sink.  It is the job's whole print step: true when the job printed (or was cancelled), false
// with the reason in job-state-message.  For a MIME filter callback of PAPPL.
bool kavriAppPrintRaster(pappl_job_t *job, pappl_device_t *device,
                         const std::function<bool(KavriRasterSink &sink, pappl_pr_options_t *options)> &produce);
