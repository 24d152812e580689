// kavri_floor: what any filter pays to read a raster.  Reads every page header and
// line with the CUPS library through a 64 KiB read-ahead (as the filter reads), touches
// each byte once and discards it.
//   kavri_floor [file]     (standard input without a file)

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <errno.h>
#include <algorithm>
#include <vector>

#include <cups/raster.h>

#include "tools/standard_options.h"

namespace {

struct ReadAhead {
    int fd = 0;
    unsigned char data[64 * 1024];
    size_t at = 0, end = 0;
};

ssize_t read_ahead(void *ctx, unsigned char *buffer, size_t length)
{
    auto *r = static_cast<ReadAhead *>(ctx);
    if (r->at == r->end) {
        ssize_t n;
        while ((n = read(r->fd, r->data, sizeof(r->data))) < 0 && errno == EINTR) {
        }
        if (n <= 0)
            return n;
        r->at = 0;
        r->end = (size_t)n;
    }
    size_t n = std::min(length, r->end - r->at);
    memcpy(buffer, r->data + r->at, n);
    r->at += n;
    return (ssize_t)n;
}

} // namespace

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
    static ReadAhead input;
    input.fd = fd;
    cups_raster_t *ras = cupsRasterOpenIO(read_ahead, &input, CUPS_RASTER_READ);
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
