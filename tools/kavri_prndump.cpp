// kavri_prndump: prints one line per packet of a KT4 printer stream.

#include <stdio.h>

#include <vector>

#include "tools/lib/prn_reader.h"

// Reads the whole named file into memory, has the packet reader split it, and prints one line per
// packet and then the totals. Packets found before the reader stopped are still listed when the
// stream is not whole, and the exit status is then 1.
int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: kavri_prndump file.prn\n");
        return 1;
    }
    FILE *fp = fopen(argv[1], "rb");
    if (!fp) {
        perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> stream;
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        stream.insert(stream.end(), buf, buf + n);
    fclose(fp);

    std::vector<KavriPacket> packets;
    bool whole = kavriReadPackets(stream, packets);
    for (const KavriPacket &p : packets)
        printf("%s\n", kavriDescribePacket(p).c_str());
    printf("%zu bytes, %zu packets%s\n", stream.size(), packets.size(), whole ? "" : " (stream is not whole packets)");
    return whole ? 0 : 1;
}
