// Builders of expected printer-stream bytes, written from the command and record formats.
#pragma once

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// ESC 00 02 and the command's characters.
Bytes cmd(const std::string &text);
// A panel's spooled data: runs of equal 384-byte lines (at most 256) become one record each:
// 0x8F, the further equal lines, the low nibbles of data bytes 368..382 moved up, the 384 data
// bytes, the high nibbles of data bytes 0..74 moved down.
Bytes spooledRecords(const std::vector<Bytes> &lines);
// One panel block: its start command, its data and the end-of-panel command, in one packet.
Bytes panelBlock(const std::string &start, const Bytes &data);
// The 384 data bytes of a panel line with one dot level on head positions first .. first + count - 1
// (data byte d holds position d in its low nibble and position d + 384 in its high nibble).
Bytes levelLine(unsigned first, unsigned count, unsigned char level);
