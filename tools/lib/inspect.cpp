// kavri-inspect: lists, checks and pictures a KT4 printer stream.

#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "tools/lib/card_preview.h"
#include "tools/lib/inspect.h"
#include "tools/lib/track_decoder.h"

namespace {

// Turns a printer stream into a text listing or one JSON document, and optionally into PNG files.
// The input is read whole into memory first, because commands point into those bytes and the
// picture step goes over them a second time. The stream reader hands over one command at a time,
// and each is printed at once through either the describing or the JSON function; both decode
// magnetic tracks on the way. Pictures come last, after the listing has been flushed and checked.
// The soundness found by the reader decides the final exit status, even when the pictures succeed.
const char kUsage[] =
    "Usage: kavri-inspect [--json] [--png DIR] [FILE]\n"
    "Lists and checks a Kavri KT4 printer stream (the filter's output) read from FILE,\n"
    "or from standard input when FILE is - or missing.\n"
    "\n"
    "  --json      print the commands as one JSON document instead of the listing\n"
    "  --png DIR   write pictures into DIR: one PNG per panel of every card side, and\n"
    "              cardN-preview.png, the card as it will look (front and back side by side)\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 the stream is sound, 1 it is not (the first fault is named with its byte\n"
    "offset) or a file could not be read or written, 2 a usage error.\n";

// 'format()' - printf into a string of whatever length the values need: a track's text
// or a comment is never cut.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // Formatting runs twice: the first pass only measures, the second writes. A va_list is used up
    // by the first vsnprintf, so the second pass needs the copy taken beforehand.
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    // The measured length leaves out the terminating NUL, so the size passed is one more; that NUL
    // lands on the string's own terminator. An empty result or a formatting error (n negative)
    // gives an empty string.
    if (n > 0)
        vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

// 'utf8_length()' - Bytes of the well-formed UTF-8 sequence at text[i], 0 when there is none.
size_t utf8_length(const std::string &text, size_t i)
{
    // The index must lie inside the text. Leads C0 and C1 could only start overlong forms and F5
    // upwards would pass U+10FFFF, so they are refused here, as are ASCII and continuation bytes.
    const unsigned char lead = (unsigned char)text[i];
    size_t n;
    unsigned long cp;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, cp = lead & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is refused before any byte past the end is read.
    if (text.size() - i < n)
        return 0;
    for (size_t k = 1; k < n; k++) {
        const unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
        // 0xE9, a valid sequence of length 2.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Smallest code point for each length, indexed by n. E0 80 80 has the right shape but yields
    // 0, below 0x800, so it is overlong; ED A0 80 yields the surrogate D800 and is refused too.
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

const char *sideName(unsigned side) { return side ? "back" : "front"; }

std::string trackSummary(const KavriTrackText &t)
{
    // Raw tracks have no character layout, so parity, LRC and offset are left out and only the
    // text is given.
    if (t.layout == "raw")
        return format("raw bytes \"%s\"", t.text.c_str());
    std::string s = format("%s layout, %u-bit characters", t.layout.c_str(), t.charBits);
    s += format(", %s parity", t.parity.c_str());
    // The verdict is added only where a check exists: a 5-bit ISO track whose parity is right
    // starts "ISO layout, 5-bit characters, odd parity (holds)", while parity "none" gets no
    // verdict.
    if (t.parity != "none")
        s += t.parityOk ? " (holds)" : " (FAILS)";
    s += format(", %s LRC", t.lrc.c_str());
    if (t.lrc != "none")
        s += t.lrcOk ? " (holds)" : " (FAILS)";
    if (t.asciiOffset)
        s += format(", offset 0x%02X", t.asciiOffset);
    return s + ": \"" + t.text + "\"";
}

bool readAll(FILE *fp, std::vector<unsigned char> &data)
{
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        data.insert(data.end(), buf, buf + n);
    // fread returns 0 both at the end of the input and on an error; only ferror tells them apart.
    // Bytes read before an error stay in data.
    return !ferror(fp);
}

// Writes the pictures of the cards; false (with a message) when a file cannot be written.
bool writePictures(const std::vector<KavriCardPicture> &cards, const std::string &dir, FILE *out, FILE *err)
{
    // An existing path is accepted, so a second run into the same directory works and replaces
    // files of the same name.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(err, "kavri-inspect: cannot create '%s': %s\n", dir.c_str(), strerror(errno));
        return false;
    }
    for (const KavriCardPicture &card : cards) {
        // Panels are numbered from 1 separately for each side, so the first back panel is again
        // number 1. The number keeps names apart when a side has two panels with the same letter.
        unsigned index[2] = {0, 0};
        // Holds pointers to the images inside cards, not copies, so cards must stay unchanged
        // until the loop below is done.
        std::vector<std::pair<std::string, const KavriImage *>> files;
        for (const KavriPanelPicture &p : card.panels)
            files.push_back({format("card%u-%s-%u-%c.png", card.card, sideName(p.side), ++index[p.side & 1],
                                    kavriPanelLetter(p.code)),
                             &p.levels});
        files.push_back({format("card%u-preview.png", card.card), &card.preview});
        for (const auto &f : files) {
            std::string path = dir + "/" + f.first;
            if (f.second->empty())
                continue;
            if (!kavriWritePng(*f.second, path)) {
                fprintf(err, "kavri-inspect: cannot write '%s'\n", path.c_str());
                return false;
            }
            fprintf(out, "wrote %s\n", path.c_str());
        }
    }
    return true;
}

} // namespace

// Returns the text with its surrounding quotes, ready to be placed in a document. Plain characters
// and escapes advance by one byte at the foot of the loop; the branch for bytes from 0x80 moves
// the index itself and skips that step.
std::string kavriJsonString(const std::string &text)
{
    std::string s = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        if (c == '"' || c == '\\') {
            s += '\\';
            s += (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            s += format("\\u%04x", c);
        } else if (c >= 0x80) {
            // A JSON text is UTF-8: a byte outside a well-formed sequence is shown as \xHH.
            const size_t n = utf8_length(text, i);
            if (n == 0) {
                // The backslash is doubled in the output, so a stray byte FF is written as \\xFF
                // and a JSON parser reads it back as the four characters \xFF.
                s += format("\\\\x%02X", c);
                i++;
                continue;
            }
            s.append(text, i, n);
            i += n;
            continue;
        } else {
            s += (char)c;
        }
        i++;
    }
    return s + "\"";
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new command kind missing here; the "?" after the switch covers such a value at run time.
std::string kavriDescribeCommand(const KavriCommand &c)
{
    switch (c.kind) {
    case KavriCmd::NulBlock: return format("NUL block of %zu bytes", c.size);
    case KavriCmd::ZeroRun: return format("%zu zero bytes outside a packet", c.size);
    case KavriCmd::Comment: return "comment: \"" + c.text + "\"";
    case KavriCmd::CardSize: return "card size: CR79 (R)";
    case KavriCmd::StartOfPage: return format("start of page (X Z): card %u", c.card);
    case KavriCmd::Coercivity: return c.value ? "coercivity: low (w)" : "coercivity: high (W)";
    case KavriCmd::MagTrack:
        return format("magnetic track %c: %u bpi, %zu bytes, ", c.value, c.density, c.dataSize) +
               trackSummary(kavriDecodeTrack(c));
    case KavriCmd::EncodeOnly: return "encode only (i): the card is not printed";
    case KavriCmd::EncodeEnd: return "end of encoding (e)";
    case KavriCmd::Offset:
        // The sign turns round and four units make one line: a value of 8 is shown as an image
        // offset of -2 lines.
        return format("offset %c: %d (an image offset of %g lines)", c.letter, c.value, -c.value / 4.0);
    case KavriCmd::StartOfGraphics:
        return format("start of graphics (J): ribbon type %d (%s), print heat %d", c.value, kavriRibbonName(c.value),
                      c.heat);
    case KavriCmd::PanelStart:
        if (c.code == '4')
            return format("%s overlay (C4): heat %d, shift %ld, last field %ld; %zu records, %zu lines", sideName(c.side),
                          c.heat, c.vertical, c.halfEnd, c.records, c.lines);
        return format("%s panel C%c %s: heat %d, vertical start %ld, half-panel end %ld; %zu records, %zu lines, "
                      "%ld leading blank lines",
                      sideName(c.side), c.code, kavriPanelName(c.code), c.heat, c.vertical, c.halfEnd, c.records, c.lines,
                      c.leading);
    case KavriCmd::PanelEnd: return "end of panel (c)";
    // The command carries the side it leaves, so the other one is named: side 0 is reported as now
    // on the back.
    case KavriCmd::Flip: return format("flip (F): now on the %s", sideName(c.side ^ 1));
    case KavriCmd::EndOfPage: return format("end of page (j): card %u", c.card);
    }
    return "?";
}

// Builds one object, left open until the last line so that each kind can append its own members.
// Kinds without a case carry just the common ones, and letter, card and side are left out when the
// letter or card number is zero.
std::string kavriCommandJson(const KavriCommand &c)
{
    std::string j = format("{\"offset\": %zu, \"packet\": %zu, \"size\": %zu, \"command\": %s", c.offset,
                           c.packetOffset, c.size, kavriJsonString(kavriCommandName(c.kind)).c_str());
    if (c.letter)
        j += ", \"letter\": " + kavriJsonString(std::string(1, c.letter));
    if (c.card)
        j += format(", \"card\": %u, \"side\": %s", c.card, kavriJsonString(sideName(c.side)).c_str());
    switch (c.kind) {
    case KavriCmd::Comment: j += ", \"text\": " + kavriJsonString(c.text); break;
    case KavriCmd::Coercivity: j += c.value ? ", \"coercivity\": \"low\"" : ", \"coercivity\": \"high\""; break;
    case KavriCmd::Offset: j += format(", \"value\": %d", c.value); break;
    case KavriCmd::StartOfGraphics:
        j += format(", \"ribbonType\": %d, \"ribbon\": %s, \"printHeat\": %d", c.value,
                    kavriJsonString(kavriRibbonName(c.value)).c_str(), c.heat);
        break;
    case KavriCmd::PanelStart:
        j += format(", \"code\": %s, \"panel\": %s, \"heat\": %d, \"vertical\": %ld, \"halfEnd\": %ld, "
                    "\"records\": %zu, \"lines\": %zu, \"leadingBlanks\": %ld",
                    kavriJsonString(std::string(1, c.code)).c_str(), kavriJsonString(kavriPanelName(c.code)).c_str(), c.heat, c.vertical, c.halfEnd, c.records,
                    c.lines, c.leading);
        break;
    case KavriCmd::MagTrack: {
        KavriTrackText t = kavriDecodeTrack(c);
        // The track number is held as a character, so '2' - '0' gives the JSON number 2.
        j += format(", \"track\": %d, \"density\": %u, \"bytes\": %zu, \"layout\": %s, \"charBits\": %u, "
                    "\"parity\": %s, \"parityOk\": %s, \"lrc\": %s, \"lrcOk\": %s, \"asciiOffset\": %u, \"text\": %s",
                    c.value - '0', c.density, c.dataSize, kavriJsonString(t.layout).c_str(), t.charBits,
                    kavriJsonString(t.parity).c_str(), t.parityOk ? "true" : "false", kavriJsonString(t.lrc).c_str(),
                    t.lrcOk ? "true" : "false", t.asciiOffset, kavriJsonString(t.text).c_str());
        break;
    }
    default: break;
    }
    return j + "}";
}

// Closes only a file it opened itself; in, out and err stay open for the caller. Help returns as
// soon as it is met, so arguments after it are not checked.
int kavriInspectMain(int argc, char **argv, FILE *in, FILE *out, FILE *err)
{
    bool json = false;
    std::string pngDir, file;
    bool haveFile = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            fputs(kUsage, out);
            return 0;
        } else if (a == "--json")
            json = true;
        else if (a == "--png" && i + 1 < argc)
            pngDir = argv[++i];
        else if (a.rfind("--png=", 0) == 0 && a.size() > 6)
            pngDir = a.substr(6);
        else if ((a[0] != '-' || a == "-") && !haveFile) {
            // One input is accepted. A second name, an unknown option, or --png without a
            // directory falls through to the usage error.
            file = a;
            haveFile = true;
        } else {
            fprintf(err, "kavri-inspect: unknown or misplaced argument '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
#ifndef KAVRI_HAVE_PNG
    // Refused before any input is read, so nothing is listed when the pictures could not follow.
    if (!pngDir.empty()) {
        fprintf(err, "kavri-inspect: built without libpng, --png is not available\n");
        return 2;
    }
#endif

    std::vector<unsigned char> data;
    FILE *fp = in;
    if (haveFile && file != "-") {
        fp = fopen(file.c_str(), "rb");
        if (!fp) {
            fprintf(err, "kavri-inspect: cannot open '%s': %s\n", file.c_str(), strerror(errno));
            return 1;
        }
    }
    bool read = readAll(fp, data);
    if (fp != in)
        fclose(fp);
    if (!read) {
        fprintf(err, "kavri-inspect: cannot read '%s'\n", haveFile ? file.c_str() : "standard input");
        return 1;
    }

    unsigned cards = 0;
    bool first = true;
    if (json)
        fputs("{\"commands\": [", out);
    KavriFault fault;
    bool sound = kavriReadStream(
        data.data(), data.size(),
        [&](const KavriCommand &c) {
            // Counts every page start, including cards that are only encoded, so the total can
            // exceed the number of cards with pictures.
            if (c.kind == KavriCmd::StartOfPage)
                cards++;
            if (json) {
                // The comma goes before every command but the first, which keeps the array valid
                // for zero, one or many commands.
                fprintf(out, "%s\n  %s", first ? "" : ",", kavriCommandJson(c).c_str());
                first = false;
            } else
                fprintf(out, "%8zu  %s\n", c.offset, kavriDescribeCommand(c).c_str());
            return true;
        },
        &fault);
    // The document is closed even after a fault, with the fault as a member, so it still parses.
    // The plain listing gets its closing summary only when the stream is sound.
    if (json) {
        fprintf(out, "\n], \"bytes\": %zu, \"cards\": %u, \"sound\": %s", data.size(), cards, sound ? "true" : "false");
        if (!sound)
            fprintf(out, ", \"fault\": {\"offset\": %zu, \"rule\": %s}", fault.offset,
                    kavriJsonString(fault.rule).c_str());
        fputs("}\n", out);
    } else if (sound)
        fprintf(out, "%zu bytes, %u card%s, the stream is sound\n", data.size(), cards, cards == 1 ? "" : "s");
    if (!sound)
        fprintf(err, "kavri-inspect: fault at byte %zu: %s\n", fault.offset, fault.rule.c_str());
    // A listing or document cut short by a full disk or a closed pipe describes nothing.
    if (fflush(out) != 0 || ferror(out)) {
        fprintf(err, "kavri-inspect: cannot write the %s: %s\n", json ? "JSON document" : "listing", strerror(errno));
        return 1;
    }

    if (!pngDir.empty()) {
        std::vector<KavriCardPicture> pictures;
        // The result is not needed, since soundness is already known. Cards completed before a
        // fault are still rendered and written.
        kavriRenderCards(data.data(), data.size(), pictures);
        // In JSON mode the "wrote" lines go to the error stream, because anything after the
        // closing brace would spoil the document.
        if (!writePictures(pictures, pngDir, json ? err : out, err))
            return 1;
    }
    return sound ? 0 : 1;
}
