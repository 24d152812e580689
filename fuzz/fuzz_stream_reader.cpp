// Fuzz harness of the stream reader, its listing and the card pictures: any bytes are
// read without a crash or a read outside the buffer, and a fault lies within the input.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "tools/lib/card_preview.h"
#include "tools/lib/inspect.h"
#include "tools/lib/stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KavriFault fault;
    bool sound = kavriReadStream(
        data, size,
        [](const KavriCommand &c) {
            // The listing and the JSON of every command, the track decoder among them.
            kavriDescribeCommand(c);
            kavriCommandJson(c);
            return true;
        },
        &fault);
    if (!sound && fault.offset > size)
        abort();
    std::vector<KavriCardPicture> cards;
    kavriRenderCards(data, size, cards);
    return 0;
}
