// PAPPL's raster callbacks for the KT450cx.  A job resolves its options with
// the filter's own resolver and sets up the filter's colour stage, then drives
// the RIP in the filter's order: enable and settings, per page start, tracks,
// lines (through the filter's line conversion) and end, then shutdown.
// The RIP is one per process, so jobs of all printers take turns.

#include "printer-app/card_job.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "frontend/colour_stage.h"
#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "frontend/rip_session.h"
#include "printer-app/driver.h"
#include "printer-app/printer_settings.h"
#include "printer-app/vendor_options.h"

extern char **environ;

namespace {

// A job of many cards is not kept whole for its preview.
constexpr size_t kPreviewLimit = 64u << 20;

std::mutex gRipMutex;                                   // the RIP is process-wide
std::mutex gLastCardMutex;
std::map<int, std::vector<unsigned char>> gLastCards;   // printer id -> stream

// What one job holds between the callbacks.
struct CardJob {
    pappl_job_t *job = nullptr;
    pappl_device_t *device = nullptr;
    std::vector<unsigned char> stream;     // what was sent, for the preview, up to kPreviewLimit
    bool streamCut = false;                // the stream outgrew the limit
    FILE *copiesFile = nullptr;            // the whole stream, when it is to be repeated
    std::vector<unsigned char> pixels;     // one line of 32-bit pixels
    std::vector<unsigned char> rgb;        // one grey line as RGB
    KavriColourStage cmm;                  // idle unless the options ask for ICC colour
    int performcmm = 0;
    int num_options = 0;
    cups_option_t *options = nullptr;
    FILE *log = nullptr;
    std::string logLine;
    bool writeFailed = false;
    int extraCopies = 0;                   // stream replays after the first
    bool twoSided = false;
    unsigned documentPages = 0;            // pages of one copy, 0 when unknown
    unsigned pageCopies = 1;               // copies PAPPL sends as repeated pages
    unsigned pagesDone = 0;
};

// The filter's messages go to the job's log, one line each.
ssize_t log_write(void *cookie, const char *buf, size_t size)
{
    CardJob *cj = static_cast<CardJob *>(cookie);
    for (size_t i = 0; i < size; i++) {
        if (buf[i] == '\n') {
            papplLogJob(cj->job, PAPPL_LOGLEVEL_DEBUG, "%s", cj->logLine.c_str());
            cj->logLine.clear();
        } else if (cj->logLine.size() < 1024)
            cj->logLine += buf[i];
    }
    return (ssize_t)size;
}

unsigned long write_printer(unsigned char *data, unsigned long count, void *param)
{
    CardJob *cj = static_cast<CardJob *>(param);
    if (cj->stream.size() + count <= kPreviewLimit)
        cj->stream.insert(cj->stream.end(), data, data + count);
    else
        cj->streamCut = true;
    if (cj->copiesFile && fwrite(data, 1, count, cj->copiesFile) < count)
        cj->writeFailed = true;
    ssize_t n = papplDeviceWrite(cj->device, data, count);
    if (n < 0 || (unsigned long)n < count) {
        cj->writeFailed = true;
        return n < 0 ? 0 : (unsigned long)n;
    }
    return count;
}

const char *page_size_text(const char *pwg)
{
    for (const KavriCardMedia &m : kKavriCardMedia)
        if (strcmp(m.pwg, pwg) == 0)
            return m.pageSize;
    return "CR80";
}

// 'start_job()' - Takes the RIP, resolves the job's options and enables the RIP.
bool start_job(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device)
{
    // PAPPL takes vendor attributes unchecked: a value the table does not allow ends the job here.
    std::string name, why;
    if (!kavriAppCheckJob(job, name, why)) {
        papplJobSetMessage(job, "The value of '%s' %s.", name.c_str(), why.c_str());
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The value of '%s' %s.", name.c_str(), why.c_str());
        return false;
    }
    CardJob *cj = new CardJob;
    cj->job = job;
    cj->device = device;
    papplJobSetData(job, cj);

    pappl_printer_t *printer = papplJobGetPrinter(job);
    cj->num_options = cupsAddOption("PageSize", page_size_text(options->media.size_name), 0, &cj->options);
    cj->num_options = cupsAddOption("PrintBothSides", options->sides == PAPPL_SIDES_ONE_SIDED ? "False" : "True",
                                    cj->num_options, &cj->options);
    cj->num_options = kavriAppAddJobOptions(job, cj->num_options, &cj->options);
    cj->num_options = kavriAppAddPrinterWideOptions(papplPrinterGetID(printer), cj->num_options, &cj->options);

    cj->twoSided = options->sides != PAPPL_SIDES_ONE_SIDED;
    cj->documentPages = options->num_pages;
    cj->pageCopies = options->copies > 1 ? (unsigned)options->copies : 1;

    gRipMutex.lock();
    static cookie_io_functions_t logIO = {nullptr, log_write, nullptr, nullptr};
    cj->log = fopencookie(cj, "w", logIO);
    if (cj->log)
        setvbuf(cj->log, nullptr, _IONBF, 0);
    kavriSetMessageStream(cj->log);
    kavriResolveOptions(nullptr, cj->num_options, cj->options);
    cj->performcmm = kavriSetUpColourTransform(cj->cmm);
    debug("Perform ICC colormanagement = %d\n", cj->performcmm);
    kavriRipBegin(write_printer, cj);
    return true;
}

bool start_page(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned)
{
    CardJob *cj = static_cast<CardJob *>(papplJobGetData(job));
    cj->pixels.assign((size_t)options->header.cupsWidth * 4, 0);
    if (options->header.cupsBitsPerPixel == 8)
        cj->rgb.assign((size_t)options->header.cupsWidth * 3, 0);
    KavriRipStartPage(hKavriRip);
    check_for_magnetic_encoding_request();
    return true;
}

// 'write_line()' - One raster line (sRGB, or grey taken as RGB, 8 bits) to the RIP as the
// filter converts its lines.
bool write_line(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned, const unsigned char *line)
{
    CardJob *cj = static_cast<CardJob *>(papplJobGetData(job));
    unsigned width = options->header.cupsWidth;
    if (options->header.cupsBitsPerPixel == 8) {
        unsigned char *p = cj->rgb.data();
        for (unsigned x = 0; x < width; x++, p += 3)
            p[0] = p[1] = p[2] = line[x];
        line = cj->rgb.data();
    }
    kavriConvertLine(cj->cmm, cj->performcmm, line, cj->pixels.data(), width);
    KavriRipPLine(hKavriRip, reinterpret_cast<const DWORD *>(cj->pixels.data()), (int)width, 32);
    return true;
}

// The page callbacks never fail: the job must reach end_job, which gives the RIP back.
bool end_page(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned)
{
    CardJob *cj = static_cast<CardJob *>(papplJobGetData(job));
    KavriRipEndPage(hKavriRip);
    // PAPPL repeats a document's pages for copies: after a copy with an odd number of
    // pages a blank back ends its card, or the next copy's first page would be that back.
    // The last copy's back is left to the end of the document, as in the filter.
    cj->pagesDone++;
    if (cj->twoSided && cj->documentPages % 2 == 1 && cj->pagesDone % cj->documentPages == 0 &&
        cj->pagesDone < cj->documentPages * cj->pageCopies) {
        KavriRipStartPage(hKavriRip);
        KavriRipEndPage(hKavriRip);
    }
    return true;
}

// 'end_job()' - Shuts the RIP down, sends the further copies and keeps the card for the preview.
bool end_job(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device)
{
    CardJob *cj = static_cast<CardJob *>(papplJobGetData(job));
    kavriRipEnd();
    hKavriRip = nullptr;
    kavriSetMessageStream(nullptr);
    if (cj->log)
        fclose(cj->log);
    gRipMutex.unlock();

    // PAPPL repeats the pages of its own documents for copies; the PDF route repeats the
    // card's stream, as the filter does, rather than ripping again.
    if (cj->copiesFile) {
        unsigned char buffer[65536];
        for (int copy = 1; copy <= cj->extraCopies && !cj->writeFailed && !papplJobIsCanceled(job); copy++) {
            rewind(cj->copiesFile);
            size_t n;
            while (!cj->writeFailed && (n = fread(buffer, 1, sizeof(buffer), cj->copiesFile)) > 0)
                if (papplDeviceWrite(device, buffer, n) != (ssize_t)n)
                    cj->writeFailed = true;
        }
        fclose(cj->copiesFile);
    }
    papplDeviceFlush(device);
    if (cj->streamCut) {
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job is too large for the preview of its last card.");
        cj->stream.clear();
    }

    {
        std::lock_guard<std::mutex> lock(gLastCardMutex);
        gLastCards[papplPrinterGetID(papplJobGetPrinter(job))] = std::move(cj->stream);
    }
    bool ok = !cj->writeFailed;
    cupsFreeOptions(cj->num_options, cj->options);
    papplJobSetData(job, nullptr);
    delete cj;
    return ok;
}

// A printer stream sent as it is, for a client that made one itself.
bool print_file(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device)
{
    int fd = open(papplJobGetFilename(job), O_RDONLY);
    if (fd < 0)
        return false;
    unsigned char buffer[65536];
    ssize_t n;
    bool ok = true;
    while (ok && (n = read(fd, buffer, sizeof(buffer))) > 0)
        ok = papplDeviceWrite(device, buffer, (size_t)n) == n;
    close(fd);
    return ok;
}

const char kGhostscript[] = "/usr/bin/gs";

// 'pdf_filter()' - Renders a PDF with Ghostscript into card-sized 300 dpi sRGB
// raster and feeds its pages to the raster callbacks.
bool pdf_filter(pappl_job_t *job, pappl_device_t *device, void *)
{
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, 0, true);
    if (!options)
        return false;
    char width[32], height[32];
    snprintf(width, sizeof(width), "-dDEVICEWIDTHPOINTS=%.2f", options->media.size_width * 72.0 / 2540.0);
    snprintf(height, sizeof(height), "-dDEVICEHEIGHTPOINTS=%.2f", options->media.size_length * 72.0 / 2540.0);
    std::string input = std::string("-f") + papplJobGetFilename(job);
    const char *argv[] = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE", "-sDEVICE=pwgraster",
                          "-r300", width, height, "-dFIXEDMEDIA", "-dPDFFitPage", "-dcupsColorSpace=19",
                          "-dcupsBitsPerColor=8", "-sstdout=%stderr", "-sOutputFile=-", input.c_str(), nullptr};
    int out[2];
    if (pipe(out) != 0) {
        papplJobDeletePrintOptions(options);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawn(&pid, kGhostscript, &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        papplJobDeletePrintOptions(options);
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to run Ghostscript: %s", strerror(spawned));
        return false;
    }

    bool ok = true, started = false;
    unsigned page = 0;
    cups_raster_t *ras = cupsRasterOpen(out[0], CUPS_RASTER_READ);
    cups_page_header2_t header;
    std::vector<unsigned char> line;
    while (ok && ras && cupsRasterReadHeader2(ras, &header)) {
        if (header.cupsBitsPerPixel != 24 || header.cupsBitsPerColor != 8 ||
            header.cupsBytesPerLine < 3 * header.cupsWidth || header.cupsWidth == 0) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unexpected raster from Ghostscript.");
            ok = false;
            break;
        }
        if (!started) {
            options->header = header;
            if (!(ok = start_job(job, options, device)))
                break;
            started = true;
            // This route rips one copy and repeats its stream for the others, as the filter does.
            CardJob *cj = static_cast<CardJob *>(papplJobGetData(job));
            cj->pageCopies = 1;
            if (options->copies > 1 && (cj->copiesFile = tmpfile()))
                cj->extraCopies = options->copies - 1;
        }
        options->header = header;
        page++;
        start_page(job, options, device, page);
        line.resize(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight && !papplJobIsCanceled(job); y++) {
            if (!cupsRasterReadPixels(ras, line.data(), header.cupsBytesPerLine))
                break;
            write_line(job, options, device, y, line.data());
        }
        end_page(job, options, device, page);
        ok = !papplJobIsCanceled(job) && !static_cast<CardJob *>(papplJobGetData(job))->writeFailed;
        papplJobSetImpressionsCompleted(job, 1);
    }
    if (started && !end_job(job, options, device))
        ok = false;
    if (ras)
        cupsRasterClose(ras);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    papplJobDeletePrintOptions(options);
    if (!started) {
        if (ok)
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The PDF gave no page.");
        return false;
    }
    return ok;
}

} // namespace

void kavriAppSetJobCallbacks(pappl_pr_driver_data_t *data)
{
    data->printfile_cb = print_file;
    data->rstartjob_cb = start_job;
    data->rstartpage_cb = start_page;
    data->rwriteline_cb = write_line;
    data->rendpage_cb = end_page;
    data->rendjob_cb = end_job;
}

bool kavriAppAddPDFFilter(pappl_system_t *system)
{
    if (access(kGhostscript, X_OK) != 0)
        return false;
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", pdf_filter, nullptr);
    return true;
}

std::vector<unsigned char> kavriAppLastCard(int printer_id)
{
    std::lock_guard<std::mutex> lock(gLastCardMutex);
    auto it = gLastCards.find(printer_id);
    return it == gLastCards.end() ? std::vector<unsigned char>() : it->second;
}
