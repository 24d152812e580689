// CUPS raster test cards written with the CUPS library's raster writer.

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <cups/raster.h>

#include "tools/lib/raster_writer.h"

// Draws simple test pages line by line and sends them to a descriptor as CUPS raster. A page
// becomes a header and then its pixel lines, built in one buffer with the background first and the
// bars over it. The descriptor stays the caller's to close; the file variant opens a path, runs
// the same writer and closes it.
bool kavriWriteRaster(int fd, const std::vector<KavriRasterPage> &pages)
{
    cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    if (!ras)
        return false;
    bool ok = true;
    for (const KavriRasterPage &p : pages) {
        cups_page_header2_t h;
        memset(&h, 0, sizeof(h));
        strcpy(h.MediaClass, "Card");
        h.HWResolution[0] = h.HWResolution[1] = 300;
        h.PageSize[0] = 153; // CR80 in points
        h.PageSize[1] = 243;
        h.NumCopies = p.copies;
        h.cupsWidth = p.width;
        h.cupsHeight = p.height;
        h.cupsBitsPerColor = p.bitsPerColor;
        h.cupsBitsPerPixel = p.bitsPerColor * 3;
        h.cupsColorSpace = (cups_cspace_t)p.colorSpace;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsNumColors = 3;
        // The line's bits are rounded up to whole bytes: 638 pixels of 24 bits give 1914 bytes.
        h.cupsBytesPerLine = p.bytesPerLine ? p.bytesPerLine : (p.width * h.cupsBitsPerPixel + 7) / 8;
        if (!cupsRasterWriteHeader2(ras, &h)) {
            ok = false;
            break;
        }
        std::vector<unsigned char> line(h.cupsBytesPerLine, 0);
        // Photo-like: per channel a wave across times a wave down, plus a little grain.
        static const double freq[3] = {0.011, 0.017, 0.007}, phase[3] = {0.0, 1.3, 2.1};
        // The sine depends on column and channel alone, so it is worked out once per page and
        // multiplied by each line's cosine below.
        std::vector<double> across(p.photo ? 3 * (size_t)p.width : 0);
        for (size_t i = 0; i < across.size(); i++)
            across[i] = 100 * sin(freq[i % 3] * (double)(i / 3) + phase[i % 3]);
        unsigned lines = p.linesWritten < p.height ? p.linesWritten : p.height;
        for (unsigned y = 0; y < lines && ok; y++) {
            double down[3];
            for (int c = 0; c < 3; c++)
                down[c] = cos(0.7 * freq[c] * y - phase[c]);
            // The second test keeps writes inside a line shorter than 3 x width; in a longer one
            // the extra bytes stay zero.
            for (unsigned x = 0; x < p.width && 3 * x + 2 < line.size(); x++) {
                unsigned char r = p.r, g = p.g, b = p.b;
                if (p.photo) {
                    // Hashing the position gives the same card on every run; the top four bits,
                    // 0..15, become a grain of -8..7.
                    uint32_t seed = ((x * 73856093u) ^ (y * 19349663u)) * 1664525u + 1013904223u;
                    int grain = (int)(seed >> 28) - 8;
                    unsigned char rgb[3];
                    for (int c = 0; c < 3; c++) {
                        int v = 128 + (int)(across[3 * x + c] * down[c]) + grain;
                        rgb[c] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
                    }
                    r = rgb[0], g = rgb[1], b = rgb[2];
                }
                // Where bars overlap, the later one in the list wins.
                for (const KavriRasterBar &bar : p.bars)
                    if (x >= bar.x0 && x < bar.x1 && y >= bar.y0 && y < bar.y1)
                        r = bar.r, g = bar.g, b = bar.b;
                line[3 * x] = r;
                line[3 * x + 1] = g;
                line[3 * x + 2] = b;
            }
            ok = cupsRasterWritePixels(ras, line.data(), (unsigned)line.size()) == line.size();
        }
        if (lines < p.height)
            break; // a truncated stream ends here
    }
    cupsRasterClose(ras);
    return ok;
}

bool kavriWriteRasterFile(const std::string &path, const std::vector<KavriRasterPage> &pages)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = kavriWriteRaster(fd, pages);
    // close() stands first in the test so that the descriptor is closed even after a failed write.
    return close(fd) == 0 && ok;
}
