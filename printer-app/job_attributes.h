// The IPP job attributes a card printer is asked for, and what each becomes:
// the card (by media name or by size), one or two sides (the short-edge back
// turned half a turn), scaling, colour mode, quality and rendering intent.
// What the printer cannot do as asked is mapped to the nearest card behaviour
// and said in a note that the job shows.
#pragma once

#include <string>
#include <vector>

#include <cups/cups.h>
#include <pappl/pappl.h>

#include "printer-app/image_route.h"

// What a job asks for, as IPP says it.
struct KavriJobAttributes {
    std::string mediaName;            // PWG name of media or media-col, "" when none
    int mediaWidth = 0, mediaLength = 0; // media size, hundredths of millimetres, 0 when none
    int pageWidth = 0, pageLength = 0;   // the document's own page (a raster header), 0 when unknown
    std::string sides = "one-sided";
    KavriScaling scaling = KavriScaling::Fill;
    std::string colorMode = "color";  // as PAPPL resolved "auto": "color" or "monochrome"
    int quality = 4;                  // IPP print-quality: 3 draft, 4 normal, 5 high
    std::string intent;               // print-rendering-intent, "" when not given
    bool overrides = false;           // the job has page overrides (advertised for IPP Everywhere)
    int orientation = 3;              // IPP orientation-requested
    bool scalingGiven = false;        // print-scaling is the job's own, not the printer's default
    // The document's own program places its pages (PDF, PostScript): fitted to the card,
    // in colour, every page the way up it comes.
    bool placedByProgram = false;
};

// What the job becomes on the card printer.
struct KavriJobPlan {
    int card = 0;              // index of kKavriCardMedia
    bool twoSided = false;
    bool turnBacks = false;    // two-sided-short-edge: every back page half a turn
    KavriScaling scaling = KavriScaling::Fill;
    bool grey = false;         // monochrome: each pixel its luminance
    int orientation = 3;
    std::vector<std::string> notes; // one sentence for each attribute mapped to the nearest behaviour
};

// 'kavriCardForSize()' - The card of a size (either way round) in hundredths of
// millimetres, within half a millimetre; -1 when it is no card.
int kavriCardForSize(int width, int length);
// 'kavriCardForName()' - The card of a PWG media name or a PageSize text (CR80, CR79); -1 when none.
int kavriCardForName(const std::string &name);

// 'kavriPlanJob()' - The card behaviour of the attributes; loadedCard is the card
// the printer holds, for media that are no card.
KavriJobPlan kavriPlanJob(const KavriJobAttributes &attrs, int loadedCard);

// 'kavriAddPlanOptions()' - The plan's filter options (PageSize, PrintBothSides) added to a list.
int kavriAddPlanOptions(const KavriJobPlan &plan, int num_options, cups_option_t **options);

// 'kavriJobAttributesOf()' - The attributes of a PAPPL job and its print options.
KavriJobAttributes kavriJobAttributesOf(pappl_job_t *job, const pappl_pr_options_t *options);

// 'kavriReportPlan()' - The plan's notes on the job (message, log and warnings-detected).
void kavriReportPlan(pappl_job_t *job, const KavriJobPlan &plan);

// 'kavriJobAnnouncedMoreDocuments()' - True when a Send-Document of the job said that
// more documents follow (last-document false).  The printer takes jobs of one document
// (multiple-document-jobs-supported is false) and PAPPL 1.3.1 prints the first document
// at once and refuses the second, so such a job is refused before anything prints.
bool kavriJobAnnouncedMoreDocuments(pappl_job_t *job);

// A raster page of any size onto the card: the lines of a page that is not the
// card's size, or is to be turned or made grey, are gathered and placed when the
// page ends; a card-sized page passes line by line.
class KavriPageFitter {
public:
    // 'begin()' - A new page of the header's size; back says it is the back of a card.
    void begin(const cups_page_header2_t &header, const KavriJobPlan &plan, bool back, unsigned cardWidth,
               unsigned cardHeight);
    bool passes() const { return pass_; }  // lines go on unchanged
    // 'add()' - One line of the page (RGB, or grey with 8 bits a pixel); false once the page outgrows its limits.
    bool add(const unsigned char *line);
    // 'finish()' - The placed page; false with why when the limits were reached.
    bool finish(KavriImage &page, std::string &why);

private:
    bool pass_ = true;
    bool overflow_ = false;
    KavriImage page_;
    unsigned rows_ = 0, bpp_ = 3;
    double dpi_ = 300;
    KavriTurn turn_ = KavriTurn::None;
    KavriScaling scaling_ = KavriScaling::Fill;
    bool grey_ = false;
    unsigned cardWidth_ = 0, cardHeight_ = 0;
    KavriImageLimits limits_;
};
