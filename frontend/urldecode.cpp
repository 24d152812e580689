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

unsigned char hexbyte(const unsigned char *p)
{
    const char digits[3] = {(char)p[0], (char)p[1], '\0'};
    return (unsigned char)strtol(digits, nullptr, 16);
}

enum class Stop { None, ZeroByte, WideEscape, PlainByte };

// 'decode()' - The walk over the text: appends to *out until the end or the first
// byte or escape that gives no character, which it names in *stop and *at.
Stop decode(const char *text, std::wstring *out, size_t *at)
{
    const unsigned char *start = reinterpret_cast<const unsigned char *>(text), *p = start;
    mbtowc(nullptr, nullptr, 0);
    while (*p) {
        *at = (size_t)(p - start);
        if (p[0] == '%' && hexdigits(p + 1, 2)) {
            // The byte itself: JIS and raw texts carry bytes no locale has a character for.
            const unsigned char byte = hexbyte(p + 1);
            if (byte == 0)
                return Stop::ZeroByte;
            *out += (wchar_t)byte;
            p += 3;
        } else if (p[0] == '%' && (p[1] == 'u' || p[1] == 'U') && hexdigits(p + 2, 4)) {
            const char b1 = (char)hexbyte(p + 2), b2 = (char)hexbyte(p + 4);
            const char mb[3] = {b1 ? b1 : b2, b1 ? b2 : '\0', '\0'};
            wchar_t wide[2];
            const size_t n = mbstowcs(wide, mb, 2);
            if (n == (size_t)-1 || n == 0)
                return Stop::WideEscape;
            // Two bytes may make two characters; both are kept.
            out->append(wide, n);
            p += 6;
        } else {
            wchar_t wc;
            if (mbtowc(&wc, reinterpret_cast<const char *>(p), 1) != 1)
                return Stop::PlainByte;
            *out += wc;
            p += 1;
        }
    }
    return Stop::None;
}

} // namespace

std::string kavriUrlDecode(const char *text, std::wstring *out)
{
    out->clear();
    size_t at = 0;
    const Stop stop = decode(text ? text : "", out, &at);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text) + at;
    char why[160];
    switch (stop) {
    case Stop::None:
        return "";
    case Stop::ZeroByte:
        snprintf(why, sizeof(why), "%%%c%c at position %zu is a zero byte, which no track text can hold", p[1], p[2],
                 at + 1);
        break;
    case Stop::WideEscape:
        snprintf(why, sizeof(why), "%%%c%c%c%c%c at position %zu stands for no character", p[1], p[2], p[3], p[4],
                 p[5], at + 1);
        break;
    case Stop::PlainByte:
        snprintf(why, sizeof(why), "the byte 0x%02X at position %zu is no character (write such a byte as %%%02X)", p[0],
                 at + 1, p[0]);
        break;
    }
    return why;
}

const wchar_t *convert_url_encoded_string(const char *text)
{
    static wchar_t out[URLDECODE_SIZE];
    std::wstring decoded;
    size_t at = 0;
    const Stop stop = decode(text, &decoded, &at);
    const char *p = text + at;

    if (stop == Stop::ZeroByte) {
        const char digits[3] = {p[1], p[2], '\0'};
        debug("mbtowc failed with hex character '%%%s'\n", msgtext(digits));
    } else if (stop == Stop::WideEscape) {
        debug("mbstowcs failed\n");
    } else if (stop == Stop::PlainByte) {
        const char byte[2] = {p[0], '\0'};
        debug("mbtowc(2) failed with character '%s'\n", msgtext(byte));
    }
    // The last element stays zero whatever the input.
    memset(out, 0, sizeof(out));
    wmemcpy(out, decoded.data(), decoded.size() < URLDECODE_SIZE - 1 ? decoded.size() : URLDECODE_SIZE - 1);
    return out;
}
