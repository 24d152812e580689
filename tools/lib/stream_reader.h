// The one reader of a KT4 printer stream: walks a buffer packet by packet, reports
// each command in order with its decoded parameters, and stops at the first fault
// with its byte offset and the rule that failed. It never reads outside the buffer.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

enum class KavriCmd {
    NulBlock,        // a packet of zero bytes (the port initialisation)
    ZeroRun,         // zero bytes outside any packet (what a cancelled job sends first)
    Comment,         // D: the job's metadata text
    CardSize,        // R: the card is a CR79 card
    StartOfPage,     // X Z
    Coercivity,      // W high, w low
    MagTrack,        // m: one magnetic track record
    EncodeOnly,      // i: the card is only encoded
    EncodeEnd,       // e: closes the encode-only card
    Offset,          // O or o: image offset
    StartOfGraphics, // J: ribbon type code and print heat
    PanelStart,      // C: a panel (or the overlay) with its records
    PanelEnd,        // c
    Flip,            // F: turn the card over
    EndOfPage,       // j
};

// One record of a panel: 0x8F, repeat count, 15 + 384 + 75 bytes.
constexpr size_t kKavriRecordSize = 476;
constexpr size_t kKavriLineBytes = 384;
constexpr unsigned kKavriHeadPositions = 768;

struct KavriCommand {
    KavriCmd kind = KavriCmd::EndOfPage;
    size_t offset = 0;       // of the command's first byte (ESC) in the stream
    size_t size = 0;         // bytes of the command, its panel records included
    size_t packetOffset = 0; // of the packet header that carries the command
    unsigned card = 0;       // 1-based card number; 0 outside a card
    unsigned side = 0;       // 0 front, 1 back (flips counted since the start of page)

    // Parameters, by kind:
    //   Coercivity: value 1 low, 0 high.  Offset: value as sent (-4 x offset), letter O or o.
    //   StartOfGraphics: value type code, heat print heat.  MagTrack: value track digit
    //   ('1'..'3'), density bits per inch, data the record bytes after the length byte.
    //   PanelStart: code ('0'..'6'), heat, vertical, halfEnd, data the records,
    //   records, lines (repeat counts unrolled), leading blank lines.
    //   Comment: text (UTF-8, control characters escaped), data its raw bytes.
    //   NulBlock, ZeroRun: size is the number of zero bytes.
    char letter = 0;
    int value = 0;
    int heat = 0;
    long vertical = 0;
    long halfEnd = 0;
    char code = 0;
    unsigned density = 0;
    const unsigned char *data = nullptr;
    size_t dataSize = 0;
    size_t records = 0;
    size_t lines = 0;
    long leading = 0;
    std::string text;
};

struct KavriFault {
    size_t offset = 0; // the byte where the rule failed
    std::string rule;  // what failed, as a short sentence
};

// Called for each command in stream order; return false to stop reading early.
using KavriVisitor = std::function<bool(const KavriCommand &)>;

// 'kavriReadStream()' - Walks the stream; true when it is whole and every rule holds,
// false with *fault (when given) set at the first fault. Commands before it are reported.
bool kavriReadStream(const unsigned char *data, size_t size, const KavriVisitor &visit, KavriFault *fault);

// Called for each packet (header offset, body length) or run of zero bytes outside a
// packet (offset, count; zeroRun true); return false to stop.
using KavriPacketVisitor = std::function<bool(size_t offset, size_t length, bool zeroRun)>;

// 'kavriWalkPackets()' - The framing alone, which kavriReadStream builds on: true when the
// stream is whole packets (and zero runs), false with *fault at the first bad header.
bool kavriWalkPackets(const unsigned char *data, size_t size, const KavriPacketVisitor &visit, KavriFault *fault);

// The commands of a stream in a list, for callers that want them all at once.
struct KavriStream {
    std::vector<KavriCommand> commands;
    bool whole = false;
    KavriFault fault;
};
KavriStream kavriParseStream(const unsigned char *data, size_t size);

// Name of a panel code: "yellow", "magenta", "cyan", "black resin", "overlay",
// "black dye", "fluorescent"; "unknown" otherwise.
const char *kavriPanelName(char code);
// One-letter short name of a panel code: Y M C K O B F, or '?'.
char kavriPanelLetter(char code);
// Name of the ribbon a start-of-graphics type code announces ("YMCKO", "K standard", ...),
// or "unknown".
const char *kavriRibbonName(int typeCode);
// Name of a command kind, as the listing prints it ("start of page", "panel", ...).
const char *kavriCommandName(KavriCmd kind);

// Dot levels (0..15) of one record's line, by head position: data byte d carries head
// position d in its low nibble and d + 384 in its high nibble. levels has 768 entries.
void kavriRecordLevels(const unsigned char *record, unsigned char *levels);
// Repeat count of a record: the number of further identical lines.
inline unsigned kavriRecordRepeat(const unsigned char *record) { return record[1]; }

// Card geometry by card size, in 300-dpi pixels: the card, and the lines a panel may cover.
struct KavriCardGeometry {
    unsigned width, height; // the card
    unsigned left, top;     // first card column and line of the printed image
    unsigned lines;         // printable lines (the most a panel can cover)
};
const KavriCardGeometry &kavriCardGeometry(bool cr79);
// Card column of a head position, or -1 when that position lies off the card.
int kavriCardColumn(const KavriCardGeometry &g, unsigned headPosition);
