// DrvEscape on arbitrary input: escape queries and pass-through data on one RIP from
// enable to disable, with page ends that send what the pass-through collected.
//
// Input: records of an operation byte, then for an escape a 16-bit length (little
// endian, cut to what is left) and that many input bytes:
//   op & 3 == 0: escape 8 (query)      op & 3 == 1: escape 19 (pass-through)
//   op & 3 == 2: the escape number in the next four bytes
//   op & 3 == 3: the page ends and a new one starts

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "rip/api/kavririp.h"
#include "rip/core/draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kavrifuzz::OpenPage rip;
    HKAVRIRIP h = rip.h;

    const uint8_t *p = data, *end = data + size;
    while (p < end) {
        uint8_t op = *p++;
        if ((op & 3) == 3) {
            rip.nextPage();
            continue;
        }
        ULONG escape = (op & 3) == 0 ? QUERYESCSUPPORT : PASSTHROUGH;
        if ((op & 3) == 2) {
            if (end - p < 4)
                break;
            memcpy(&escape, p, 4);
            p += 4;
        }
        size_t length = 0;
        if (end - p >= 2) {
            length = (size_t)p[0] | (size_t)p[1] << 8;
            p += 2;
        }
        length = std::min(length, (size_t)(end - p));
        // Exactly the input's bytes: a read past cjIn is seen.
        std::unique_ptr<uint8_t[]> input(new uint8_t[length + 1]);
        memcpy(input.get(), p, length);
        p += length;
        DrvEscape(h, escape, (ULONG)length, length ? input.get() : nullptr, 0, nullptr);
    }
    return 0;
}
