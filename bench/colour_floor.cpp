// kavri_colour_floor: the ICC colour stage against its floor, and its exactness.
//   kavri_colour_floor [--check] [--runs N] sRGB.icm printer.icm card.ras
// Times the stage's line conversion over the first page of the raster against one lookup
// per pixel in a table of all 16,777,216 colours made beforehand (the floor: no method with
// the same bytes out can do less), and prints "stage MS floor MS ratio R" in milliseconds per
// side.  --check first compares the stage with Little CMS's float transform, one call per
// pixel, for every colour, and fails on the first difference.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cups/raster.h>

#include "frontend/colour_stage.h"

namespace {

double cpu_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The line of the 256 blues of one red and green (rg: red high, green low) through the stage.
void convert_blues(KavriColourStage &stage, unsigned rg, unsigned char raster[3 * 256], unsigned char pixels[4 * 256])
{
    for (unsigned b = 0; b < 256; b++) {
        raster[3 * b] = (unsigned char)(rg >> 8);
        raster[3 * b + 1] = (unsigned char)rg;
        raster[3 * b + 2] = (unsigned char)b;
    }
    stage.convertLine(raster, pixels, 256);
}

// Every colour: one line of the 256 blues for each red and green.
bool check_every_colour(KavriColourStage &stage)
{
    unsigned char raster[3 * 256], pixels[4 * 256];
    for (unsigned rg = 0; rg < 65536; rg++) {
        convert_blues(stage, rg, raster, pixels);
        for (unsigned b = 0; b < 256; b++) {
            float px[4] = {(float)(raster[3 * b] / 255.0), (float)(raster[3 * b + 1] / 255.0),
                           (float)(raster[3 * b + 2] / 255.0), 0.0f};
            stage.Apply(px);
            for (int c = 0; c < 3; c++)
                if (pixels[4 * b + c] != kavriColourByte(px[c]) || pixels[4 * b + 3] != 0) {
                    fprintf(stderr, "colour %02x%02x%02x channel %d: stage %u, float transform %u\n", rg >> 8,
                            rg & 0xFF, b, c, pixels[4 * b + c], kavriColourByte(px[c]));
                    return false;
                }
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    int runs = 5, arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; arg++) {
        if (strcmp(argv[arg], "--check") == 0)
            check = true;
        else if (strcmp(argv[arg], "--runs") == 0 && arg + 1 < argc)
            runs = atoi(argv[++arg]);
        else
            break;
    }
    if (argc - arg != 3 || runs < 1) {
        fprintf(stderr, "usage: kavri_colour_floor [--check] [--runs N] sRGB.icm printer.icm card.ras\n");
        return 1;
    }
    KavriColourStage stage;
    double setupStart = cpu_ms();
    if (stage.AddXform(argv[arg], kIntentRelativeColorimetric) != kCmmOk ||
        stage.AddXform(argv[arg + 1], kIntentProfileDefault) != kCmmOk || stage.Begin() != kCmmOk) {
        fprintf(stderr, "kavri_colour_floor: the profiles make no transform\n");
        return 1;
    }
    double setup = cpu_ms() - setupStart;
    if (check) {
        if (!check_every_colour(stage))
            return 1;
        printf("every colour: the stage gives the float transform's bytes\n");
    }

    int fd = open(argv[arg + 2], O_RDONLY);
    cups_raster_t *ras = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_READ) : nullptr;
    cups_page_header2_t h;
    if (!ras || !cupsRasterReadHeader2(ras, &h) || h.cupsBitsPerPixel != 24 || h.cupsWidth == 0) {
        fprintf(stderr, "kavri_colour_floor: %s is no 8-bit RGB raster\n", argv[arg + 2]);
        return 1;
    }
    std::vector<unsigned char> side((size_t)h.cupsBytesPerLine * h.cupsHeight);
    unsigned lines = 0;
    while (lines < h.cupsHeight &&
           cupsRasterReadPixels(ras, side.data() + (size_t)lines * h.cupsBytesPerLine, h.cupsBytesPerLine))
        lines++;
    cupsRasterClose(ras);
    close(fd);

    // The floor's table, made with the stage itself (the check above holds it to the transform).
    std::vector<unsigned char> table((size_t)3 << 24);
    {
        unsigned char raster[3 * 256], pixels[4 * 256];
        for (unsigned rg = 0; rg < 65536; rg++) {
            convert_blues(stage, rg, raster, pixels);
            for (unsigned b = 0; b < 256; b++)
                memcpy(&table[3 * ((size_t)rg << 8 | b)], pixels + 4 * b, 3);
        }
    }

    std::vector<unsigned char> pixels(4 * (size_t)h.cupsWidth);
    std::vector<double> stageMs, floorMs;
    unsigned long sum = 0;
    for (int r = 0; r < runs; r++) {
        double t0 = cpu_ms();
        for (unsigned y = 0; y < lines; y++) {
            stage.convertLine(side.data() + (size_t)y * h.cupsBytesPerLine, pixels.data(), h.cupsWidth);
            sum += pixels[4 * (y % h.cupsWidth)];
        }
        double t1 = cpu_ms();
        for (unsigned y = 0; y < lines; y++) {
            const unsigned char *s = side.data() + (size_t)y * h.cupsBytesPerLine;
            unsigned char *d = pixels.data();
            for (unsigned x = 0; x < h.cupsWidth; x++, s += 3, d += 4) {
                memcpy(d, &table[3 * ((size_t)s[0] << 16 | s[1] << 8 | s[2])], 3);
                d[3] = 0;
            }
            sum += pixels[4 * (y % h.cupsWidth)];
        }
        double t2 = cpu_ms();
        stageMs.push_back(t1 - t0);
        floorMs.push_back(t2 - t1);
    }
    std::sort(stageMs.begin(), stageMs.end());
    std::sort(floorMs.begin(), floorMs.end());
    double s = stageMs[stageMs.size() / 2], f = floorMs[floorMs.size() / 2];
    printf("stage %.2f floor %.2f ratio %.2f setup %.2f exact %d (%lu)\n", s, f, s / f, setup, stage.exact() ? 1 : 0,
           sum % 10);
    return 0;
}
