// Builders of expected printer-stream bytes.

#include "tests/support/card_stream.h"

Bytes cmd(const std::string &text)
{
    Bytes b = {0x1B, 0x00, 0x02};
    for (char c : text)
        b.push_back((unsigned char)c);
    return b;
}

Bytes spooledRecords(const std::vector<Bytes> &lines)
{
    Bytes out;
    for (size_t y = 0; y < lines.size();) {
        size_t n = 1;
        // The record stores n - 1 in one byte, hence the limit of 256. A run of 300 equal lines
        // becomes records of 256 and 44 lines, with count bytes 255 and 43.
        while (y + n < lines.size() && n < 256 && lines[y + n] == lines[y])
            n++;
        const Bytes &d = lines[y];
        out.push_back(0x8F);
        out.push_back((unsigned char)(n - 1));
        // Lines must have their full 384 bytes, since the indexes are not checked; a record is 2 +
        // 15 + 384 + 75 = 476 bytes.
        for (int k = 0; k < 15; k++)
            out.push_back((unsigned char)(d[(size_t)(368 + k)] << 4));
        out.insert(out.end(), d.begin(), d.end());
        for (int k = 0; k < 75; k++)
            out.push_back((unsigned char)(d[(size_t)k] >> 4));
        y += n;
    }
    return out;
}

Bytes panelBlock(const std::string &start, const Bytes &data)
{
    Bytes b = cmd(start);
    b.insert(b.end(), data.begin(), data.end());
    Bytes end = cmd("c");
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

Bytes levelLine(unsigned first, unsigned count, unsigned char level)
{
    Bytes d(384, 0);
    // Position 400 lands in the high nibble of byte 16. The OR keeps the other nibble, and
    // positions from 768 on are dropped.
    for (unsigned p = first; p < first + count && p < 768; p++)
        d[p % 384] |= (unsigned char)(p < 384 ? level : level << 4);
    return d;
}
