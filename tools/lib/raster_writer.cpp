// CUPS raster test cards written with the CUPS library's raster writer.

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cups/raster.h>

#include "tools/lib/raster_writer.h"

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
        h.cupsBytesPerLine = p.bytesPerLine ? p.bytesPerLine : (p.width * h.cupsBitsPerPixel + 7) / 8;
        if (!cupsRasterWriteHeader2(ras, &h)) {
            ok = false;
            break;
        }
        std::vector<unsigned char> line(h.cupsBytesPerLine, 0);
        unsigned lines = p.linesWritten < p.height ? p.linesWritten : p.height;
        for (unsigned y = 0; y < lines && ok; y++) {
            for (unsigned x = 0; x < p.width && 3 * x + 2 < line.size(); x++) {
                unsigned char r = p.r, g = p.g, b = p.b;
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
    return close(fd) == 0 && ok;
}
