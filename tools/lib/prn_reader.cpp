// A reader of the KT4 command stream, for the demo and the tests.

#include <stdio.h>

#include "tools/lib/prn_reader.h"

bool kavriReadPackets(const std::vector<unsigned char> &s, std::vector<KavriPacket> &packets)
{
    packets.clear();
    size_t at = 0;
    while (at < s.size()) {
        if (s.size() - at < 8 || s[at] != 0x1B || s[at + 1] != '_' || s[at + 2] != '0' || s[at + 3] != '0')
            return false;
        size_t len = ((size_t)s[at + 4] << 24) | ((size_t)s[at + 5] << 16) | ((size_t)s[at + 6] << 8) | s[at + 7];
        if (s.size() - at - 8 < len)
            return false;
        packets.push_back({at, std::vector<unsigned char>(s.begin() + (long)at + 8, s.begin() + (long)(at + 8 + len))});
        at += 8 + len;
    }
    return true;
}

std::string kavriDescribePacket(const KavriPacket &p)
{
    const std::vector<unsigned char> &b = p.body;
    char line[256];
    bool allZero = true;
    for (unsigned char c : b)
        allZero = allZero && c == 0;
    if (allZero) {
        snprintf(line, sizeof(line), "%6zu  NUL block of %zu bytes", p.offset, b.size());
        return line;
    }
    std::string out;
    // Commands are ESC 00 02 and a letter; panel data follows a panel-start text up to ';'.
    size_t i = 0, data = 0;
    while (i < b.size()) {
        if (i + 3 < b.size() && b[i] == 0x1B && b[i + 1] == 0 && b[i + 2] == 2) {
            std::string cmd(1, (char)b[i + 3]);
            size_t j = i + 4;
            while (j < b.size() && !(j + 2 < b.size() && b[j] == 0x1B && b[j + 1] == 0 && b[j + 2] == 2)) {
                unsigned char c = b[j];
                if (c == ';') {
                    cmd += ';';
                    j++;
                    break;
                }
                // Start of graphics carries its ribbon type and heat as bytes.
                if (c < 0x20 || c > 0x7E || cmd[0] == 'J') {
                    char hex[8];
                    snprintf(hex, sizeof(hex), " %02X", c);
                    cmd += hex;
                } else
                    cmd += (char)c;
                j++;
                if (cmd.size() > 24)
                    break;
            }
            if (!out.empty())
                out += "  ";
            out += cmd;
            i = j;
            if (cmd[0] == 'C' || cmd[0] == 'M') { // panel or magnetic data up to the closing command
                size_t k = i;
                while (k + 3 < b.size() && !(b[k] == 0x1B && b[k + 1] == 0 && b[k + 2] == 2))
                    k++;
                if (k + 3 >= b.size())
                    k = b.size();
                data += k - i;
                if (k > i) {
                    char d[48];
                    snprintf(d, sizeof(d), "  [%zu data bytes]", k - i);
                    out += d;
                }
                i = k;
            }
        } else {
            i++;
            data++;
        }
    }
    snprintf(line, sizeof(line), "%6zu  packet of %zu bytes: ", p.offset, b.size());
    return line + out;
}
