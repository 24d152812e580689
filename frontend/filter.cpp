// The job flow of rastertokavri: one CUPS job, its raster pages handed line
// by line to the RIP, whose printer stream leaves through kavriWritePrinter.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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
#include "frontend/track_check.h"

const char kavrimodel[8] = KAVRI_MODEL;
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
bool gCardFailed = false;                      // the RIP could not send a card
int gCancelPipe[2] = {-1, -1};                 // CancelJob writes a byte: wakes a blocked raster read

// CUPS's own raster readers refuse pages beyond these, and so does the filter.
constexpr uint32_t kMaxRasterDimension = 0xFFFFFF;
constexpr uint64_t kMaxLineBytes = 16u << 20;
constexpr int kMaxCopies = 9999; // the scheduler's default copies limit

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
    if (handler == CancelJob && gCancelPipe[0] < 0 && pipe2(gCancelPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gCancelPipe[0] = gCancelPipe[1] = -1;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    // SA_RESTART: a write blocked on a slow printer resumes, so stdio never drops
    // part of a card; a blocked raster read is woken through the cancel pipe instead
    // (without that pipe, the read must see the signal itself).
    action.sa_flags = gCancelPipe[0] >= 0 ? SA_RESTART : 0;
    sigaction(SIGTERM, &action, nullptr);
}

// One read of the input that a cancel ends: it waits on the input and the cancel pipe together.
ssize_t read_input(int fd, unsigned char *buffer, size_t length)
{
    for (;;) {
        if (gCancelRequested)
            return 0;
        if (gCancelPipe[0] >= 0) {
            struct pollfd fds[2] = {{fd, POLLIN, 0}, {gCancelPipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return -1;
            if (gCancelRequested)
                return 0;
            if (!fds[0].revents) {
                // A wake-up without a cancel (none should stay behind): empty the pipe, wait on.
                char stale[16];
                while (fds[1].revents && read(gCancelPipe[0], stale, sizeof(stale)) > 0) {
                }
                continue;
            }
        }
        ssize_t n = read(fd, buffer, length);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// The raster input as the library reads it: through a read-ahead, since the library asks
// for about a line at a time.  A cancel is seen at every request, data read ahead or not,
// so the page loop stops at the same line boundary as without it.
struct ReadAhead {
    static constexpr size_t kSize = 64 * 1024;
    int fd = 0;
    unsigned char *data = nullptr; // kSize bytes
    size_t at = 0, end = 0;         // the bytes read but not yet handed out

    static ssize_t read(void *ctx, unsigned char *buffer, size_t length)
    {
        auto *self = static_cast<ReadAhead *>(ctx);
        if (gCancelRequested)
            return 0;
        if (self->at == self->end) {
            // A request as large as the read-ahead gains nothing from the copy.
            if (length >= kSize)
                return read_input(self->fd, buffer, length);
            ssize_t n = read_input(self->fd, self->data, kSize);
            if (n <= 0)
                return n;
            self->at = 0;
            self->end = (size_t)n;
        }
        size_t n = self->end - self->at < length ? self->end - self->at : length;
        memcpy(buffer, self->data + self->at, n);
        self->at += n;
        return (ssize_t)n;
    }
};

// The header's enum fields hold whatever the stream says: read them as the integers they are.
uint32_t header_word(const void *field)
{
    uint32_t value;
    memcpy(&value, field, sizeof(value));
    return value;
}
static_assert(sizeof(cups_orient_t) == 4 && sizeof(cups_cspace_t) == 4, "header enums are 32-bit words");

// The limits on the page's geometry, checked before anything is sized from it; false after the message.
bool page_size_acceptable(const cups_page_header2_t &h)
{
    const struct {
        const char *name;
        uint32_t value;
    } dimensions[] = {{"cupsWidth", h.cupsWidth}, {"cupsHeight", h.cupsHeight}};
    for (const auto &d : dimensions)
        if (d.value == 0 || d.value > kMaxRasterDimension) {
            error("Kavri %s: %s=%u (should be 1 to %u)\n", kavrimodel, d.name, (unsigned)d.value,
                  (unsigned)kMaxRasterDimension);
            return false;
        }
    uint64_t lineBytes = ((uint64_t)h.cupsWidth * h.cupsBitsPerPixel + 7) / 8;
    if (h.cupsBytesPerLine != lineBytes) {
        error("Kavri %s: cupsBytesPerLine=%u (should be %llu for cupsWidth=%u, cupsBitsPerPixel=%u)\n", kavrimodel,
              (unsigned)h.cupsBytesPerLine, (unsigned long long)lineBytes, (unsigned)h.cupsWidth,
              (unsigned)h.cupsBitsPerPixel);
        return false;
    }
    if (lineBytes > kMaxLineBytes) {
        error("Kavri %s: cupsBytesPerLine=%u (should be at most %llu)\n", kavrimodel, (unsigned)h.cupsBytesPerLine,
              (unsigned long long)kMaxLineBytes);
        return false;
    }
    return true;
}

// 'cancel_job()' - Finishes the card in progress after SIGTERM and shuts down.
void cancel_job(bool pageOpen)
{
    static const unsigned char zeros[600] = {};
    FILE *fp = out_stream();
    if (fwrite(zeros, 1, sizeof(zeros), fp) < sizeof(zeros)) {
        error("Kavri%s: Too few bytes written.\n", kavrimodel);
        gWriteFailed = true;
    } else {
        flush_output(fp);
    }
    if (pageOpen)
        EndPage();
    Shutdown();
}

// What the job flow holds open besides its pages; released on every way out of it.
struct JobSettings {
    ppd_file_t *ppd = nullptr;
    int num_options = 0;
    cups_option_t *options = nullptr;

    JobSettings() = default;
    JobSettings(const JobSettings &) = delete;
    JobSettings &operator=(const JobSettings &) = delete;
    ~JobSettings()
    {
        if (ppd)
            ppdClose(ppd);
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
    gCardFailed = false;
    char drain[64];
    while (gCancelPipe[0] >= 0 && read(gCancelPipe[0], drain, sizeof(drain)) > 0) {
    }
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
    if (!KavriRipEndPage(hKavriRip) && !gCardFailed) {
        error("Kavri %s: the card of page %d could not be sent\n", kavrimodel, Page);
        gCardFailed = true;
    }
    flush_output(out_stream());
    set_sigterm(SIG_IGN);
}

void Shutdown(void)
{
    kavriRipEnd();
}

void CancelJob(int /*sig*/)
{
    int saved = errno;
    gCancelRequested = 1;
    if (gCancelPipe[1] >= 0) {
        char wake = 1;
        ssize_t ignored = write(gCancelPipe[1], &wake, 1);
        (void)ignored;
    }
    errno = saved;
}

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
    // A cancel stops the replay between copies, so the printer never gets part of a card.
    const bool replaying = NumCopies > 0 && copiesfile;
    if (replaying)
        set_sigterm(CancelJob);
    while (NumCopies > 0 && copiesfile && !gCancelRequested) {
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
    if (replaying)
        set_sigterm(SIG_IGN);
    if (copiesfile) {
        fclose(copiesfile);
        copiesfile = nullptr;
    }
}

namespace {

// The pages of a CUPS raster stream: a file named on the command line or standard input.
class RasterPages final : public KavriPageSource {
public:
    RasterPages() = default;
    RasterPages(const RasterPages &) = delete;
    RasterPages &operator=(const RasterPages &) = delete;
    ~RasterPages() override
    {
        if (ras_)
            cupsRasterClose(ras_);
        if (input_.fd != 0)
            close(input_.fd);
        free(input_.data);
    }

    // 'open()' - Opens the raster file (null: standard input) and its stream; false after the message.
    bool open(const char *path)
    {
        if (path && (input_.fd = ::open(path, O_RDONLY)) < 0) {
            input_.fd = 0;
            error("Unable to open raster file '%s'\n", msgtext(path));
            sleep(1);
            return false;
        }
        input_.data = static_cast<unsigned char *>(malloc(ReadAhead::kSize));
        if (!input_.data || !(ras_ = cupsRasterOpenIO(ReadAhead::read, &input_, CUPS_RASTER_READ))) {
            error("Kavri %s:  Cannot perform raster open!\n", kavrimodel);
            return false;
        }
        return true;
    }

    bool nextPage(cups_page_header2_t &header) override { return cupsRasterReadHeader2(ras_, &header) != 0; }

    const unsigned char *readLine(unsigned char *buffer, unsigned bytes) override
    {
        return cupsRasterReadPixels(ras_, buffer, bytes) ? buffer : nullptr;
    }

    int inputDescriptor() const override { return input_.fd; }

private:
    ReadAhead input_; // its descriptor 0 is standard input, which stays open
    cups_raster_t *ras_ = nullptr;
};


// 'open_ppd()' - Finds and opens the queue's PPD; false after the message.
bool open_ppd(JobSettings &job)
{
    const char *path = kavriFindPPDFile();
    if (!path) {
        error("Cannot find Kavri %s PPD file!\n", kavrimodel);
        return false;
    }
    if (!(job.ppd = ppdOpenFile(path))) {
        error("Cannot open Kavri %s PPD file '%s'!\n", kavrimodel, msgtext(path));
        return false;
    }
    return true;
}

// 'announce_page()' - Takes the page's copy count (bounded) and writes the page's accounting
// and progress lines.
void announce_page(const cups_page_header2_t &header)
{
    NumCopies = (int)header.NumCopies;
    if (NumCopies > kMaxCopies) {
        warning("Kavri %s: NumCopies=%d is above the limit of %d: %d copies are made\n", kavrimodel, NumCopies,
                kMaxCopies, kMaxCopies);
        NumCopies = kMaxCopies;
    }
    fprintf(kavriMessageStream(), "PAGE: %d %d\n", Page, NumCopies);
    info("Printing page %d...\n", Page);
    debug("Orientation=%d, PageSize=%d,%d\n", (int)header_word(&header.Orientation), (int)header.PageSize[0],
          (int)header.PageSize[1]);
    debug("cupsWidth=%d, cupsHeight=%d\n", (int)header.cupsWidth, (int)header.cupsHeight);
}

// 'page_acceptable()' - 8-bit RGB within the size limits, with lines long enough for the
// conversion, which reads three bytes a pixel; false after the message.
bool page_acceptable(const cups_page_header2_t &header)
{
    const int colorSpace = (int)header_word(&header.cupsColorSpace);
    if (header.cupsBitsPerColor != 8 || colorSpace != CUPS_CSPACE_RGB) {
        error("Kavri %s: cupsBitsPerColor=%d (should be 8), cupsColorSpace=%d (should be %d)\n", kavrimodel,
              (int)header.cupsBitsPerColor, colorSpace, 1);
        return false;
    }
    if (!page_size_acceptable(header))
        return false;
    if ((uint64_t)header.cupsBytesPerLine < 3 * (uint64_t)header.cupsWidth) {
        error("Kavri %s: cupsBytesPerLine=%u (should be at least %llu)\n", kavrimodel,
              (unsigned)header.cupsBytesPerLine, (unsigned long long)(3 * (uint64_t)header.cupsWidth));
        return false;
    }
    return true;
}

// The two line buffers of a page: the source's line and the RIP's pixel line.
struct PageLines {
    unsigned char *raster = nullptr;
    unsigned char *pixels = nullptr;

    PageLines() = default;
    PageLines(const PageLines &) = delete;
    PageLines &operator=(const PageLines &) = delete;
    ~PageLines()
    {
        free(raster);
        free(pixels);
    }

    // 'allocate()' - Both buffers for the header's page; false after the message.
    bool allocate(const cups_page_header2_t &header)
    {
        if (!(raster = static_cast<unsigned char *>(malloc(header.cupsBytesPerLine)))) {
            error("Kavri %s: malloc of %d bytes failed (1)\n", kavrimodel, (int)header.cupsBytesPerLine);
            return false;
        }
        size_t pixelBytes = (size_t)header.cupsWidth * 4;
        if (!(pixels = static_cast<unsigned char *>(malloc(pixelBytes)))) {
            error("Kavri %s: malloc of %d bytes failed (2)\n", kavrimodel, (int)pixelBytes);
            return false;
        }
        return true;
    }
};

// What the colour stage of the job is: the transform and whether the lines go through it.
struct ColourStage {
    KavriColourStage cmm; // idle until the options ask for it
    int performcmm = 0;
};

// 'rip_lines()' - The page's lines from the source, converted, to the RIP until the page's
// height, the end of its data or a cancel; returns the lines handed over.
long rip_lines(KavriPageSource &pages, const cups_page_header2_t &header, PageLines &lines, ColourStage &colour)
{
    long ripped = 0;
    // The line is converted straight into the RIP's line surface, as far as the surface
    // reaches (the RIP takes no more of a line), which spares the RIP a copy; the surface
    // is written anew for every line, as the RIP then asks.
    unsigned char *pixels = lines.pixels;
    unsigned converted = header.cupsWidth;
    const SURFOBJ *surface = hKavriRip;
    if (surface && surface->pvBits && surface->sizlBitmap.cx > 0 && surface->sizlBitmap.cy > 0) {
        const uint64_t room = (uint64_t)surface->sizlBitmap.cx * (uint64_t)surface->sizlBitmap.cy;
        pixels = static_cast<unsigned char *>(surface->pvBits);
        converted = room < converted ? (unsigned)room : converted;
    }
    for (unsigned y = 0; y < header.cupsHeight && !gCancelRequested; y++) {
        const unsigned char *line = pages.readLine(lines.raster, header.cupsBytesPerLine);
        if (!line)
            break;
        kavriConvertLine(colour.cmm, colour.performcmm, line, pixels, converted);
        KavriRipPLine(hKavriRip, reinterpret_cast<const DWORD *>(pixels), (int)header.cupsWidth, 32);
        ripped++;
    }
    return ripped;
}

// What the page loop leaves for the end of the job.
struct PageTotals {
    long lines = 0;      // lines handed to the RIP over the whole job
    int pagesRipped = 0; // pages that became a card side
    bool sourceFailed = false; // the source ended the job with an error of its own
};

// 'rip_pages()' - Every page of the source through the RIP, one card side each, until the
// source ends, a page is refused, a cancel or a lost write.
PageTotals rip_pages(KavriPageSource &pages, ColourStage &colour)
{
    PageTotals totals;
    cups_page_header2_t header;
    Page = 0;
    while (pages.nextPage(header)) {
        Page += 1;
        announce_page(header);
        if (!page_acceptable(header))
            break;
        PageLines lines;
        if (!lines.allocate(header))
            break;

        StartPage();
        pages.sendTracks();
        if (gCardFailed)
            break;
        totals.lines += rip_lines(pages, header, lines, colour);
        if (gCancelRequested) {
            cancel_job(true);
            break;
        }
        EndPage();
        totals.pagesRipped++;
        if (gCancelRequested) {
            cancel_job(false);
            break;
        }
        // Output that could not be written, or a card the RIP refused, is a lost job: stop at this page.
        if (gWriteFailed || gCardFailed)
            break;
    }
    return totals;
}

// 'finish_job()' - After the page loop: the RIP's end, the copies, and the job's exit status.
int finish_job(JobSettings &job, const PageTotals &totals)
{
    // A cancelled job ends with status 0, unless printer data was lost.
    if (gCancelRequested)
        return gWriteFailed ? 1 : 0;

    Shutdown();
    ppdClose(job.ppd);
    job.ppd = nullptr;
    debug("Kavri %s: %ld lines ripped.\n", kavrimodel, totals.lines);
    // The copies follow the printer stream, into the print-to file when there is one.
    if (!gWriteFailed && !gCardFailed)
        kavriReplayCopies();
    if (gCancelRequested && NumCopies > 0) {
        info("Kavri %s: copies cancelled, %d not printed.\n", kavrimodel, NumCopies);
        return gWriteFailed ? 1 : 0;
    }

    if (totals.sourceFailed)
        return 1;
    if (Page == 0) {
        error("Kavri%s: No pages found!\n", kavrimodel);
        return 1;
    }
    if (totals.pagesRipped == 0) {
        error("Kavri%s: No page could be printed!\n", kavrimodel);
        return 1;
    }
    if (gWriteFailed || gCardFailed)
        return 1;
    info("Ready to print.\n");
    return 0;
}

} // namespace

void KavriPageSource::sendTracks()
{
    // A later card side hands the tracks over again, from where the escapes of the last one left off.
    if (Page > 1 && !kavriCheckJobTracks()) {
        gCardFailed = true;
        return;
    }
    check_for_magnetic_encoding_request();
}

int kavriRunJob(int argc, char **argv, KavriPageSource &pages)
{
    reset_job_state();
    JobSettings job;
    if (!open_ppd(job))
        return 1;
    job.num_options = cupsParseOptions(argc > 5 ? argv[5] : "", 0, &job.options);
    kavriResolveOptions(job.ppd, job.num_options, job.options);
    kavriOpenDebugFiles(argc, argv);

    if (kavriPrintFromFileRequested())
        return kavriPrintFromFile(pages.inputDescriptor(), out_stream());

    ColourStage colour;
    colour.performcmm = kavriSetUpColourTransform(colour.cmm);
    debug("Perform ICC colormanagement = %d\n", colour.performcmm);
    Initialize_Printer();
    // Each track reaches the stripe exactly as given, or no card is sent at all.
    if (!kavriCheckJobTracks()) {
        Shutdown();
        return 1;
    }
    PageTotals totals = rip_pages(pages, colour);
    totals.sourceFailed = pages.failed();
    return finish_job(job, totals);
}

namespace {

// A standard descriptor closed at start would be taken by the next file opened (the
// copies or tee file would then receive the printer stream): /dev/null holds its place.
// Returns false when standard output was missing.
bool hold_standard_descriptors(void)
{
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            outputOpen = false;
        int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
    return outputOpen;
}

} // namespace

int kavriFilterProgram(int argc, char **argv, int (*job)(int argc, char **argv))
{
    bool outputOpen = hold_standard_descriptors();
    // A closed output must show up as a write error, not end the filter silently.
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (!outputOpen) {
        error("Kavri%s: Standard output is not open: the printer stream has nowhere to go.\n", kavrimodel);
        return 1;
    }
    return job(argc, argv);
}

bool kavriCheckCommandLine(int argc, char **argv, const char *program, const char *note, int *status)
{
    *status = 1;
    if (argc == 2) {
        if (strcmp(argv[1], "--version") == 0) {
            fputs(KAVRI_VERSION "\n", kavriMessageStream());
            return false;
        }
        if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
            fprintf(out_stream(), "%s\n", usage_string);
            fflush(out_stream());
            return false;
        }
    }
    if (argc < 6 || argc > 7) {
        fprintf(kavriMessageStream(), "usage: %s job-id user title copies options [file]\n       %s\n",
                msgtext(argc > 0 ? argv[0] : program), note);
        return false;
    }
    return true;
}

int kavriFilterMain(int argc, char **argv)
{
    int status;
    if (!kavriCheckCommandLine(argc, argv, "rastertokavri", "Use --help or -h to see all possible options.",
                               &status))
        return status;
    debug("rastertokavri%s driver starting...\n", kavrimodel);
    for (int i = 0; i < argc; i++)
        debug("arg %d: '%s'\n", i, msgtext(argv[i]));

    RasterPages raster;
    if (!raster.open(argc == 7 ? argv[6] : nullptr))
        return 1;
    return kavriRunJob(argc, argv, raster);
}
