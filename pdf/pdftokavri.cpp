// pdftokavri's job flow: the document is read whole, every page's escape text is
// found and checked before the first card is ripped, then each page has its escape
// text removed, is rendered at the card's resolution and goes through the filter's
// page pipeline, with its card's tracks handed over at the start of each side.

#include "pdf/pdftokavri.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "frontend/track_check.h"
#include "pdf/card_text.h"
#include "pdf/pdf_document.h"
#include "rip/text/tilde_text.h"

namespace {

// PDF input beyond this is refused rather than read into memory.
constexpr size_t kMaxDocumentBytes = (size_t)1 << 30;

// 'read_input()' - The whole document from fd; false after the message.
bool read_input(int fd, std::vector<unsigned char> &data)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_size <= kMaxDocumentBytes)
        data.reserve((size_t)st.st_size);
    unsigned char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error("Kavri %s: cannot read the PDF document: %s\n", kavrimodel, strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        if (data.size() + (size_t)n > kMaxDocumentBytes) {
            error("Kavri %s: the PDF document is larger than %zu bytes\n", kavrimodel, kMaxDocumentBytes);
            return false;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
}

std::wstring wide(const std::u32string &text) { return std::wstring(text.begin(), text.end()); }

// The document's pages for the page pipeline.
class PdfPages final : public KavriPageSource {
public:
    PdfPages(KavriPdfDocument &doc, int argc, char **argv) : doc_(doc), argc_(argc), argv_(argv) {}

    bool failed() const override { return failed_; }

    bool nextPage(cups_page_header2_t &header) override
    {
        if (failed_)
            return false;
        if (page_ < 0 && !prepare())
            return fail();
        if (++page_ >= doc_.pageCount())
            return false;
        std::string why;
        if (!doc_.removeEscapeText(page_, &why) || !doc_.render(page_, place_, pixels_, &why)) {
            error("Kavri %s: page %d: %s\n", kavrimodel, page_ + 1, msgtext(why.c_str()));
            return fail();
        }
        line_ = 0;
        header = header_;
        return true;
    }

    const unsigned char *readLine(unsigned char *, unsigned bytes) override
    {
        if (line_ >= pixels_.height || bytes != (unsigned)pixels_.width * 3)
            return nullptr;
        return pixels_.row(line_++);
    }

    // The card's tracks on each of its sides (the RIP keeps one text a track for the card):
    // the document's where it gives one, else the job's option; then the side's metadata.
    void sendTracks() override
    {
        const KavriCardText &card = cards_[(size_t)(page_ / sides_)];
        const int side = page_ % sides_;
        if (side == 0)
            info("%s\n", kavriCardTracksInfo(card).c_str());
        const char *options[3] = {Opt_magtrack1, Opt_magtrack2, Opt_magtrack3};
        const int given[3] = {OptSet_magtrack1, OptSet_magtrack2, OptSet_magtrack3};
        for (int t = 0; t < 3; t++) {
            if (card.trackPage[t]) {
                debug("Encoding track %d with %zu characters of page %d\n", t + 1, card.track[t].size(),
                      card.trackPage[t]);
                KavriRipMagEncode(hKavriRip, wide(card.track[t]).c_str(), t + 1);
            } else if (given[t]) {
                debug("Encoding track %d from the job's MagTrack%d option\n", t + 1, t + 1);
                if (wchar_t *text = prepare_mag_encoding_string(options[t])) {
                    KavriRipMagEncode(hKavriRip, text, t + 1);
                    free(text);
                }
            }
        }
        // Each metadata line is a text line of its own for the escape parser, apart from
        // the tracks' (which the RIP is handed without a place).
        for (const std::u32string &line : card.metadata[side]) {
            std::wstring text = wide(line);
            STROBJ so = {};
            so.cGlyphs = (ULONG)text.size();
            so.pwszOrg = text.data();
            so.rclBkGround.top = ++metadataLine_;
            so.rclBkGround.bottom = metadataLine_ + 1;
            DrvTextOut(hKavriRip, &so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        }
    }

private:
    bool fail()
    {
        failed_ = true;
        return false;
    }

    // 'prepare()' - With the job's options resolved: the page header CUPS's raster filters
    // would make for the job, the card's placement, and every card's checked tracks.
    bool prepare()
    {
        if (!page_header())
            return false;
        sides_ = Opt_printbothsides ? 2 : 1;
        std::vector<std::vector<KavriEscapeLine>> lines((size_t)doc_.pageCount());
        for (int p = 0; p < doc_.pageCount(); p++) {
            std::string why;
            if (!doc_.escapeLines(p, lines[(size_t)p], &why)) {
                error("Kavri %s: page %d: %s\n", kavrimodel, p + 1, msgtext(why.c_str()));
                return false;
            }
        }
        std::vector<std::string> notes;
        cards_ = kavriCardTexts(lines, sides_, &notes);
        for (const std::string &note : notes)
            warning("%s\n", note.c_str());
        // No card is printed when one cannot be encoded: the job fails before the first.
        bool good = true;
        for (const KavriCardText &card : cards_) {
            std::string problem = check_card(card, -1);
            if (problem.empty())
                continue;
            // The page named is the one whose text the stripe cannot carry.
            int page = card.firstPage;
            for (int t = 0; t < 3; t++)
                if (card.trackPage[t] && !check_card(card, t).empty()) {
                    page = card.trackPage[t];
                    break;
                }
            error("Page %d: %s\n", page, problem.c_str());
            good = false;
        }
        return good;
    }

    // 'check_card()' - The reason the card's tracks cannot be encoded (the document's text,
    // else the job's option), or ""; only = 0..2 checks that one document track alone.
    static std::string check_card(const KavriCardText &card, int only)
    {
        const char *options[3] = {Opt_magtrack1, Opt_magtrack2, Opt_magtrack3};
        const int given[3] = {OptSet_magtrack1, OptSet_magtrack2, OptSet_magtrack3};
        std::wstring texts[3];
        const wchar_t *pointers[3] = {nullptr, nullptr, nullptr};
        for (int t = 0; t < 3; t++) {
            if (only >= 0 && t != only)
                continue;
            if (card.trackPage[t]) {
                texts[t] = wide(card.track[t]);
            } else if (given[t] && only < 0) {
                wchar_t *decoded = prepare_mag_encoding_string(options[t]);
                if (!decoded)
                    continue;
                texts[t] = decoded;
                free(decoded);
            } else {
                continue;
            }
            pointers[t] = texts[t].c_str();
        }
        return kavriCheckTracks(hKavriRip, pointers);
    }

    // 'page_header()' - The header of every page from the PPD and the job's options, the
    // copies from the command line; false after the message.
    bool page_header()
    {
        const char *path = kavriFindPPDFile();
        ppd_file_t *ppd = path ? ppdOpenFile(path) : nullptr;
        if (!ppd) {
            error("Cannot open Kavri %s PPD file!\n", kavrimodel);
            return false;
        }
        cups_option_t *options = nullptr;
        const int count = cupsParseOptions(argc_ > 5 ? argv_[5] : "", 0, &options);
        ppdMarkDefaults(ppd);
        cupsMarkOptions(ppd, count, options);
        memset(&header_, 0, sizeof(header_));
        const bool interpreted = cupsRasterInterpretPPD(&header_, ppd, count, options, nullptr) == 0;
        ppd_size_t *size = ppdPageSize(ppd, nullptr);
        if (interpreted && size) {
            place_.cardWidth = size->width;
            place_.cardHeight = size->length;
            place_.left = size->left;
            place_.top = size->length - size->top;
        }
        cupsFreeOptions(count, options);
        ppdClose(ppd);
        if (!interpreted || !size) {
            error("Kavri %s: the job's page size and resolution cannot be worked out: %s\n", kavrimodel,
                  msgtext(cupsRasterErrorString()));
            return false;
        }
        place_.width = (int)header_.cupsWidth;
        place_.height = (int)header_.cupsHeight;
        place_.xdpi = (float)header_.HWResolution[0];
        place_.ydpi = (float)header_.HWResolution[1];
        header_.cupsBitsPerColor = 8;
        header_.cupsBitsPerPixel = 24;
        header_.cupsColorSpace = CUPS_CSPACE_RGB;
        header_.cupsBytesPerLine = header_.cupsWidth * 3;
        const int copies = argc_ > 4 ? atoi(argv_[4]) : 1;
        header_.NumCopies = copies > 0 ? (unsigned)copies : 1;
        return true;
    }

    KavriPdfDocument &doc_;
    int argc_;
    char **argv_;
    bool failed_ = false;
    int page_ = -1; // 0-based page in the pipeline
    int sides_ = 1;
    int line_ = 0;
    long metadataLine_ = 0;
    cups_page_header2_t header_;
    KavriPdfPlacement place_;
    KavriPdfPixels pixels_;
    std::vector<KavriCardText> cards_;
};


} // namespace

int kavriPdfFilterMain(int argc, char **argv)
{
    int status;
    if (!kavriCheckCommandLine(argc, argv, "pdftokavri",
                               "The PDF document comes from the file, else from standard input.", &status))
        return status;
    debug("pdftokavri%s driver starting...\n", kavrimodel);
    for (int i = 0; i < argc; i++)
        debug("arg %d: '%s'\n", i, msgtext(argv[i]));

    int fd = 0;
    if (argc == 7 && (fd = open(argv[6], O_RDONLY)) < 0) {
        error("Unable to open PDF file '%s'\n", msgtext(argv[6]));
        return 1;
    }
    std::vector<unsigned char> data;
    const bool read = read_input(fd, data);
    if (fd != 0)
        close(fd);
    if (!read)
        return 1;
    std::string why;
    std::unique_ptr<KavriPdfDocument> doc = KavriPdfDocument::open(std::move(data), &why);
    if (!doc) {
        error("Kavri %s: %s\n", kavrimodel, msgtext(why.c_str()));
        return 1;
    }

    PdfPages pages(*doc, argc, argv);
    return kavriRunJob(argc, argv, pages);
}
