// Fuzz harness of the stream reader and the card pictures: any bytes are read without a
// crash or a read outside the buffer, and a fault always lies within the input.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "tools/lib/card_preview.h"
#include "tools/lib/stream_reader.h"
#include "tools/lib/track_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KavriFault fault;
    bool sound = kavriReadStream(
        data, size,
        [](const KavriCommand &c) {
            if (c.kind == KavriCmd::MagTrack)
                kavriDecodeTrack(c);
            return true;
        },
        &fault);
    if (!sound && fault.offset > size)
        abort();
    std::vector<KavriCardPicture> cards;
    kavriRenderCards(data, size, cards);
    return 0;
}
