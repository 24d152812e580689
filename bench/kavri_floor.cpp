// kavri_floor: what any filter pays to read a raster.  Reads every page header and
// line with the CUPS library, touches each byte once and discards it.
//   kavri_floor [file]     (standard input without a file)

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include <cups/raster.h>

#include "tools/standard_options.h"

int main(int argc, char **argv)
{
    const char usage[] = "usage: kavri_floor [file]\n       kavri_floor --help | --version\n";
    if (kavriStandardOption(argc, argv, "kavri_floor", usage))
        return 0;
    int fd = 0;
    if (argc > 2) {
        fputs(usage, stderr);
        return 1;
    }
    if (argc == 2 && (fd = open(argv[1], O_RDONLY)) < 0) {
        perror(argv[1]);
        return 1;
    }
    cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (!ras) {
        fprintf(stderr, "kavri_floor: not a raster stream\n");
        return 1;
    }
    cups_page_header2_t header;
    std::vector<unsigned char> line;
    unsigned long pages = 0, lines = 0, sum = 0;
    while (cupsRasterReadHeader2(ras, &header)) {
        pages++;
        line.resize(header.cupsBytesPerLine ? header.cupsBytesPerLine : 1);
        for (unsigned y = 0; y < header.cupsHeight; y++) {
            if (!cupsRasterReadPixels(ras, line.data(), header.cupsBytesPerLine))
                break;
            // Each byte read once, so the reading cannot be optimised away.
            for (unsigned char b : line)
                sum += b;
            lines++;
        }
    }
    cupsRasterClose(ras);
    if (fd != 0)
        close(fd);
    printf("%lu pages, %lu lines, byte sum %lu\n", pages, lines, sum);
    return pages ? 0 : 1;
}
