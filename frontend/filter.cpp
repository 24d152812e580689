// The job flow of rastertokavri: one CUPS job, its raster pages handed line
// by line to the RIP, whose printer stream leaves through kavriWritePrinter.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include "frontend/colour_stage.h"
#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "frontend/rip_session.h"

const char kavrimodel[8] = "KT450cx";
HKAVRIRIP hKavriRip = nullptr;
int Page = 0;
int NumCopies = 0;
FILE *teetofile = nullptr;
FILE *printtofile = nullptr;
FILE *copiesfile = nullptr;

namespace {

FILE *gOut = nullptr;                          // the printer stream, standard output by default
volatile sig_atomic_t gCancelRequested = 0;    // set by CancelJob, acted on by the page loop
bool gWriteFailed = false;                     // a short write lost printer data

FILE *out_stream(void) { return gOut ? gOut : stdout; }

// Output is buffered: a closed printer connection may only show when the buffer goes out.
void flush_output(FILE *fp)
{
    if (fflush(fp) != 0) {
        error("Kavri%s: Too few bytes written.\n", kavrimodel);
        gWriteFailed = true;
    }
}

void set_sigterm(void (*handler)(int))
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    // No SA_RESTART: a blocked raster read must return so the cancel is seen.
    sigaction(SIGTERM, &action, nullptr);
}

// Raster input through the library's I/O callback, so a cancel ends the read.
ssize_t raster_read(void *ctx, unsigned char *buffer, size_t length)
{
    int fd = *static_cast<int *>(ctx);
    for (;;) {
        if (gCancelRequested)
            return 0;
        ssize_t n = read(fd, buffer, length);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// 'cancel_job()' - Finishes the card in progress after SIGTERM and shuts down.
void cancel_job(bool pageOpen)
{
    static const unsigned char zeros[600] = {};
    FILE *fp = out_stream();
    fwrite(zeros, 1, sizeof(zeros), fp);
    fflush(fp);
    if (pageOpen)
        EndPage();
    Shutdown();
}

// What a job holds open; released on every way out of the job flow.
struct JobInput {
    int fd = 0; // 0: standard input, which stays open
    cups_raster_t *ras = nullptr;
    ppd_file_t *ppd = nullptr;
    int num_options = 0;
    cups_option_t *options = nullptr;

    ~JobInput()
    {
        if (ppd)
            ppdClose(ppd);
        if (ras)
            cupsRasterClose(ras);
        if (fd != 0)
            close(fd);
        cupsFreeOptions(num_options, options);
        for (FILE **fp : {&teetofile, &printtofile, &copiesfile})
            if (*fp) {
                fclose(*fp);
                *fp = nullptr;
            }
    }
};

void reset_job_state(void)
{
    hKavriRip = nullptr;
    Page = 0;
    NumCopies = 0;
    teetofile = printtofile = copiesfile = nullptr;
    gCancelRequested = 0;
    gWriteFailed = false;
}

} // namespace

void kavriSetOutputStream(FILE *fp) { gOut = fp; }

void Initialize_Printer(void)
{
    kavriRipBegin(kavriWritePrinter, nullptr);
}

void StartPage(void)
{
    KavriRipStartPage(hKavriRip);
    set_sigterm(CancelJob);
}

void EndPage(void)
{
    flush_output(out_stream());
    KavriRipEndPage(hKavriRip);
    flush_output(out_stream());
    set_sigterm(SIG_IGN);
}

void Shutdown(void)
{
    kavriRipEnd();
}

void CancelJob(int /*sig*/) { gCancelRequested = 1; }

unsigned long kavriWritePrinter(unsigned char *buf, unsigned long count, void * /*param*/)
{
    if (NumCopies > 1) {
        if (!copiesfile)
            copiesfile = tmpfile();
        if (copiesfile)
            fwrite(buf, 1, count, copiesfile);
    }
    if (teetofile)
        fwrite(buf, 1, count, teetofile);
    if (printtofile) {
        fwrite(buf, 1, count, printtofile);
        return count;
    }
    size_t written = fwrite(buf, 1, count, out_stream());
    if (written < count) {
        error("Kavri%s: Too few bytes written.\n", kavrimodel);
        gWriteFailed = true;
    }
    return written;
}

const char *kavriFindPPDFile(void)
{
    static char path[512];
    const char *env = getenv("PPD");

    // A path that does not fit is skipped, never cut: a cut path names another file.
    if (env && strlen(env) < sizeof(path) && access(env, F_OK) == 0) {
        strcpy(path, env);
        return path;
    }
    const char *root = getenv("CUPS_SERVERROOT");
    int n = snprintf(path, sizeof(path), "%s/ppd/kt4.ppd", root ? root : "/etc/cups");
    if (n > 0 && (size_t)n < sizeof(path) && access(path, F_OK) == 0)
        return path;
    if (access("./kt4.ppd", F_OK) == 0) {
        strcpy(path, "./kt4.ppd");
        return path;
    }
    return nullptr;
}

void kavriReplayCopies(void)
{
    FILE *target = printtofile ? printtofile : out_stream();
    char *buffer = nullptr;

    // The count comes from the page header: one of zero or less asks for no copies, and must not wrap.
    NumCopies = NumCopies > 0 ? NumCopies - 1 : 0;
    while (NumCopies > 0 && copiesfile) {
        if (!buffer && !(buffer = static_cast<char *>(malloc(4096))))
            break;
        rewind(copiesfile);
        size_t n;
        while ((n = fread(buffer, 1, 4096, copiesfile)) > 0) {
            if (fwrite(buffer, 1, n, target) < n) {
                error("Kavri%s: Too few bytes written.\n", kavrimodel);
                gWriteFailed = true;
                NumCopies = 0;
                break;
            }
        }
        NumCopies -= 1;
    }
    free(buffer);
    flush_output(target);
    if (copiesfile) {
        fclose(copiesfile);
        copiesfile = nullptr;
    }
}

int kavriFilterMain(int argc, char **argv)
{
    reset_job_state();
    KavriColourStage cmm; // idle until the options ask for it
    int performcmm = 0;
    const char *prog = argc > 0 ? argv[0] : "rastertokavri";

    if (argc == 2) {
        if (strcmp(argv[1], "--version") == 0) {
            fputs(KAVRI_VERSION "\n", kavriMessageStream());
            return 1;
        }
        if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
            fprintf(out_stream(), "%s\n", usage_string);
            fflush(out_stream());
            return 1;
        }
    }
    if (argc < 6 || argc > 7) {
        fprintf(kavriMessageStream(),
                "usage: %s job-id user title copies options [file]\n"
                "       Use --help or -h to see all possible options.\n",
                msgtext(prog));
        return 1;
    }

    debug("rastertokavri%s driver starting...\n", kavrimodel);
    for (int i = 0; i < argc; i++)
        debug("arg %d: '%s'\n", i, msgtext(argv[i]));

    JobInput job;
    if (argc == 7 && (job.fd = open(argv[6], O_RDONLY)) < 0) {
        job.fd = 0;
        error("Unable to open raster file '%s'\n", msgtext(argv[6]));
        sleep(1);
        return 1;
    }
    if (!(job.ras = cupsRasterOpenIO(raster_read, &job.fd, CUPS_RASTER_READ))) {
        error("Kavri %s:  Cannot perform raster open!\n", kavrimodel);
        return 1;
    }
    const char *ppdPath = kavriFindPPDFile();
    if (!ppdPath) {
        error("Cannot find Kavri %s PPD file!\n", kavrimodel);
        return 1;
    }
    if (!(job.ppd = ppdOpenFile(ppdPath))) {
        error("Cannot open Kavri %s PPD file '%s'!\n", kavrimodel, msgtext(ppdPath));
        return 1;
    }

    job.num_options = cupsParseOptions(argv[5], 0, &job.options);
    kavriResolveOptions(job.ppd, job.num_options, job.options);
    kavriOpenDebugFiles(argc, argv);

    if (kavriPrintFromFileRequested())
        return kavriPrintFromFile(job.fd, out_stream());

    performcmm = kavriSetUpColourTransform(cmm);
    debug("Perform ICC colormanagement = %d\n", performcmm);
    Initialize_Printer();

    cups_raster_t *ras = job.ras;
    cups_page_header2_t header;
    long linecount = 0;
    int pagesRipped = 0;
    Page = 0;
    while (cupsRasterReadHeader2(ras, &header)) {
        Page += 1;
        NumCopies = (int)header.NumCopies;
        fprintf(kavriMessageStream(), "PAGE: %d %d\n", Page, NumCopies);
        info("Printing page %d...\n", Page);
        debug("Orientation=%d, PageSize=%d,%d\n", (int)header.Orientation, (int)header.PageSize[0],
              (int)header.PageSize[1]);
        debug("cupsWidth=%d, cupsHeight=%d\n", (int)header.cupsWidth, (int)header.cupsHeight);

        if (header.cupsBitsPerColor != 8 || header.cupsColorSpace != CUPS_CSPACE_RGB) {
            error("Kavri %s: cupsBitsPerColor=%d (should be 8), cupsColorSpace=%d (should be %d)\n", kavrimodel,
                  (int)header.cupsBitsPerColor, (int)header.cupsColorSpace, 1);
            break;
        }
        // The line conversion reads three bytes a pixel: a shorter line would be read past its end.
        if ((uint64_t)header.cupsBytesPerLine < 3 * (uint64_t)header.cupsWidth) {
            error("Kavri %s: cupsBytesPerLine=%u (should be at least %llu)\n", kavrimodel,
                  (unsigned)header.cupsBytesPerLine, (unsigned long long)(3 * (uint64_t)header.cupsWidth));
            break;
        }
        unsigned char *raster = static_cast<unsigned char *>(malloc(header.cupsBytesPerLine ? header.cupsBytesPerLine : 1));
        if (!raster) {
            error("Kavri %s: malloc of %d bytes failed (1)\n", kavrimodel, (int)header.cupsBytesPerLine);
            break;
        }
        size_t pixelBytes = (size_t)header.cupsWidth * 4;
        unsigned char *pixels = static_cast<unsigned char *>(malloc(pixelBytes ? pixelBytes : 1));
        if (!pixels) {
            error("Kavri %s: malloc of %d bytes failed (2)\n", kavrimodel, (int)pixelBytes);
            free(raster);
            break;
        }

        StartPage();
        check_for_magnetic_encoding_request();
        for (unsigned y = 0; y < header.cupsHeight && !gCancelRequested; y++) {
            if (!cupsRasterReadPixels(ras, raster, header.cupsBytesPerLine))
                break;
            kavriConvertLine(cmm, performcmm, raster, pixels, header.cupsWidth);
            KavriRipPLine(hKavriRip, reinterpret_cast<const DWORD *>(pixels), (int)header.cupsWidth, 32);
            linecount++;
        }
        free(raster);
        free(pixels);
        if (gCancelRequested) {
            cancel_job(true);
            break;
        }
        EndPage();
        pagesRipped++;
        if (gCancelRequested) {
            cancel_job(false);
            break;
        }
        // Output that could not be written is a lost job: stop at this page.
        if (gWriteFailed)
            break;
    }

    if (gCancelRequested)
        return 0;

    Shutdown();
    ppdClose(job.ppd);
    job.ppd = nullptr;
    debug("Kavri %s: %ld lines ripped.\n", kavrimodel, linecount);
    // The copies follow the printer stream, into the print-to file when there is one.
    if (!gWriteFailed)
        kavriReplayCopies();

    if (Page == 0) {
        error("Kavri%s: No pages found!\n", kavrimodel);
        return 1;
    }
    if (pagesRipped == 0) {
        error("Kavri%s: No page could be printed!\n", kavrimodel);
        return 1;
    }
    if (gWriteFailed)
        return 1;
    info("Ready to print.\n");
    return 0;
}
