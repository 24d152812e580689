// IPP job attributes as card behaviour, and raster pages of any size onto the card.

#include "printer-app/job_attributes.h"

#include <dlfcn.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <set>
#include <utility>

#include "printer-app/driver.h"

namespace {

// Turns what an IPP job asks for into card behaviour and brings raster pages of other sizes onto
// the card. kavriJobAttributesOf() reads the job, kavriPlanJob() settles card, sides, scaling and
// colour and collects notes on what is printed otherwise than asked, and kavriAddPlanOptions() and
// kavriReportPlan() hand the result to the filter and to the job. KavriPageFitter then works page
// by page in the order begin(), add() for the lines, finish(). Apart from this, a replaced
// ippFindAttribute() fills a mutex-guarded set of jobs that announced more documents, which
// kavriJobAnnouncedMoreDocuments() asks.
constexpr int kSizeTolerance = 50; // hundredths of millimetres; the two cards differ by more than 150

const char *scalingName(KavriScaling s)
{
    switch (s) {
    case KavriScaling::Auto:
        return "auto";
    case KavriScaling::AutoFit:
        return "auto-fit";
    case KavriScaling::Fit:
        return "fit";
    case KavriScaling::None:
        return "none";
    default:
        return "fill";
    }
}

KavriScaling scalingOf(pappl_scaling_t s)
{
    switch (s) {
    case PAPPL_SCALING_AUTO:
        return KavriScaling::Auto;
    case PAPPL_SCALING_AUTO_FIT:
        return KavriScaling::AutoFit;
    case PAPPL_SCALING_FIT:
        return KavriScaling::Fit;
    case PAPPL_SCALING_NONE:
        return KavriScaling::None;
    default:
        return KavriScaling::Fill;
    }
}

// Quarter turns add up modulo four, which rests on the enum's values 0 to 3: Left (1) and Half (2)
// give Right (3), Right (3) and Half (2) give 5 % 4 = 1, Left.
KavriTurn combine(KavriTurn a, KavriTurn b)
{
    return static_cast<KavriTurn>(((int)a + (int)b) % 4);
}

using FindFn = ipp_attribute_t *(*)(ipp_t *, const char *, ipp_tag_t);

// The library's own ippFindAttribute, looked up once. A plain call by name would land in the
// definition below, which calls this and would never end.
FindFn real_find()
{
    static const FindFn fn = reinterpret_cast<FindFn>(dlsym(RTLD_NEXT, "ippFindAttribute"));
    return fn;
}

// Jobs that announced more documents: (printer resource, job id).
std::mutex gAnnouncedMutex;
// The key pairs the resource path of the printer with the job id, so that the two sides that write
// and read it must build the path alike.
std::set<std::pair<std::string, int>> gAnnounced;

// 'note_more_documents()' - Keeps the job of a Send-Document request that says more documents follow.
void note_more_documents(ipp_t *request)
{
    FindFn find = real_find();
    char scheme[32], userpass[64], host[256], resource[256];
    int port = 0, jobId = 0;
    ipp_attribute_t *uri = find(request, "job-uri", IPP_TAG_URI);
    if (!uri)
        uri = find(request, "printer-uri", IPP_TAG_URI);
    // A request without a usable URI is left unrecorded; the look-up that led here still gives its
    // normal result.
    if (!uri || httpSeparateURI(HTTP_URI_CODING_ALL, ippGetString(uri, 0, nullptr), scheme, sizeof(scheme), userpass,
                                sizeof(userpass), host, sizeof(host), &port, resource,
                                sizeof(resource)) < HTTP_URI_STATUS_OK)
        return;
    std::string path = resource;
    // A job-uri carries the id as its last path part: "/ipp/print/card/12" becomes the path
    // "/ipp/print/card" and job 12. With printer-uri the path is taken whole and the id comes from
    // job-id.
    if (strcmp(ippGetName(uri), "job-uri") == 0) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return;
        jobId = atoi(path.c_str() + slash + 1);
        path.resize(slash);
    } else if (ipp_attribute_t *id = find(request, "job-id", IPP_TAG_INTEGER)) {
        jobId = ippGetInteger(id, 0);
    }
    // Zero stands for a missing job-id and for a last path part that is no number, since atoi
    // gives 0 for it.
    if (jobId <= 0)
        return;
    std::lock_guard<std::mutex> lock(gAnnouncedMutex);
    // Entries are not taken out one by one, so the whole set is emptied once it has passed 10000;
    // this bounds its memory in a server that runs for long.
    if (gAnnounced.size() > 10000)
        gAnnounced.clear();
    gAnnounced.insert({path, jobId});
}

} // namespace

// PAPPL 1.3.1 looks last-document up in every Send-Document and then ignores its value:
// the look-up is where the app learns that more documents are announced.
extern "C" ipp_attribute_t *ippFindAttribute(ipp_t *ipp, const char *name, ipp_tag_t type)
{
    // This runs for the look-ups of the whole process, so the first letter is compared before the
    // costlier tests. The caller gets the library's answer unchanged.
    ipp_attribute_t *attr = real_find()(ipp, name, type);
    if (attr && name && name[0] == 'l' && strcmp(name, "last-document") == 0 &&
        ippGetOperation(ipp) == IPP_OP_SEND_DOCUMENT && ippGetValueTag(attr) == IPP_TAG_BOOLEAN &&
        !ippGetBoolean(attr, 0))
        note_more_documents(ipp);
    return attr;
}

bool kavriJobAnnouncedMoreDocuments(pappl_job_t *job)
{
    char path[256];
    if (!job || !papplPrinterGetPath(papplJobGetPrinter(job), nullptr, path, sizeof(path)))
        return false;
    std::lock_guard<std::mutex> lock(gAnnouncedMutex);
    // Builds the key as note_more_documents() stored it: a printer path of "/card" becomes
    // "/ipp/print/card". Asking does not remove the entry, so the answer can be had again.
    return gAnnounced.count({std::string("/ipp/print") + path, papplJobGetID(job)}) > 0;
}

int kavriCardForSize(int width, int length)
{
    // Zero means that no size is known, and -1 lets kavriPlanJob() go on to its next source.
    if (width <= 0 || length <= 0)
        return -1;
    for (size_t i = 0; i < sizeof(kKavriCardMedia) / sizeof(kKavriCardMedia[0]); i++) {
        const KavriCardMedia &m = kKavriCardMedia[i];
        // Both sides must be within the tolerance in the same orientation: 50 off still matches,
        // 51 does not. The second pair of tests takes the card lying on its side.
        if ((abs(width - m.width) <= kSizeTolerance && abs(length - m.length) <= kSizeTolerance) ||
            (abs(width - m.length) <= kSizeTolerance && abs(length - m.width) <= kSizeTolerance))
            return (int)i;
    }
    return -1;
}

// The PWG name must match exactly, while the PageSize text matches in any case, so "cr80" finds
// CR80.
int kavriCardForName(const std::string &name)
{
    for (size_t i = 0; i < sizeof(kKavriCardMedia) / sizeof(kKavriCardMedia[0]); i++)
        if (name == kKavriCardMedia[i].pwg || strcasecmp(name.c_str(), kKavriCardMedia[i].pageSize) == 0)
            return (int)i;
    return -1;
}

KavriJobPlan kavriPlanJob(const KavriJobAttributes &a, int loadedCard)
{
    KavriJobPlan plan;
    plan.scaling = a.scaling;
    plan.orientation = a.orientation;

    // The card: the document's own page where it is a card, else the media by name, then by size.
    int card = kavriCardForSize(a.pageWidth, a.pageLength);
    if (card < 0 && !a.mediaName.empty())
        card = kavriCardForName(a.mediaName);
    if (card < 0)
        card = kavriCardForSize(a.mediaWidth, a.mediaLength);
    if (card < 0) {
        // The index must be valid from here on because it picks from kKavriCardMedia: with no
        // known loaded card (-1) it is the first entry.
        card = loadedCard >= 0 ? loadedCard : 0;
        // A job that names no media at all gets the loaded card without a note. Letter paper of
        // 21590 x 27940 is noted as "(215.9 x 279.4 mm)".
        if (!a.mediaName.empty() || a.mediaWidth > 0) {
            char size[64] = "";
            if (a.mediaWidth > 0)
                snprintf(size, sizeof(size), " (%.1f x %.1f mm)", a.mediaWidth / 100.0, a.mediaLength / 100.0);
            plan.notes.push_back("The media '" + (a.mediaName.empty() ? std::string("custom") : a.mediaName) + "'" +
                                 size + " is no card: printed on " + kKavriCardMedia[card].pageSize +
                                 ", the page scaled by print-scaling '" + scalingName(a.scaling) + "'.");
        }
    }
    plan.card = card;

    plan.twoSided = a.sides == "two-sided-long-edge" || a.sides == "two-sided-short-edge";
    plan.turnBacks = a.sides == "two-sided-short-edge";
    plan.grey = a.colorMode == "monochrome";

    if (a.quality == IPP_QUALITY_DRAFT || a.quality == IPP_QUALITY_HIGH)
        plan.notes.push_back(std::string("print-quality '") + (a.quality == IPP_QUALITY_DRAFT ? "draft" : "high") +
                             "' is printed at normal quality, the only one of the card printer.");
    // Pages placed by their own program do not go through the turning and greying of this plan, so
    // those flags are cleared and the job is told.
    if (a.placedByProgram) {
        if (plan.turnBacks) {
            plan.turnBacks = false;
            plan.notes.push_back("sides 'two-sided-short-edge' is printed as 'two-sided-long-edge': the backs of "
                                 "PDF and PostScript pages are not turned.");
        }
        // Only a scaling the job gave itself is worth a note; otherwise a printer default of fill
        // would put a warning on every PDF job.
        if (a.scalingGiven && (a.scaling == KavriScaling::Fill || a.scaling == KavriScaling::None))
            plan.notes.push_back(std::string("print-scaling '") + scalingName(a.scaling) +
                                 "' is printed as 'fit' for PDF and PostScript pages.");
        if (plan.grey) {
            plan.grey = false;
            plan.notes.push_back("print-color-mode 'monochrome' is printed in colour for PDF and PostScript "
                                 "documents.");
        }
    }
    // An intent that was not given counts as known and leaves no note.
    bool knownIntent = a.intent.empty();
    for (const char *i : kKavriRenderingIntents)
        knownIntent = knownIntent || a.intent == i;
    if (!knownIntent)
        plan.notes.push_back("print-rendering-intent '" + a.intent +
                             "' is printed as 'relative', the intent of the printer's colour stage.");
    if (a.overrides)
        plan.notes.push_back("overrides are not applied: every page is printed with the job's own attributes.");
    return plan;
}

// cupsAddOption replaces an option of the same name and may move the array, so the caller must go
// on with the returned count and the updated pointer.
int kavriAddPlanOptions(const KavriJobPlan &plan, int num_options, cups_option_t **options)
{
    num_options = cupsAddOption("PageSize", kKavriCardMedia[plan.card].pageSize, num_options, options);
    return cupsAddOption("PrintBothSides", plan.twoSided ? "True" : "False", num_options, options);
}

KavriJobAttributes kavriJobAttributesOf(pappl_job_t *job, const pappl_pr_options_t *options)
{
    // placedByProgram is not filled in here and keeps its default of false; it is for the caller,
    // who knows the document's format, to set it before planning.
    KavriJobAttributes a;
    a.mediaName = options->media.size_name;
    a.mediaWidth = options->media.size_width;
    a.mediaLength = options->media.size_length;
    const cups_page_header2_t &h = options->header;
    // Sizes and resolutions of zero leave the page unknown and keep the division sound. A page of
    // 638 x 1015 dots at 300 dpi gives 5402 x 8594 hundredths of millimetres.
    if (h.cupsWidth > 0 && h.cupsHeight > 0 && h.HWResolution[0] > 0 && h.HWResolution[1] > 0) {
        a.pageWidth = (int)lrint(h.cupsWidth * 2540.0 / h.HWResolution[0]);
        a.pageLength = (int)lrint(h.cupsHeight * 2540.0 / h.HWResolution[1]);
    }
    a.sides = options->sides == PAPPL_SIDES_TWO_SIDED_LONG_EDGE    ? "two-sided-long-edge"
              : options->sides == PAPPL_SIDES_TWO_SIDED_SHORT_EDGE ? "two-sided-short-edge"
                                                                   : "one-sided";
    a.scaling = scalingOf(options->print_scaling);
    a.colorMode = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ? "monochrome" : "color";
    a.quality = options->print_quality;
    // Without a job's own orientation-requested a picture lies the way that fills the card, as
    // the PDF filter turns its pages (the printer's default stays portrait, as IPP 1.1 asks).
    a.orientation = job && !papplJobGetAttribute(job, "orientation-requested") ? IPP_ORIENT_NONE
                                                                               : options->orientation_requested;
    a.scalingGiven = job && papplJobGetAttribute(job, "print-scaling");
    if (ipp_attribute_t *intent = job ? papplJobGetAttribute(job, "print-rendering-intent") : nullptr)
        if (const char *s = ippGetString(intent, 0, nullptr))
            a.intent = s;
    a.overrides = job && papplJobGetAttribute(job, "overrides");
    return a;
}

void kavriReportPlan(pappl_job_t *job, const KavriJobPlan &plan)
{
    // Without notes the job's message and reasons stay untouched.
    if (plan.notes.empty())
        return;
    std::string all;
    for (const std::string &n : plan.notes) {
        // The notes can hold text from the client, such as a media name, so they are passed as an
        // argument and not as the format.
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", n.c_str());
        all += (all.empty() ? "" : " ") + n;
    }
    papplJobSetMessage(job, "%s", all.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_WARNINGS_DETECTED, PAPPL_JREASON_NONE);
}

// Sets every field that add() and finish() use, so one fitter serves page after page.
void KavriPageFitter::begin(const cups_page_header2_t &header, const KavriJobPlan &plan, bool back,
                            unsigned cardWidth, unsigned cardHeight)
{
    cardWidth_ = cardWidth;
    cardHeight_ = cardHeight;
    bpp_ = header.cupsBitsPerPixel == 8 ? 1 : 3;
    dpi_ = header.HWResolution[0] > 0 ? header.HWResolution[0] : 300;
    // A raster page is laid out by its sender; one wider than tall is a card in landscape.
    turn_ = kavriTurnFor(7, header.cupsWidth, header.cupsHeight);
    if (back && plan.turnBacks)
        turn_ = combine(turn_, KavriTurn::Half);
    scaling_ = plan.scaling;
    grey_ = plan.grey;
    rows_ = 0;
    // The tests add two rather than subtract it, as the numbers are unsigned. For a card of 638 x
    // 1015 a page of 640 x 1017 still counts as the card, one of 641 x 1015 does not.
    overflow_ = false;
    // A page within two dots of the card is the card: placed as it is, never scaled by a hair.
    bool cardSized = header.cupsWidth + 2 >= cardWidth && header.cupsWidth <= cardWidth + 2 &&
                     header.cupsHeight + 2 >= cardHeight && header.cupsHeight <= cardHeight + 2 && dpi_ == 300;
    if (cardSized)
        scaling_ = KavriScaling::None;
    // Even a card-sized page is gathered when it is turned or made grey, since its last line may
    // have to come out first or its pixels change.
    pass_ = turn_ == KavriTurn::None && !grey_ && cardSized;
    page_ = KavriImage();
    if (pass_)
        return;
    // Counted at three bytes a pixel, as grey lines are widened to RGB. The product with 3 could
    // wrap for absurd sizes, but the pixel limit is tested before it and refuses those.
    uint64_t bytes = (uint64_t)header.cupsWidth * header.cupsHeight * 3;
    if (header.cupsWidth == 0 || header.cupsHeight == 0 ||
        (uint64_t)header.cupsWidth * header.cupsHeight > limits_.pixels || bytes > limits_.memory) {
        overflow_ = true;
        return;
    }
    page_.width = header.cupsWidth;
    page_.height = header.cupsHeight;
    page_.channels = 3;
    // Starts out white, so rows that never arrive print as blank card.
    page_.pixels.assign(bytes, 255);
}

bool KavriPageFitter::add(const unsigned char *line)
{
    // A passing page takes nothing here: its lines are the caller's to send on. Lines beyond the
    // announced height are dropped without an error.
    if (pass_ || overflow_ || rows_ >= page_.height)
        return !overflow_;
    unsigned char *out = page_.at(0, rows_++);
    if (bpp_ == 3)
        memcpy(out, line, (size_t)page_.width * 3);
    else
        for (unsigned x = 0; x < page_.width; x++, out += 3)
            out[0] = out[1] = out[2] = line[x];
    return true;
}

bool KavriPageFitter::finish(KavriImage &page, std::string &why)
{
    if (overflow_) {
        why = "The page is larger than a page may be to be placed on the card.";
        return false;
    }
    // To be called for gathered pages only, as a passing page has left nothing in page_ to place.
    // The buffer is released afterwards whether or not the placing worked.
    bool ok = kavriPlace(page_, dpi_, turn_, scaling_, grey_, cardWidth_, cardHeight_, 300, limits_, page, why);
    page_ = KavriImage();
    return ok;
}
