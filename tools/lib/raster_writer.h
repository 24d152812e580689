// Writes CUPS raster test cards from a small description, through the CUPS
// library's own raster writer.
#pragma once

#include <string>
#include <vector>

struct KavriRasterBar {
    unsigned x0, x1;       // columns [x0, x1)
    unsigned char r, g, b; // colour of the bar
    unsigned y0 = 0, y1 = ~0u; // on raster lines [y0, y1)
};

struct KavriRasterPage {
    unsigned width = 638;
    unsigned height = 1013;
    unsigned bitsPerColor = 8;
    unsigned colorSpace = 1;    // RGB
    unsigned bytesPerLine = 0;  // 0: 3 x width
    unsigned copies = 1;
    unsigned linesWritten = ~0u; // fewer than height: the stream ends inside the page
    unsigned char r = 255, g = 255, b = 255; // background
    bool photo = false; // background of smooth colour fields with grain, every pixel its own
    std::vector<KavriRasterBar> bars;
};

// Writes the pages to fd; returns false when the library refused.
bool kavriWriteRaster(int fd, const std::vector<KavriRasterPage> &pages);
// Same, into a file; returns false on failure.
bool kavriWriteRasterFile(const std::string &path, const std::vector<KavriRasterPage> &pages);
