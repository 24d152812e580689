// Packets of a printer stream, as the stream reader walks them.

#include <stdio.h>

#include "tools/lib/prn_reader.h"
#include "tools/lib/stream_reader.h"

bool kavriReadPackets(const std::vector<unsigned char> &s, std::vector<KavriPacket> &packets)
{
    packets.clear();
    bool framed = true;
    size_t last = (size_t)-1;
    bool whole = kavriReadStream(
        s.data(), s.size(),
        [&](const KavriCommand &c) {
            if (c.kind == KavriCmd::ZeroRun) {
                framed = false; // zero bytes outside a packet
                return false;
            }
            if (c.packetOffset != last) {
                last = c.packetOffset;
                size_t len = ((size_t)s[last + 4] << 24) | ((size_t)s[last + 5] << 16) | ((size_t)s[last + 6] << 8) |
                             s[last + 7];
                packets.push_back({last, std::vector<unsigned char>(s.begin() + (long)last + 8,
                                                                    s.begin() + (long)(last + 8 + len))});
            }
            return true;
        },
        nullptr);
    return whole && framed;
}

std::string kavriDescribePacket(const KavriPacket &p)
{
    const std::vector<unsigned char> &b = p.body;
    char line[96];
    bool allZero = true;
    for (unsigned char c : b)
        allZero = allZero && c == 0;
    if (allZero) {
        snprintf(line, sizeof(line), "%6zu  NUL block of %zu bytes", p.offset, b.size());
        return line;
    }
    snprintf(line, sizeof(line), "%6zu  packet of %zu bytes: ", p.offset, b.size());
    std::string out = line;
    for (size_t i = 0; i < b.size() && i < 32; i++) {
        if (b[i] >= 0x20 && b[i] < 0x7F && b[i] != '\\')
            out += (char)b[i];
        else {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02X", b[i]);
            out += hex;
        }
    }
    if (b.size() > 32)
        out += "...";
    return out;
}
