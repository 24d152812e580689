// Decoding of the URL-encoded magnetic-track texts.  Job options cannot hold
// blanks, so track texts reach the filter URL-encoded.

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/messages.h"
#include "frontend/urldecode.h"

namespace {

// Stops at the first character that is no digit, the terminating zero included, so a text ending
// in "%4" is not read past its end.
bool hexdigits(const unsigned char *p, int n)
{
    for (int i = 0; i < n; i++)
        if (!p[i] || !isxdigit(p[i]))
            return false;
    return true;
}

// Needs two characters already checked by hexdigits; "41" gives the byte 0x41, the letter A.
char hexbyte(const unsigned char *p)
{
    const char digits[3] = {(char)p[0], (char)p[1], '\0'};
    return (char)strtol(digits, nullptr, 16);
}

} // namespace

const wchar_t *convert_url_encoded_string(const char *text)
{
    static wchar_t out[URLDECODE_SIZE];
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t o = 0;

    memset(out, 0, sizeof(out));
    // Puts mbtowc back into its initial shift state, so an earlier conversion cannot affect this
    // text.
    mbtowc(nullptr, nullptr, 0);
    // The last element stays zero whatever the input.
    while (*p && o < URLDECODE_SIZE - 1) {
        // A percent sign without valid digits after it matches neither escape and is copied as an
        // ordinary character.
        if (p[0] == '%' && hexdigits(p + 1, 2)) {
            char byte = hexbyte(p + 1);
            // The byte is converted alone, so part of a multibyte character fails here. %00 gives
            // 0 and not 1, and ends the text too.
            if (mbtowc(&out[o], &byte, 1) != 1) {
                const char digits[3] = {(char)p[1], (char)p[2], '\0'};
                out[o] = 0;
                debug("mbtowc failed with hex character '%%%s'\n", msgtext(digits));
                break;
            }
            o += 1;
            p += 3;
        } else if (p[0] == '%' && (p[1] == 'u' || p[1] == 'U') && hexdigits(p + 2, 4)) {
            char b1 = hexbyte(p + 2), b2 = hexbyte(p + 4);
            // %u0041 becomes the single byte 41 and gives "A"; %u4142 keeps both bytes and, in an
            // ASCII-based locale, gives "AB".
            const char mb[3] = {b1 ? b1 : b2, b1 ? b2 : '\0', '\0'};
            wchar_t wide[2];
            size_t n = mbstowcs(wide, mb, 2);
            if (n == (size_t)-1 || n == 0) {
                debug("mbstowcs failed\n");
                break;
            }
            // Two bytes may make two characters; both are kept.
            for (size_t i = 0; i < n && o < URLDECODE_SIZE - 1; i++)
                out[o++] = wide[i];
            p += 6;
        } else {
            if (mbtowc(&out[o], reinterpret_cast<const char *>(p), 1) != 1) {
                const char byte[2] = {(char)p[0], '\0'};
                out[o] = 0;
                debug("mbtowc(2) failed with character '%s'\n", msgtext(byte));
                break;
            }
            o += 1;
            p += 1;
        }
    }
    return out;
}
