// kavri_mkraster: writes a CUPS raster test card.
//   kavri_mkraster [-w width] [-h height] [-p pages] [-c copies] [-k | -P] [-b x0:x1[:y0:y1]]
//                  [-B x0:x1:y0:y1:rrggbb] out.ras
// -k makes the card black, -P a photo-like picture; -b adds a black bar over columns
// x0..x1-1 (and only lines y0..y1-1 when given); -B a coloured rectangle over columns
// x0..x1-1 and lines y0..y1-1 (colour in hexadecimal).

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "tools/lib/raster_writer.h"
#include "tools/standard_options.h"

namespace {

const char kUsage[] = "usage: kavri_mkraster [-w width] [-h height] [-p pages] [-c copies] [-k | -P] "
                      "[-b x0:x1[:y0:y1]] [-B x0:x1:y0:y1:rrggbb] out.ras\n"
                      "       kavri_mkraster --help | --version\n";

} // namespace

int main(int argc, char **argv)
{
    if (kavriStandardOption(argc, argv, "kavri_mkraster", kUsage))
        return 0;
    KavriRasterPage page;
    unsigned pages = 1;
    int opt;
    while ((opt = getopt(argc, argv, "w:h:p:c:kPb:B:")) != -1) {
        switch (opt) {
        case 'w': page.width = (unsigned)atoi(optarg); break;
        case 'h': page.height = (unsigned)atoi(optarg); break;
        case 'p': pages = (unsigned)atoi(optarg); break;
        case 'c': page.copies = (unsigned)atoi(optarg); break;
        case 'k': page.r = page.g = page.b = 0; break;
        case 'P': page.photo = true; break;
        case 'b': {
            unsigned x0 = 0, x1 = 0, y0 = 0, y1 = ~0u;
            int n = sscanf(optarg, "%u:%u:%u:%u", &x0, &x1, &y0, &y1);
            if (n != 2 && n != 4) {
                fprintf(stderr, "kavri_mkraster: bad bar '%s'\n", optarg);
                return 1;
            }
            page.bars.push_back({x0, x1, 0, 0, 0, y0, y1});
            break;
        }
        case 'B': {
            unsigned x0 = 0, x1 = 0, y0 = 0, y1 = 0, rgb = 0;
            if (sscanf(optarg, "%u:%u:%u:%u:%x", &x0, &x1, &y0, &y1, &rgb) != 5) {
                fprintf(stderr, "kavri_mkraster: bad rectangle '%s'\n", optarg);
                return 1;
            }
            page.bars.push_back({x0, x1, (unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb, y0, y1});
            break;
        }
        default:
            fputs(kUsage, stderr);
            return 1;
        }
    }
    if (optind != argc - 1) {
        fputs(kUsage, stderr);
        return 1;
    }
    std::vector<KavriRasterPage> all(pages, page);
    if (!kavriWriteRasterFile(argv[optind], all)) {
        fprintf(stderr, "kavri_mkraster: cannot write '%s'\n", argv[optind]);
        return 1;
    }
    printf("wrote %u page(s) of %ux%u pixels to %s\n", pages, page.width, page.height, argv[optind]);
    return 0;
}
