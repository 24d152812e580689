// Fuzz harness of the stream reader, its listing, its JSON document and the card pictures:
// any bytes are read without a crash or a read outside the buffer, a fault lies within the
// input, and kavri-inspect --json gives one JSON document that parses.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tools/lib/card_preview.h"
#include "tools/lib/inspect.h"
#include "tools/lib/json_check.h"
#include "tools/lib/stream_reader.h"

namespace {

// 'inspectJson()' - kavri-inspect --json over the bytes: its standard output.
std::string inspectJson(const uint8_t *data, size_t size)
{
    // fmemopen refuses an empty buffer.
    FILE *in = size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fopen("/dev/null", "rb");
    char *text = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&text, &length);
    FILE *err = fopen("/dev/null", "w");
    if (!in || !out || !err)
        abort();
    char program[] = "kavri-inspect", option[] = "--json";
    char *argv[] = {program, option, nullptr};
    kavriInspectMain(2, argv, in, out, err);
    fclose(in);
    fclose(err);
    fclose(out);
    std::string json(text, length);
    free(text);
    return json;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KavriFault fault;
    bool sound = kavriReadStream(
        data, size,
        [](const KavriCommand &c) {
            // The listing of every command, the track decoder among them.
            kavriDescribeCommand(c);
            return true;
        },
        &fault);
    if (!sound && fault.offset > size)
        abort();
#ifdef KAVRI_HAVE_JSONC
    const std::string json = inspectJson(data, size);
    std::string why;
    if (!kavriJsonParses(json, &why)) {
        fprintf(stderr, "kavri-inspect --json is not JSON (%s):\n%s\n", why.c_str(), json.c_str());
        abort();
    }
#endif
    std::vector<KavriCardPicture> cards;
    kavriRenderCards(data, size, cards);
    return 0;
}
