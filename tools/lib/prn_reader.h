// Packets of a KT4 printer stream, for tests that compare a card packet by packet.
// The packets are those the stream reader's framing (stream_reader.h) finds.
#pragma once

#include <string>
#include <vector>

struct KavriPacket {
    size_t offset;                   // of the packet header in the stream
    std::vector<unsigned char> body; // what the header's length covers
};

// Splits the stream into packets; false when it is not a sequence of whole packets
// (packets before the fault are kept).
bool kavriReadPackets(const std::vector<unsigned char> &stream, std::vector<KavriPacket> &packets);
// One line describing a packet: its offset, size and the start of its body as text.
std::string kavriDescribePacket(const KavriPacket &packet);
