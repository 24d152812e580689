// Packets of a printer stream, as the stream reader walks them.

#include <stdio.h>

#include "tools/lib/prn_reader.h"
#include "tools/lib/stream_reader.h"

// Splits a printer stream into packets and turns a packet into one printable line.
// kavriReadPackets copies each body from 8 bytes past the packet's start: at 100 with length 20 it
// takes bytes 108 to 127. It stops at zero bytes outside a packet and notes that in framed, so the
// stream counts as not whole while the packets found earlier remain.
bool kavriReadPackets(const std::vector<unsigned char> &s, std::vector<KavriPacket> &packets)
{
    packets.clear();
    bool framed = true;
    bool whole = kavriWalkPackets(
        s.data(), s.size(),
        [&](size_t at, size_t length, bool zeroRun) {
            if (zeroRun) {
                framed = false; // zero bytes outside a packet
                return false;
            }
            packets.push_back({at, std::vector<unsigned char>(s.begin() + (long)at + 8,
                                                                s.begin() + (long)(at + 8 + length))});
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
        // A backslash is written as \x5C, so it cannot be mistaken for the start of an escape.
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
