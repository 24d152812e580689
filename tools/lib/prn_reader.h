// Reads a KT4 printer stream back into its packets and commands.
#pragma once

#include <string>
#include <vector>

struct KavriPacket {
    size_t offset;                   // of the packet header in the stream
    std::vector<unsigned char> body; // what the header's length covers
};

// Splits the stream into packets; false when it is not a sequence of whole packets.
bool kavriReadPackets(const std::vector<unsigned char> &stream, std::vector<KavriPacket> &packets);
// One line describing a packet: its command(s) and data size.
std::string kavriDescribePacket(const KavriPacket &packet);
