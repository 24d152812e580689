// The one reader of a KT4 printer stream (see stream_reader.h). Every length is checked
// against what is left of its packet before a byte of it is read.

#include <stdio.h>

#include "tools/lib/stream_reader.h"

namespace {

// Checks a printer stream in one pass from front to back and hands its commands to a visitor as
// they are decoded. The packet walker finds the frames, and the reader splits each body into
// commands, which it checks against the state of the current card before reporting them. A panel
// start takes in its records too, so the next command in the packet is the panel's end. A false
// passed up from inside can mean a fault or a visitor that wants to stop, and a flag tells the two
// apart.
constexpr unsigned char kEsc = 0x1B;

struct PanelInfo {
    char code;
    const char *name;
    char letter;
};

constexpr PanelInfo kPanels[] = {
    {'0', "yellow", 'Y'},      {'1', "magenta", 'M'},   {'2', "cyan", 'C'},        {'3', "black resin", 'K'},
    {'4', "overlay", 'O'},     {'5', "black dye", 'B'}, {'6', "fluorescent", 'F'},
};

// CR80 and CR79 at 300 dpi: the form, the imageable area's first column and line, and
// its height, which is what a panel can cover.
constexpr KavriCardGeometry kCr80 = {638, 1015, 2, 2, 1011};
// The line count is the height less two lines at the top and two at the bottom: 993 - 4 = 989.
constexpr KavriCardGeometry kCr79 = {618, 993, 2, 2, 989};

struct RibbonName {
    int type;
    const char *name;
};

constexpr RibbonName kRibbons[] = {
    {7, "YMCKO"},          {13, "YMCKO half panel"}, {8, "YMCKOK"},         {1, "K standard"},
    {2, "K premium"},      {3, "coloured resin"},    {4, "metallic resin"}, {5, "KO"},
    {9, "BO"},             {19, "YMCFKO"},           {20, "YMCFKOK"},
};

struct CommandName {
    KavriCmd kind;
    const char *name;
};

constexpr CommandName kCommandNames[] = {
    {KavriCmd::NulBlock, "NUL block"},
    {KavriCmd::ZeroRun, "zero bytes"},
    {KavriCmd::Comment, "comment"},
    {KavriCmd::CardSize, "card size"},
    {KavriCmd::StartOfPage, "start of page"},
    {KavriCmd::Coercivity, "coercivity"},
    {KavriCmd::MagTrack, "magnetic track"},
    {KavriCmd::EncodeOnly, "encode only"},
    {KavriCmd::EncodeEnd, "end of encoding"},
    {KavriCmd::Offset, "offset"},
    {KavriCmd::StartOfGraphics, "start of graphics"},
    {KavriCmd::PanelStart, "panel"},
    {KavriCmd::PanelEnd, "end of panel"},
    {KavriCmd::Flip, "flip"},
    {KavriCmd::EndOfPage, "end of page"},
};

// State of one pass over one buffer. The visitor is held by reference, so it must outlive the
// reader.
class Reader {
public:
    Reader(const unsigned char *data, size_t size, const KavriVisitor &visit) : s_(data), n_(size), visit_(visit) {}

    bool run(KavriFault &fault);

private:
    // Returns false so that a check can record its fault and leave in one statement.
    bool fail(size_t at, const char *rule)
    {
        fault_.offset = at;
        fault_.rule = rule;
        return false;
    }
    // Stamps the command with the card and side as they are now, so whether a command changes that
    // state before or after this call decides what the visitor sees.
    bool report(KavriCommand &c)
    {
        c.card = inCard_ ? card_ : 0;
        c.side = side_;
        if (!visit_(c)) {
            stopped_ = true;
            return false;
        }
        return true;
    }
    bool packet(size_t at);
    bool command(size_t &at, size_t end, size_t packetAt);
    bool panel(KavriCommand &c, size_t &at, size_t end);
    bool digits(size_t at, size_t count, long &value) const;
    bool decimal(size_t &at, size_t end, char stop, long &value) const;
    bool needCard(const KavriCommand &c);
    bool needGraphics(const KavriCommand &c);

    const unsigned char *s_;
    size_t n_;
    const KavriVisitor &visit_;
    KavriFault fault_;
    bool stopped_ = false;

    // A card is open from X to j, and its graphics from J to j. An encode-only card has no j, so
    // its flags last until the next X resets them.
    bool inCard_ = false, graphics_ = false, encodeOnly_ = false;
    bool inPanel_ = false;
    unsigned card_ = 0, side_ = 0;
    long offsetValue_ = 0; // the O value of the card: -4 x the image offset
};

// Does no bounds check: the caller must know that count bytes are left in the packet.
bool Reader::digits(size_t at, size_t count, long &value) const
{
    value = 0;
    for (size_t i = 0; i < count; i++) {
        unsigned char c = s_[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A signed decimal up to the stop character, which is consumed; at most 11 characters.
bool Reader::decimal(size_t &at, size_t end, char stop, long &value) const
{
    // Works on a copy, so the caller's position moves only when the whole field is good: "-12,"
    // gives -12 and leaves the position after the comma.
    size_t i = at;
    bool negative = false;
    if (i < end && s_[i] == '-') {
        negative = true;
        i++;
    }
    size_t first = i;
    long v = 0;
    while (i < end && s_[i] >= '0' && s_[i] <= '9' && i - first < 10) {
        v = v * 10 + (s_[i] - '0');
        i++;
    }
    // An eleventh digit fails here as well, since the loop stops at ten and finds a digit where
    // the stop character should be.
    if (i == first || i >= end || s_[i] != (unsigned char)stop)
        return false;
    value = negative ? -v : v;
    at = i + 1;
    return true;
}

// After an encode-only command the card accepts nothing but the end of encoding.
bool Reader::needCard(const KavriCommand &c)
{
    if (!inCard_)
        return fail(c.offset, "a card command comes outside a card (before its start of page)");
    if (encodeOnly_ && c.kind != KavriCmd::EncodeEnd)
        return fail(c.offset, "an encode-only card goes on after its encode-only command");
    return true;
}

// The card test runs first, so a panel outside a card is reported as that and not as missing
// graphics.
bool Reader::needGraphics(const KavriCommand &c)
{
    if (!needCard(c))
        return false;
    if (!graphics_)
        return fail(c.offset, "a panel or flip comes before the start of graphics");
    return true;
}

bool Reader::run(KavriFault &fault)
{
    KavriFault framing;
    bool ok = kavriWalkPackets(
        s_, n_,
        [this](size_t at, size_t length, bool zeroRun) {
            // Padding has no header to decode, so it is reported directly and leaves the card
            // state as it was.
            if (zeroRun) {
                KavriCommand c;
                c.kind = KavriCmd::ZeroRun;
                c.offset = c.packetOffset = at;
                c.size = length;
                return report(c);
            }
            return packet(at);
        },
        &framing);
    // The walker also returns true when its callback stops it, so a failed rule inside a packet
    // shows only in fault_, and a visitor's stop only in stopped_.
    if (!ok)
        fault_ = framing;
    else if (!stopped_ && !fault_.rule.empty())
        ok = false; // a rule inside a packet failed
    // Only a card with started graphics needs an end of page; an encode-only card may be the last
    // thing in the stream.
    if (ok && !stopped_ && inCard_ && graphics_)
        ok = fail(n_, "the stream ends inside a card (no end of page)");
    if (!ok)
        fault = fault_;
    return ok;
}

// The walker has already checked that the header and the whole body lie in the buffer, so both are
// read here without further tests.
bool Reader::packet(size_t at)
{
    size_t len = ((size_t)s_[at + 4] << 24) | ((size_t)s_[at + 5] << 16) | ((size_t)s_[at + 6] << 8) | s_[at + 7];
    size_t b = at + 8, end = b + len;
    // The walker accepts a length of zero; the reader does not.
    if (len == 0)
        return fail(at, "a packet is empty");
    // Must come before the command loop, which would reject a zero byte where it expects ESC.
    bool zeros = true;
    for (size_t i = b; i < end && zeros; i++)
        zeros = s_[i] == 0;
    if (zeros) {
        KavriCommand c;
        c.kind = KavriCmd::NulBlock;
        c.offset = b;
        c.packetOffset = at;
        c.size = len;
        if (inCard_)
            return fail(at, "a NUL block comes inside a card");
        return report(c);
    }
    size_t pos = b;
    // command() moves pos past what it read, at least four bytes, so the loop advances on every
    // success.
    while (pos < end)
        if (!command(pos, end, at))
            return false;
    if (inPanel_)
        return fail(end, "the panel's packet ends without its end-of-panel command");
    return true;
}

// Reads ahead with p and moves at only once the command is decoded. Most cases leave the switch
// for the shared report at the end; flip and end of page report themselves because their state
// change has to follow the report.
bool Reader::command(size_t &at, size_t end, size_t packetAt)
{
    if (end - at < 4 || s_[at] != kEsc || s_[at + 1] != 0 || s_[at + 2] != 2)
        return fail(at, "a command (ESC 00 02 and a letter) is expected here");
    KavriCommand c;
    c.offset = at;
    c.packetOffset = packetAt;
    c.letter = (char)s_[at + 3];
    size_t p = at + 4; // first byte after the letter
    switch (c.letter) {
    case 'D': {
        long n = 0;
        c.kind = KavriCmd::Comment;
        if (end - p < 4 || !digits(p, 4, n))
            return fail(p, "a comment's length is four decimal digits");
        p += 4;
        if ((size_t)n > end - p)
            return fail(at + 4, "the comment's length runs past its packet");
        // The length counts bytes and includes the closing NUL, so "0008" is one character and its
        // terminator.
        if (n % 4 != 0 || n == 0)
            return fail(at + 4, "a comment's length is a whole number of 4-byte characters");
        c.data = s_ + p;
        c.dataSize = (size_t)n;
        // Characters are 32-bit with the lowest byte first: 41 00 00 00 is "A".
        for (size_t i = 0; i + 4 <= (size_t)n; i += 4) {
            unsigned long ch = (unsigned long)s_[p + i] | ((unsigned long)s_[p + i + 1] << 8) |
                               ((unsigned long)s_[p + i + 2] << 16) | ((unsigned long)s_[p + i + 3] << 24);
            if (i + 4 == (size_t)n) {
                if (ch != 0)
                    return fail(p + i, "a comment ends with a NUL character");
                break;
            }
            if (ch == 0)
                return fail(p + i, "a comment holds a NUL character before its end");
            char buf[16];
            // The backslash is escaped too, so an escape in the text cannot be confused with the
            // same characters sent literally. A tab becomes \x09.
            if (ch < 0x20 || ch == 0x7F || ch == '\\') {
                snprintf(buf, sizeof(buf), "\\x%02lX", ch);
                c.text += buf;
            } else if (ch < 0x80)
                c.text += (char)ch;
            else if (ch < 0x800) {
                // Two-byte UTF-8: E9 becomes C3 A9.
                c.text += (char)(0xC0 | (ch >> 6));
                c.text += (char)(0x80 | (ch & 0x3F));
            } else if (ch < 0x10000 && (ch < 0xD800 || ch > 0xDFFF)) {
                c.text += (char)(0xE0 | (ch >> 12));
                c.text += (char)(0x80 | ((ch >> 6) & 0x3F));
                c.text += (char)(0x80 | (ch & 0x3F));
            } else if (ch >= 0x10000 && ch < 0x110000) {
                c.text += (char)(0xF0 | (ch >> 18));
                c.text += (char)(0x80 | ((ch >> 12) & 0x3F));
                c.text += (char)(0x80 | ((ch >> 6) & 0x3F));
                c.text += (char)(0x80 | (ch & 0x3F));
            } else {
                // Surrogates and values from 0x110000 up have no UTF-8 form, so their number is
                // shown instead: D800 becomes \U0000D800.
                snprintf(buf, sizeof(buf), "\\U%08lX", ch);
                c.text += buf;
            }
        }
        p += (size_t)n;
        if (inCard_)
            return fail(at, "a comment comes inside a card");
        break;
    }
    case 'R':
        c.kind = KavriCmd::CardSize;
        if (inCard_)
            return fail(at, "a card size comes inside a card");
        break;
    case 'X':
        c.kind = KavriCmd::StartOfPage;
        if (end - p < 1 || s_[p] != 'Z')
            return fail(p, "the start of page is X followed by Z");
        p++;
        // Only started graphics block a new card, because a card that was just encoded has no end
        // of page to wait for.
        if (inCard_ && graphics_)
            return fail(at, "a new card starts before the end of page of the last one");
        // The state is reset before the shared report, so the start of page already carries the
        // new card's number and the front side.
        inCard_ = true;
        graphics_ = encodeOnly_ = false;
        card_++;
        side_ = 0;
        offsetValue_ = 0;
        break;
    case 'W':
    case 'w':
        c.kind = KavriCmd::Coercivity;
        c.value = c.letter == 'w';
        if (!needCard(c))
            return false;
        break;
    case 'm': {
        c.kind = KavriCmd::MagTrack;
        if (!needCard(c))
            return false;
        if (end - p < 3)
            return fail(p, "a track record has a track digit, a density and a length");
        c.value = s_[p];
        c.density = s_[p + 1];
        size_t n = s_[p + 2];
        if (c.value < '1' || c.value > '3')
            return fail(p, "a track record's digit is 1, 2 or 3");
        p += 3;
        // The fault points at the length byte, which follows the four command bytes, the digit and
        // the density.
        if (n > end - p)
            return fail(at + 6, "the track record's length runs past its packet");
        c.data = s_ + p;
        c.dataSize = n;
        p += n;
        break;
    }
    case 'i':
        c.kind = KavriCmd::EncodeOnly;
        if (!needCard(c))
            return false;
        if (graphics_)
            return fail(at, "an encode-only command comes after the start of graphics");
        encodeOnly_ = true;
        break;
    case 'e':
        c.kind = KavriCmd::EncodeEnd;
        if (!needCard(c))
            return false;
        if (!encodeOnly_)
            return fail(at, "an end of encoding comes without an encode-only command");
        break;
    case 'O':
    case 'o': {
        c.kind = KavriCmd::Offset;
        if (!needCard(c))
            return false;
        // The flag also counts as 0 or 1 in the byte counts below: "-0128" takes five bytes and
        // gives -128, an image offset of 32.
        bool negative = end - p >= 1 && s_[p] == '-';
        long v = 0;
        if (end - p < 4u + negative || !digits(p + negative, 4, v))
            return fail(p, "an offset is an optional minus sign and four decimal digits");
        p += 4 + negative;
        c.value = (int)(negative ? -v : v);
        // Panels use the offset to find their blank lines, so it has to be settled before graphics
        // start.
        if (graphics_)
            return fail(at, "an offset comes after the start of graphics");
        offsetValue_ = c.value;
        break;
    }
    case 'J':
        c.kind = KavriCmd::StartOfGraphics;
        if (!needCard(c))
            return false;
        if (end - p < 2)
            return fail(p, "the start of graphics carries a type code and a print heat");
        if (graphics_)
            return fail(at, "a second start of graphics in one card");
        c.value = s_[p];
        c.heat = s_[p + 1];
        p += 2;
        graphics_ = true;
        break;
    case 'C':
        c.kind = KavriCmd::PanelStart;
        if (!needGraphics(c))
            return false;
        // Leaves p on the ESC of the end-of-panel command, so the size below covers the records
        // and the packet loop reads the end as a command of its own.
        if (!panel(c, p, end))
            return false;
        break;
    case 'c':
        c.kind = KavriCmd::PanelEnd;
        if (!inPanel_)
            return fail(at, "an end of panel comes without a panel");
        inPanel_ = false;
        break;
    case 'F':
        c.kind = KavriCmd::Flip;
        if (!needGraphics(c))
            return false;
        c.size = p - at;
        at = p;
        if (!report(c)) // on the side it leaves
            return false;
        // Toggles between front and back, so a second flip returns to side 0.
        side_ ^= 1;
        return true;
    case 'j':
        c.kind = KavriCmd::EndOfPage;
        if (!needCard(c))
            return false;
        if (!graphics_)
            return fail(at, "an end of page comes without a start of graphics");
        // Reported while the card is still open; clearing the flags first would give the command
        // card number 0.
        c.size = p - at;
        at = p;
        if (!report(c))
            return false;
        inCard_ = graphics_ = false;
        side_ = 0;
        return true;
    default:
        return fail(at + 3, "unknown command letter");
    }
    c.size = p - at;
    at = p;
    return report(c);
}

// The panel-start text "C<code>,<heat>,<vertical>,<half end>;" and the records after it,
// each checked against its own data, up to the end-of-panel command.
bool Reader::panel(KavriCommand &c, size_t &p, size_t end)
{
    if (end - p < 2 || s_[p + 1] != ',')
        return fail(p, "a panel start names its panel with one code byte and a comma");
    c.code = (char)s_[p];
    p += 2;
    long heat = 0;
    if (!decimal(p, end, ',', heat))
        return fail(p, "a panel's heat is a decimal number and a comma");
    if (!decimal(p, end, ',', c.vertical))
        return fail(p, "a panel's vertical start is a decimal number and a comma");
    if (!decimal(p, end, ';', c.halfEnd))
        return fail(p, "a panel's last field is a decimal number and a semicolon");
    c.heat = (int)heat;
    if (c.heat < -99 || c.heat > 99)
        return fail(c.offset, "a panel's heat lies within -99..99");
    // The panel table doubles as the list of valid codes, so a new panel needs a row there before
    // its records are accepted. The code byte sits right after the four command bytes.
    if (kavriPanelLetter(c.code) == '?')
        return fail(c.offset + 4, "unknown panel code");
    // A panel covers at most the printable lines of the larger card: a CR79 card's lines are
    // not held to its own size, since the printer takes what the larger card can hold.
    const KavriCardGeometry &g = kavriCardGeometry(false);
    // Image panels place their first line by their leading blanks, given in half lines and
    // less twice the image offset; the overlay's field is a shift and it starts at the top.
    if (c.code == '4')
        c.leading = 0;
    else {
        // With an offset value of -128 and a vertical of 40, leading is 20 + 32 = 52 blank lines.
        // Odd values are refused because the halving would drop half a line.
        c.leading = c.vertical / 2 - offsetValue_ / 4;
        if (c.vertical % 2 != 0 || c.leading < 0)
            return fail(c.offset, "a panel's vertical start is twice a number of leading blank lines");
    }
    // The cast relies on the check above having refused negative values.
    if ((size_t)c.leading > g.lines)
        return fail(c.offset, "a panel's leading blank lines run past the card");
    c.data = s_ + p;
    size_t lines = 0;
    // Each turn either finds the end command or consumes one whole record. The two cannot be
    // confused, since one starts with ESC and the other with 0x8F.
    while (true) {
        if (end - p >= 4 && s_[p] == kEsc && s_[p + 1] == 0 && s_[p + 2] == 2 && s_[p + 3] == 'c')
            break;
        if (p >= end)
            return fail(p, "the panel's packet ends without its end-of-panel command");
        if (s_[p] != 0x8F)
            return fail(p, "a panel record starts with 0x8F");
        if (end - p < kKavriRecordSize)
            return fail(p, "a panel record is cut short (a record is 476 bytes)");
        const unsigned char *r = s_ + p;
        // The data follows the marker, the repeat count and 15 head bytes: 1 + 1 + 15 = 17.
        const unsigned char *d = r + 17;
        // The cast drops the high nibble after the shift: a data byte A7 needs the head byte 70,
        // not A70.
        for (size_t k = 0; k < 15; k++)
            if (r[2 + k] != (unsigned char)(d[368 + k] << 4))
                return fail(p + 2 + k, "a record's head byte is not the low nibble of its data byte 368 + k moved up");
        // The tail starts at 17 + 384 = 401; a data byte A7 needs the tail byte 0A.
        for (size_t k = 0; k < 75; k++)
            if (r[17 + 384 + k] != (d[k] >> 4))
                return fail(p + 401 + k, "a record's tail byte is not the high nibble of its data byte k moved down");
        // The count gives further lines, so 0 stands for one line and 255 for 256.
        lines += (size_t)r[1] + 1;
        // Tested at every record so that the fault lands on the repeat count that goes over. With
        // 11 leading lines, 1000 more fill the 1011 exactly and still pass.
        if ((size_t)c.leading + lines > g.lines)
            return fail(p + 1, "the panel's lines (leading blanks and repeat counts) run past the card");
        c.records++;
        p += kKavriRecordSize;
    }
    c.dataSize = (size_t)(s_ + p - c.data);
    c.lines = lines;
    // Set only after every record has passed; the end-of-panel command is refused without it.
    inPanel_ = true;
    return true;
}

} // namespace

// Returns true when the visitor stops the walk as well as at the end, so a caller that must know
// the difference keeps its own flag.
bool kavriWalkPackets(const unsigned char *s, size_t n, const KavriPacketVisitor &visit, KavriFault *fault)
{
    size_t at = 0;
    while (at < n) {
        // A header starts with ESC, so a zero byte here cannot belong to one.
        if (s[at] == 0) {
            // Zero bytes between packets: the padding of a cancelled job.
            size_t e = at;
            while (e < n && s[e] == 0)
                e++;
            if (!visit(at, e - at, true))
                return true;
            at = e;
            continue;
        }
        const char *rule = nullptr;
        size_t len = 0;
        // The size test comes first and keeps the header reads inside the buffer.
        if (n - at < 8 || s[at] != kEsc || s[at + 1] != '_' || s[at + 2] != '0' || s[at + 3] != '0')
            rule = "a packet header (ESC _ 0 0 and a 4-byte length) is expected here";
        else {
            len = ((size_t)s[at + 4] << 24) | ((size_t)s[at + 5] << 16) | ((size_t)s[at + 6] << 8) | s[at + 7];
            // Compares with what is left instead of adding to the position, because the sum could
            // wrap where size_t has 32 bits.
            if (len > n - at - 8)
                rule = "the packet length runs past the end of the stream";
        }
        if (rule) {
            if (fault)
                *fault = {at, rule};
            return false;
        }
        if (!visit(at, len, false))
            return true;
        at += 8 + len;
    }
    return true;
}

// Builds a new reader for each call, so no card state carries over; *fault is left alone on
// success.
bool kavriReadStream(const unsigned char *data, size_t size, const KavriVisitor &visit, KavriFault *fault)
{
    KavriFault f;
    Reader r(data, size, visit);
    bool ok = r.run(f);
    if (!ok && fault)
        *fault = f;
    return ok;
}

// Commands read before a fault stay in the list. Their data pointers refer to the caller's buffer,
// which must outlive the result.
KavriStream kavriParseStream(const unsigned char *data, size_t size)
{
    KavriStream s;
    s.whole = kavriReadStream(
        data, size,
        [&s](const KavriCommand &c) {
            s.commands.push_back(c);
            return true;
        },
        &s.fault);
    return s;
}

const char *kavriPanelName(char code)
{
    for (const PanelInfo &p : kPanels)
        if (p.code == code)
            return p.name;
    return "unknown";
}

char kavriPanelLetter(char code)
{
    for (const PanelInfo &p : kPanels)
        if (p.code == code)
            return p.letter;
    return '?';
}

const char *kavriRibbonName(int typeCode)
{
    for (const RibbonName &r : kRibbons)
        if (r.type == typeCode)
            return r.name;
    return "unknown";
}

const char *kavriCommandName(KavriCmd kind)
{
    for (const CommandName &n : kCommandNames)
        if (n.kind == kind)
            return n.name;
    return "?";
}

// The record must be complete, as its size is not checked here. Head and tail bytes only repeat
// nibbles of the data, so they are skipped. A first data byte of A7 gives level 7 at position 0
// and level 10 at position 384.
void kavriRecordLevels(const unsigned char *record, unsigned char *levels)
{
    const unsigned char *d = record + 17;
    for (size_t i = 0; i < kKavriLineBytes; i++) {
        levels[i] = d[i] & 0x0F;
        levels[i + kKavriLineBytes] = d[i] >> 4;
    }
}

// Both geometries are constants of the program, so the reference stays valid after the call.
const KavriCardGeometry &kavriCardGeometry(bool cr79) { return cr79 ? kCr79 : kCr80; }

int kavriCardColumn(const KavriCardGeometry &g, unsigned headPosition)
{
    // Pixel x of a line lands on head position 751 - width + left + x, at card column left + x.
    long col = (long)headPosition - 751 + (long)g.width;
    // The signed type lets positions before the card go negative. On a CR80 card, position 113 is
    // column 0 and 750 is column 637; 112 and 751 give -1.
    return col >= 0 && col < (long)g.width ? (int)col : -1;
}
