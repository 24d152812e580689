// The one reader of a KT4 printer stream (see stream_reader.h). Every length is checked
// against what is left of its packet before a byte of it is read.

#include <stdio.h>

#include "tools/lib/stream_reader.h"

#include "rip/text/utf8.h"

namespace {

// Both a packet header and a command begin with this byte; the bytes after it tell them apart, '_'
// for a packet and 00 02 for a command.
constexpr unsigned char kEsc = 0x1B;

// What is known of one panel. The code is the byte a panel start carries, as a character rather
// than a number.
struct PanelInfo {
    char code;
    const char *name;
    char letter;
};

// This table also decides which panels are accepted: panel() refuses a code for which
// kavriPanelLetter() finds no row here.
constexpr PanelInfo kPanels[] = {
    {'0', "yellow", 'Y'},      {'1', "magenta", 'M'},   {'2', "cyan", 'C'},        {'3', "black resin", 'K'},
    {'4', "overlay", 'O'},     {'5', "black dye", 'B'}, {'6', "fluorescent", 'F'},
};

// CR80 and CR79 at 300 dpi: the form, the imageable area's first column and line, and
// its height, which is what a panel can cover.
constexpr KavriCardGeometry kCr80 = {638, 1015, 2, 2, 1011};
// In both rows the imageable height is the form's less two lines at each end: 1015 - 2 - 2 = 1011
// and 993 - 2 - 2 = 989.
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

// Keyed by kind, not by letter, so W and w share one name, as do O and o.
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

// Walks the stream once and keeps the state that decides which command may stand where. run()
// takes the packets from kavriWalkPackets(), packet() splits a body into commands, and command()
// looks up the letter, has its reader parse and check the parameters, and then hands the result to
// the visitor. A false return travels straight up through all of these, whether a rule failed or
// the visitor asked to stop; stopped_ and fault_ tell run() which it was.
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
    // Stamps the card and side as they stand at this moment, so state a command needs to show in
    // its own report must change before this call, and state it must not show yet, after it.
    // Outside a card the card number is 0.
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

public:
    // One reader per command letter: its parameters from pos (after the letter) to the
    // packet's end, and the rules of where it may stand; false after fail().
    bool readComment(KavriCommand &cmd, size_t &pos, size_t end);
    bool readCardSize(KavriCommand &cmd, size_t &pos, size_t end);
    bool readStartOfPage(KavriCommand &cmd, size_t &pos, size_t end);
    bool readCoercivity(KavriCommand &cmd, size_t &pos, size_t end);
    bool readMagTrack(KavriCommand &cmd, size_t &pos, size_t end);
    bool readEncodeOnly(KavriCommand &cmd, size_t &pos, size_t end);
    bool readEncodeEnd(KavriCommand &cmd, size_t &pos, size_t end);
    bool readOffset(KavriCommand &cmd, size_t &pos, size_t end);
    bool readStartOfGraphics(KavriCommand &cmd, size_t &pos, size_t end);
    bool readPanelStart(KavriCommand &cmd, size_t &pos, size_t end);
    bool readPanelEnd(KavriCommand &cmd, size_t &pos, size_t end);
    bool readFlip(KavriCommand &cmd, size_t &pos, size_t end);
    bool readEndOfPage(KavriCommand &cmd, size_t &pos, size_t end);
    // State that changes once the command is reported.
    void turnCardOver();
    void closeCard();

private:
    bool panel(KavriCommand &cmd, size_t &pos, size_t end);
    bool digits(size_t at, size_t count, long &value) const;
    bool decimal(size_t &at, size_t end, char stop, long &value) const;
    bool needCard(const KavriCommand &c);
    bool needGraphics(const KavriCommand &c);

    const unsigned char *s_;
    size_t n_;
    // Held by reference, so the visitor must outlive the reader.
    const KavriVisitor &visit_;
    KavriFault fault_;
    bool stopped_ = false;

    // graphics_ is set by the start of graphics and cleared by the end of page or the next start
    // of page. encodeOnly_ is cleared only by the next start of page.
    bool inCard_ = false, graphics_ = false, encodeOnly_ = false;
    // True from the last record of a panel until its end-of-panel command is read.
    bool inPanel_ = false;
    // card_ counts starts of page from 1 and is never reset; side_ is 0 or 1.
    unsigned card_ = 0, side_ = 0;
    long offsetValue_ = 0; // the O value of the card: -4 x the image offset
};

// Exactly count digits, with no sign. The caller must already have checked that count bytes are
// left, since no end is passed in. value is overwritten even when the result is false.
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
    // Works on a copy of the position, so on failure neither at nor value has changed and the
    // caller can report the start of the field.
    size_t i = at;
    bool negative = false;
    if (i < end && s_[i] == '-') {
        negative = true;
        i++;
    }
    size_t first = i;
    long v = 0;
    // An eleventh digit ends the loop and then fails the comparison with the stop character, so an
    // overlong number is refused rather than cut.
    while (i < end && s_[i] >= '0' && s_[i] <= '9' && i - first < 10) {
        v = v * 10 + (s_[i] - '0');
        i++;
    }
    // No digits at all, as in an empty field or a lone minus sign, is refused too.
    if (i == first || i >= end || s_[i] != (unsigned char)stop)
        return false;
    value = negative ? -v : v;
    at = i + 1;
    return true;
}

// Requires an open card. After an encode-only command just the end of encoding passes; a start of
// page does not come through here, which is how the next card can follow. It relies on the kind
// being set before the letter's reader runs.
bool Reader::needCard(const KavriCommand &c)
{
    if (!inCard_)
        return fail(c.offset, "a card command comes outside a card (before its start of page)");
    if (encodeOnly_ && c.kind != KavriCmd::EncodeEnd)
        return fail(c.offset, "an encode-only card goes on after its encode-only command");
    return true;
}

// The card is checked first, so a stray panel outside a card is reported as that and not as
// missing graphics.
bool Reader::needGraphics(const KavriCommand &c)
{
    if (!needCard(c))
        return false;
    if (!graphics_)
        return fail(c.offset, "a panel or flip comes before the start of graphics");
    return true;
}

// The walk returns true both when the visitor stops it and when a rule inside a packet fails,
// because either way its callback returned false. The two are told apart afterwards: a visitor's
// stop leaves a sound result, a recorded rule turns it into a failure.
bool Reader::run(KavriFault &fault)
{
    KavriFault framing;
    bool ok = kavriWalkPackets(
        s_, n_,
        [this](size_t at, size_t length, bool zeroRun) {
            if (zeroRun) {
                // A run of zeros has no header, so both offsets are its first byte. Unlike a NUL
                // block it is accepted inside a card.
                KavriCommand c;
                c.kind = KavriCmd::ZeroRun;
                c.offset = c.packetOffset = at;
                c.size = length;
                return report(c);
            }
            return packet(at);
        },
        &framing);
    if (!ok)
        fault_ = framing;
    else if (!stopped_ && !fault_.rule.empty())
        ok = false; // a rule inside a packet failed
    // Only a card whose graphics have begun needs an end of page. An encode-only card can be the
    // last thing in the stream, and a stream the visitor stopped is not held to this.
    if (ok && !stopped_ && inCard_ && graphics_)
        ok = fail(n_, "the stream ends inside a card (no end of page)");
    if (!ok)
        fault = fault_;
    return ok;
}

// Relies on the walker having checked that the header is whole and the body lies within the
// stream.
bool Reader::packet(size_t at)
{
    // Big-endian, and counts the body without the 8 header bytes: 00 00 01 DC is 476.
    size_t len = ((size_t)s_[at + 4] << 24) | ((size_t)s_[at + 5] << 16) | ((size_t)s_[at + 6] << 8) | s_[at + 7];
    size_t b = at + 8, end = b + len;
    if (len == 0)
        return fail(at, "a packet is empty");
    bool zeros = true;
    // A non-zero byte ends the scan, so an ordinary packet is recognised at its first ESC.
    for (size_t i = b; i < end && zeros; i++)
        zeros = s_[i] == 0;
    if (zeros) {
        KavriCommand c;
        c.kind = KavriCmd::NulBlock;
        // The command's offset is the body, while the packet offset stays on the header.
        c.offset = b;
        c.packetOffset = at;
        c.size = len;
        if (inCard_)
            return fail(at, "a NUL block comes inside a card");
        return report(c);
    }
    size_t pos = b;
    // Each command takes at least four bytes, so the loop advances, and none may reach past end
    // into the next packet.
    while (pos < end)
        if (!command(pos, end, at))
            return false;
    if (inPanel_)
        return fail(end, "the panel's packet ends without its end-of-panel command");
    return true;
}

// The commands by letter: what reads the parameters after the letter (and checks where
// the command may stand), and what changes only once the command is reported.
struct CommandRule {
    char letter;
    KavriCmd kind;
    // Leaves pos just after the last parameter byte; command() takes the size and the next
    // position from it.
    bool (Reader::*read)(KavriCommand &cmd, size_t &pos, size_t end);
    // Null where nothing changes after the report.
    void (Reader::*afterReport)();
};

// The readers are public in Reader because this table takes their addresses from outside the
// class. A letter may appear once only. Where two letters share a kind, the letter kept in the
// command is what distinguishes them.
constexpr CommandRule kCommandRules[] = {
    {'D', KavriCmd::Comment, &Reader::readComment, nullptr},
    {'R', KavriCmd::CardSize, &Reader::readCardSize, nullptr},
    {'X', KavriCmd::StartOfPage, &Reader::readStartOfPage, nullptr},
    {'W', KavriCmd::Coercivity, &Reader::readCoercivity, nullptr},
    {'w', KavriCmd::Coercivity, &Reader::readCoercivity, nullptr},
    {'m', KavriCmd::MagTrack, &Reader::readMagTrack, nullptr},
    {'i', KavriCmd::EncodeOnly, &Reader::readEncodeOnly, nullptr},
    {'e', KavriCmd::EncodeEnd, &Reader::readEncodeEnd, nullptr},
    {'O', KavriCmd::Offset, &Reader::readOffset, nullptr},
    {'o', KavriCmd::Offset, &Reader::readOffset, nullptr},
    {'J', KavriCmd::StartOfGraphics, &Reader::readStartOfGraphics, nullptr},
    {'C', KavriCmd::PanelStart, &Reader::readPanelStart, nullptr},
    {'c', KavriCmd::PanelEnd, &Reader::readPanelEnd, nullptr},
    {'F', KavriCmd::Flip, &Reader::readFlip, &Reader::turnCardOver}, // reported on the side it leaves
    {'j', KavriCmd::EndOfPage, &Reader::readEndOfPage, &Reader::closeCard},
};

bool Reader::command(size_t &at, size_t end, size_t packetAt)
{
    // The length test must come first, as the others read up to three bytes on.
    if (end - at < 4 || s_[at] != kEsc || s_[at + 1] != 0 || s_[at + 2] != 2)
        return fail(at, "a command (ESC 00 02 and a letter) is expected here");
    KavriCommand cmd;
    cmd.offset = at;
    cmd.packetOffset = packetAt;
    cmd.letter = (char)s_[at + 3];
    const CommandRule *rule = nullptr;
    for (const CommandRule &r : kCommandRules)
        if (r.letter == cmd.letter)
            rule = &r;
    if (!rule)
        return fail(at + 3, "unknown command letter");
    // Must be set before the reader runs, since needCard() judges by it.
    cmd.kind = rule->kind;
    size_t pos = at + 4; // first byte after the letter
    if (!(this->*rule->read)(cmd, pos, end))
        return false;
    // Covers ESC to the last parameter byte: a start of page, ESC 00 02 X Z, has size 5.
    cmd.size = pos - at;
    at = pos;
    if (!report(cmd))
        return false;
    // Not reached when the visitor stops. A flip is thus reported with the old side and an end of
    // page with its card's number.
    if (rule->afterReport)
        (this->*rule->afterReport)();
    return true;
}

// 'commentText()' - The comment's 4-byte characters as UTF-8, control characters and
// backslashes as \xHH, values no character has as \UHHHHHHHH; false with *faultAt at a
// NUL inside the text or a last character that is not NUL.
bool commentText(const unsigned char *data, size_t length, std::string &text, size_t &faultAt, const char *&rule)
{
    for (size_t i = 0; i + 4 <= length; i += 4) {
        // Least significant byte first: 41 00 00 00 is 'A'.
        const unsigned long ch = (unsigned long)data[i] | ((unsigned long)data[i + 1] << 8) |
                                 ((unsigned long)data[i + 2] << 16) | ((unsigned long)data[i + 3] << 24);
        const bool last = i + 4 == length;
        // One test for both rules: the last character must be zero and the others must not be.
        if (last != (ch == 0)) {
            faultAt = i;
            rule = last ? "a comment ends with a NUL character" : "a comment holds a NUL character before its end";
            return false;
        }
        if (last)
            break;
        // The longest form, \U and eight digits, needs 11 bytes with its terminator.
        char escaped[16];
        // The backslash is escaped as well, so that one in the comment cannot be taken for the
        // start of an escape.
        if (ch < 0x20 || ch == 0x7F || ch == '\\') {
            snprintf(escaped, sizeof(escaped), "\\x%02lX", ch);
            text += escaped;
        } else if (!kavriUtf8Append(text, ch)) {
            snprintf(escaped, sizeof(escaped), "\\U%08lX", ch);
            text += escaped;
        }
    }
    return true;
}

// The length counts bytes, including the closing NUL: 0008 is one character and the NUL. Zero is
// refused because there would be no room for that NUL.
bool Reader::readComment(KavriCommand &cmd, size_t &pos, size_t end)
{
    long length = 0;
    if (end - pos < 4 || !digits(pos, 4, length))
        return fail(pos, "a comment's length is four decimal digits");
    pos += 4;
    if ((size_t)length > end - pos)
        return fail(cmd.offset + 4, "the comment's length runs past its packet");
    if (length % 4 != 0 || length == 0)
        return fail(cmd.offset + 4, "a comment's length is a whole number of 4-byte characters");
    // Points into the caller's stream rather than at a copy, as it does for track records and
    // panels.
    cmd.data = s_ + pos;
    cmd.dataSize = (size_t)length;
    size_t faultAt = 0;
    const char *rule = nullptr;
    if (!commentText(cmd.data, cmd.dataSize, cmd.text, faultAt, rule))
        return fail(pos + faultAt, rule);
    pos += (size_t)length;
    // Tested last, so a malformed comment inside a card is reported for its form first.
    if (inCard_)
        return fail(cmd.offset, "a comment comes inside a card");
    return true;
}

bool Reader::readCardSize(KavriCommand &cmd, size_t &, size_t)
{
    if (inCard_)
        return fail(cmd.offset, "a card size comes inside a card");
    return true;
}

bool Reader::readStartOfPage(KavriCommand &cmd, size_t &pos, size_t end)
{
    if (end - pos < 1 || s_[pos] != 'Z')
        return fail(pos, "the start of page is X followed by Z");
    pos++;
    // A card without graphics, such as an encode-only one, is simply ended by the next start of
    // page.
    if (inCard_ && graphics_)
        return fail(cmd.offset, "a new card starts before the end of page of the last one");
    // All of this changes before the report, so the start of page already carries the new card's
    // number.
    inCard_ = true;
    graphics_ = encodeOnly_ = false;
    card_++;
    side_ = 0;
    offsetValue_ = 0;
    return true;
}

bool Reader::readCoercivity(KavriCommand &cmd, size_t &, size_t)
{
    // 1 for w, 0 for W.
    cmd.value = cmd.letter == 'w';
    return needCard(cmd);
}

bool Reader::readMagTrack(KavriCommand &cmd, size_t &pos, size_t end)
{
    if (!needCard(cmd))
        return false;
    if (end - pos < 3)
        return fail(pos, "a track record has a track digit, a density and a length");
    // Keeps the digit as its character code, so track 2 gives 50.
    cmd.value = s_[pos];
    cmd.density = s_[pos + 1];
    const size_t length = s_[pos + 2];
    if (cmd.value < '1' || cmd.value > '3')
        return fail(pos, "a track record's digit is 1, 2 or 3");
    pos += 3;
    // The length byte lies six bytes after the ESC, behind the letter, the digit and the density.
    // A length of 0 is accepted as an empty record.
    if (length > end - pos)
        return fail(cmd.offset + 6, "the track record's length runs past its packet");
    cmd.data = s_ + pos;
    cmd.dataSize = length;
    pos += length;
    return true;
}

bool Reader::readEncodeOnly(KavriCommand &cmd, size_t &, size_t)
{
    if (!needCard(cmd))
        return false;
    if (graphics_)
        return fail(cmd.offset, "an encode-only command comes after the start of graphics");
    encodeOnly_ = true;
    return true;
}

// Leaves encodeOnly_ set, so ordinary card commands remain refused until the next start of page.
bool Reader::readEncodeEnd(KavriCommand &cmd, size_t &, size_t)
{
    if (!needCard(cmd))
        return false;
    if (!encodeOnly_)
        return fail(cmd.offset, "an end of encoding comes without an encode-only command");
    return true;
}

bool Reader::readOffset(KavriCommand &cmd, size_t &pos, size_t end)
{
    if (!needCard(cmd))
        return false;
    const bool negative = end - pos >= 1 && s_[pos] == '-';
    long magnitude = 0;
    // A minus sign adds one byte to what is needed: 0012 takes four and gives 12, -0012 takes five
    // and gives -12.
    if (end - pos < 4u + negative || !digits(pos + negative, 4, magnitude))
        return fail(pos, "an offset is an optional minus sign and four decimal digits");
    pos += 4 + negative;
    cmd.value = (int)(negative ? -magnitude : magnitude);
    // Panels work out their leading blanks from the offset, so it must not change once they can
    // appear.
    if (graphics_)
        return fail(cmd.offset, "an offset comes after the start of graphics");
    offsetValue_ = cmd.value;
    return true;
}

bool Reader::readStartOfGraphics(KavriCommand &cmd, size_t &pos, size_t end)
{
    if (!needCard(cmd))
        return false;
    if (end - pos < 2)
        return fail(pos, "the start of graphics carries a type code and a print heat");
    if (graphics_)
        return fail(cmd.offset, "a second start of graphics in one card");
    cmd.value = s_[pos];
    cmd.heat = s_[pos + 1];
    pos += 2;
    graphics_ = true;
    return true;
}

bool Reader::readPanelStart(KavriCommand &cmd, size_t &pos, size_t end)
{
    return needGraphics(cmd) && panel(cmd, pos, end);
}

// Needs no card check, because inPanel_ is set only by a panel that passed needGraphics().
bool Reader::readPanelEnd(KavriCommand &cmd, size_t &, size_t)
{
    if (!inPanel_)
        return fail(cmd.offset, "an end of panel comes without a panel");
    inPanel_ = false;
    return true;
}

bool Reader::readFlip(KavriCommand &cmd, size_t &, size_t) { return needGraphics(cmd); }

void Reader::turnCardOver() { side_ ^= 1; }

bool Reader::readEndOfPage(KavriCommand &cmd, size_t &, size_t)
{
    if (!needCard(cmd))
        return false;
    if (!graphics_)
        return fail(cmd.offset, "an end of page comes without a start of graphics");
    return true;
}

// card_ stays as it is, so that the next start of page counts on from it.
void Reader::closeCard()
{
    inCard_ = graphics_ = false;
    side_ = 0;
}

// The panel-start text "C<code>,<heat>,<vertical>,<half end>;" and the records after it,
// each checked against its own data, up to the end-of-panel command.
bool Reader::panel(KavriCommand &cmd, size_t &pos, size_t end)
{
    if (end - pos < 2 || s_[pos + 1] != ',')
        return fail(pos, "a panel start names its panel with one code byte and a comma");
    cmd.code = (char)s_[pos];
    pos += 2;
    long heat = 0;
    if (!decimal(pos, end, ',', heat))
        return fail(pos, "a panel's heat is a decimal number and a comma");
    if (!decimal(pos, end, ',', cmd.vertical))
        return fail(pos, "a panel's vertical start is a decimal number and a comma");
    if (!decimal(pos, end, ';', cmd.halfEnd))
        return fail(pos, "a panel's last field is a decimal number and a semicolon");
    cmd.heat = (int)heat;
    if (cmd.heat < -99 || cmd.heat > 99)
        return fail(cmd.offset, "a panel's heat lies within -99..99");
    if (kavriPanelLetter(cmd.code) == '?')
        return fail(cmd.offset + 4, "unknown panel code");
    // A panel covers at most the printable lines of the larger card: a CR79 card's lines are
    // not held to its own size, since the printer takes what the larger card can hold.
    const KavriCardGeometry &card = kavriCardGeometry(false);
    // Image panels place their first line by their leading blanks, given in half lines and
    // less twice the image offset; the overlay's field is a shift and it starts at the top.
    if (cmd.code == '4')
        cmd.leading = 0;
    else {
        // With an image offset of 3 the O value is -12. Ten leading blanks are then sent as 2 x 10
        // - 2 x 3 = 14, and 14 / 2 + 12 / 4 gives 10 again. A negative vertical start can
        // therefore be valid: -4 gives 1 here.
        cmd.leading = cmd.vertical / 2 - offsetValue_ / 4;
        // The odd case needs its own test, since the division above has already dropped the half
        // line.
        if (cmd.vertical % 2 != 0 || cmd.leading < 0)
            return fail(cmd.offset, "a panel's vertical start is twice a number of leading blank lines");
    }
    if ((size_t)cmd.leading > card.lines)
        return fail(cmd.offset, "a panel's leading blank lines run past the card");
    cmd.data = s_ + pos;
    size_t lines = 0;
    while (true) {
        // Tested before anything else and not consumed, so the end of panel is read and reported
        // as a command of its own. ESC cannot be mistaken for a record, which starts with 0x8F. A
        // panel with no records is accepted.
        if (end - pos >= 4 && s_[pos] == kEsc && s_[pos + 1] == 0 && s_[pos + 2] == 2 && s_[pos + 3] == 'c')
            break;
        if (pos >= end)
            return fail(pos, "the panel's packet ends without its end-of-panel command");
        if (s_[pos] != 0x8F)
            return fail(pos, "a panel record starts with 0x8F");
        if (end - pos < kKavriRecordSize)
            return fail(pos, "a panel record is cut short (a record is 476 bytes)");
        // The record is the 0x8F mark, a repeat count, 15 head bytes, 384 data bytes from byte 17
        // and 75 tail bytes from byte 401: 1 + 1 + 15 + 384 + 75 = 476.
        const unsigned char *record = s_ + pos;
        const unsigned char *data = record + 17;
        for (size_t k = 0; k < 15; k++)
            if (record[2 + k] != (unsigned char)(data[368 + k] << 4))
                return fail(pos + 2 + k, "a record's head byte is not the low nibble of its data byte 368 + k moved up");
        for (size_t k = 0; k < 75; k++)
            if (record[17 + 384 + k] != (data[k] >> 4))
                return fail(pos + 401 + k, "a record's tail byte is not the high nibble of its data byte k moved down");
        // The count is of repeats after the first line, so 0 is one line and 255 is 256.
        lines += (size_t)record[1] + 1;
        // Checked at every record, so the fault points at the repeat count that went too far:
        // after 1000 leading blanks a first count of 10 just fits, at 1011 lines, and 11 does not.
        if ((size_t)cmd.leading + lines > card.lines)
            return fail(pos + 1, "the panel's lines (leading blanks and repeat counts) run past the card");
        cmd.records++;
        pos += kKavriRecordSize;
    }
    // A whole number of records, without the end-of-panel command.
    cmd.dataSize = (size_t)(s_ + pos - cmd.data);
    cmd.lines = lines;
    inPanel_ = true;
    return true;
}

} // namespace

// Checks framing only and leaves the bodies to the visitor. A visitor that returns false ends the
// walk with true, since stopping is not a framing fault; an empty stream is true as well. fault
// may be null and is written only on failure.
bool kavriWalkPackets(const unsigned char *s, size_t n, const KavriPacketVisitor &visit, KavriFault *fault)
{
    size_t at = 0;
    while (at < n) {
        // A header starts with ESC, so a zero here can only be padding.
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
        if (n - at < 8 || s[at] != kEsc || s[at + 1] != '_' || s[at + 2] != '0' || s[at + 3] != '0')
            rule = "a packet header (ESC _ 0 0 and a 4-byte length) is expected here";
        else {
            len = ((size_t)s[at + 4] << 24) | ((size_t)s[at + 5] << 16) | ((size_t)s[at + 6] << 8) | s[at + 7];
            // Compared with what is left rather than added to at, so a huge length cannot wrap
            // around. The header test has made sure that n - at is at least 8.
            if (len > n - at - 8)
                rule = "the packet length runs past the end of the stream";
        }
        if (rule) {
            if (fault)
                *fault = {at, rule};
            return false;
        }
        // An empty packet is passed on too; Reader is what refuses it.
        if (!visit(at, len, false))
            return true;
        at += 8 + len;
    }
    return true;
}

// True also when the visitor stopped early. fault may be null and is left alone on success.
bool kavriReadStream(const unsigned char *data, size_t size, const KavriVisitor &visit, KavriFault *fault)
{
    KavriFault f;
    Reader r(data, size, visit);
    bool ok = r.run(f);
    if (!ok && fault)
        *fault = f;
    return ok;
}

// Commands read before a fault are kept. Their data pointers lead into the given bytes, which must
// live as long as the result is used.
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

// The '?' doubles as the test for an unknown code in panel(), so no row of the table may use it as
// a letter.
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

// Each data byte holds two levels, which lie a whole kKavriLineBytes apart in the result: a first
// byte of 0xA7 gives levels[0] = 7 and levels[kKavriLineBytes] = 10. levels must have room for
// twice kKavriLineBytes. The head and tail bytes are skipped, as they only repeat nibbles of the
// data.
void kavriRecordLevels(const unsigned char *record, unsigned char *levels)
{
    const unsigned char *d = record + 17;
    for (size_t i = 0; i < kKavriLineBytes; i++) {
        levels[i] = d[i] & 0x0F;
        levels[i + kKavriLineBytes] = d[i] >> 4;
    }
}

// The reference is to a constant of this file and stays valid.
const KavriCardGeometry &kavriCardGeometry(bool cr79) { return cr79 ? kCr79 : kCr80; }

int kavriCardColumn(const KavriCardGeometry &g, unsigned headPosition)
{
    // Pixel x of a line lands on head position 751 - width + left + x, at card column left + x.
    long col = (long)headPosition - 751 + (long)g.width;
    return col >= 0 && col < (long)g.width ? (int)col : -1;
}
