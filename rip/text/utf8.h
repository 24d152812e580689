// The one UTF-8 encoder of the tree: the stream reader's comment texts, the
// filter's messages about track characters, anything that shows a character.
#pragma once

#include <string>

// 'kavriUtf8Append()' - Appends the UTF-8 form of a Unicode scalar value; false,
// appending nothing, for a surrogate or a value above U+10FFFF.
inline bool kavriUtf8Append(std::string &out, unsigned long ch)
{
    if (ch < 0x80) {
        out += (char)ch;
    } else if (ch < 0x800) {
        out += (char)(0xC0 | (ch >> 6));
        out += (char)(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        if (ch >= 0xD800 && ch <= 0xDFFF)
            return false;
        out += (char)(0xE0 | (ch >> 12));
        out += (char)(0x80 | ((ch >> 6) & 0x3F));
        out += (char)(0x80 | (ch & 0x3F));
    } else if (ch < 0x110000) {
        out += (char)(0xF0 | (ch >> 18));
        out += (char)(0x80 | ((ch >> 12) & 0x3F));
        out += (char)(0x80 | ((ch >> 6) & 0x3F));
        out += (char)(0x80 | (ch & 0x3F));
    } else {
        return false;
    }
    return true;
}
