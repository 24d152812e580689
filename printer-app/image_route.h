// The Printer Application's own route for PNG and JPEG documents: the picture
// is decoded within limits of pixels, memory and time, turned and scaled onto
// the card, and written as the CUPS raster page the filter reads.  It runs as a
// stage of the job's child processes before rastertokavri ("kavri-printer-app
// card-raster"), so that a hostile picture can take only its job with it.  The
// same placing puts a raster page of another size onto the card.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <cups/raster.h>

#include "tools/lib/card_preview.h"

// What one picture may cost.  A card is 638 x 1015 dots; a camera picture of
// 40 million pixels is far beyond what it shows, and decodes in about a second.
struct KavriImageLimits {
    uint64_t pixels = 40000000;     // width x height of the picture
    size_t memory = 256u << 20;     // bytes the decoder and the placing hold at most
    double seconds = 30;            // wall time of decoding and placing
};

// How a picture or page meets the card (IPP print-scaling).
enum class KavriScaling {
    Auto,    // larger than the card: fit; else its own size, centred
    AutoFit, // the same on a card, whose margins are all but nil
    Fill,    // the card filled, the longer side cut evenly
    Fit,     // whole on the card, centred, white beside it
    None,    // its own size, centred, cut where it is larger
};

// Quarter turns, counter-clockwise, before scaling.
enum class KavriTurn { None = 0, Left = 1, Half = 2, Right = 3 };

// 'kavriDecodeImage()' - A PNG or JPEG file (told by its first bytes) as 8-bit
// RGB, transparency over white; *dpi its resolution when the file gives one, else 0.
// False with a sentence in why when the file is neither, is damaged or truncated,
// or goes beyond a limit (checked from its header before the pixels are read).
bool kavriDecodeImage(const char *path, const KavriImageLimits &limits, KavriImage &image, double *dpi,
                      std::string &why);
// 'kavriDecodeImageData()' - The same from bytes in memory.
bool kavriDecodeImageData(const unsigned char *data, size_t size, const KavriImageLimits &limits, KavriImage &image,
                          double *dpi, std::string &why);

// 'kavriTurnFor()' - The turn that IPP orientation-requested asks of a picture
// of w x h on a portrait card: landscape (4) a quarter left, reverse-landscape
// (5) right, reverse-portrait (6) half; none (7) or any other value turns a
// landscape picture left, so that it fills the card; portrait (3) none.
KavriTurn kavriTurnFor(int orientation, unsigned w, unsigned h);

// 'kavriPlace()' - The picture turned, then scaled as asked and centred on a white
// page of width x height at cardDpi; pictureDpi (0: unknown, taken as cardDpi) sizes
// it for None and Auto.  grey gives every pixel its luminance.  False with why
// when the limits of memory or time are reached.
bool kavriPlace(const KavriImage &picture, double pictureDpi, KavriTurn turn, KavriScaling scaling, bool grey,
                unsigned width, unsigned height, double cardDpi, const KavriImageLimits &limits, KavriImage &page,
                std::string &why);

// 'kavriCardHeader()' - The raster header of a card page of width x height
// dots at dpi: RGB, 8 bits, the page size in points.
cups_page_header2_t kavriCardHeader(unsigned width, unsigned height, unsigned dpi);

// 'kavriWritePage()' - One RGB page to an open raster stream (write mode) under
// the header of its size; false when the library refuses.
bool kavriWritePage(cups_raster_t *ras, const KavriImage &page, unsigned dpi);

// What the image stage is asked: the card, the placing and the copies.
struct KavriImageJob {
    unsigned width = 638, height = 1015; // the card in dots at 300 dpi
    KavriScaling scaling = KavriScaling::Fill;
    int orientation = 7;                 // IPP orientation-requested
    bool grey = false;
    unsigned copies = 1;
    bool twoSided = false;               // copies get a white back each
};

// The subcommand of kavri-printer-app that runs the image stage.
extern const char kKavriImageStage[];

// 'kavriImageStageArgs()' - The stage's arguments after the subcommand: the file, then
// name=value words of the job.
std::vector<std::string> kavriImageStageArgs(const std::string &file, const KavriImageJob &job);

// 'kavriImageStageMain()' - The image stage: argv[0] the subcommand, then kavriImageStageArgs.
// Writes the card pages as CUPS raster on standard output; on failure one "ERROR: " line
// with the reason on standard error and status 1.
int kavriImageStageMain(int argc, char **argv);
