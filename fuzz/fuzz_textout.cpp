// DrvTextOut's escape parser on arbitrary text: a run of text objects and track texts,
// with page ends between them, on one RIP from enable to disable.  The escape state runs
// on across calls and pages, and each page end encodes what the tracks collected.
//
// Input: records of an operation byte, a length byte and the characters:
//   op & 3 == 0 or 3: a text object; op bit 2 glyph indices, bit 3 four bytes a character,
//                     bits 4-5 pick the background line
//   op & 3 == 1:      KavriRipMagEncode with track (op >> 2) % 6 - 1 and that text
//   op & 3 == 2:      the page ends and a new one starts (no length, no characters)

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "rip/api/kavririp.h"
#include "rip/text/tilde_text.h"

namespace {

std::vector<WCHAR> take_text(const uint8_t *&p, const uint8_t *end, bool wide)
{
    size_t length = p < end ? *p++ : 0;
    size_t each = wide ? 4 : 1;
    length = std::min(length, (size_t)(end - p) / each);
    std::vector<WCHAR> text(length);
    for (size_t i = 0; i < length; i++, p += each) {
        uint32_t c = *p;
        if (wide)
            memcpy(&c, p, 4);
        text[i] = (WCHAR)c;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kavrifuzz::OpenPage rip;
    HKAVRIRIP h = rip.h;

    const uint8_t *p = data, *end = data + size;
    while (p < end) {
        uint8_t op = *p++;
        if ((op & 3) == 2) {
            rip.nextPage();
        } else if ((op & 3) == 1) {
            std::vector<WCHAR> text = take_text(p, end, false);
            text.push_back(0);
            KavriRipMagEncode(h, text.data(), (op >> 2) % 6 - 1);
        } else {
            std::vector<WCHAR> text = take_text(p, end, op & 8);
            // Exactly the characters, no terminator: the parser must keep to cGlyphs.
            std::unique_ptr<WCHAR[]> chars(new WCHAR[text.size() + 1]);
            std::copy(text.begin(), text.end(), chars.get());
            STROBJ so = {};
            so.cGlyphs = (ULONG)text.size();
            so.flAccel = (op & 4) ? SO_GLYPHINDEX_TEXT : 0;
            so.rclBkGround.top = (op >> 4) & 1;
            so.rclBkGround.bottom = (op >> 5) & 1;
            so.pwszOrg = text.empty() ? nullptr : chars.get();
            DrvTextOut(h, &so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        }
    }
    return 0;
}
