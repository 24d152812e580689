// Fuzz harness of the Printer Application's image route: any bytes are decoded as PNG
// or JPEG without a crash, a hang or a picture beyond its limits, and what decodes is
// placed on a card.  Seeds: pictures of a red and a blue half, written by Ghostscript.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "printer-app/image_route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KavriImageLimits limits;
    limits.pixels = 4000000;
    limits.memory = 32u << 20;
    limits.seconds = 10;
    KavriImage picture, page;
    std::string why;
    double dpi = 0;
    if (!kavriDecodeImageData(data, size, limits, picture, &dpi, why)) {
        if (why.empty() || !picture.empty())
            abort();
        return 0;
    }
    if (picture.empty() || (uint64_t)picture.width * picture.height > limits.pixels ||
        picture.pixels.size() != (size_t)picture.width * picture.height * 3)
        abort();
    KavriTurn turn = kavriTurnFor(7, picture.width, picture.height);
    if (kavriPlace(picture, dpi, turn, size % 2 ? KavriScaling::Fill : KavriScaling::Auto, size % 3 == 0, 64, 100, 300,
                   limits, page, why) &&
        (page.width != 64 || page.height != 100))
        abort();
    return 0;
}
