// The track texts of a card held against what the RIP's encoder writes
// exactly.  The rules and the walk through the escapes are the RIP's own
// (KavriRipMagCheckTracks); this side turns a fault into a message.

#include "frontend/track_check.h"

#include <stdio.h>

#include <string>

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/urldecode.h"
#include "rip/mag/track_rules.h"
#include "rip/text/utf8.h"

namespace {

// 'shown()' - A character for a message: itself in quotes, then its code.
std::string shown(unsigned long ch)
{
    std::string s = "'";
    // A zero would end the text before msgtext() escapes it.
    if (ch == 0)
        s += "\\x00";
    else if (!kavriUtf8Append(s, ch))
        s += '?';
    s += "' (";
    char code[16];
    snprintf(code, sizeof(code), ch <= 0xFF ? "0x%02lX" : "U+%04lX", ch);
    s += code;
    s += ')';
    return msgtext(s.c_str());
}

// 'takes()' - What a track takes, for a message.
std::string takes(const MagTrackRule &r)
{
    char count[64];
    if (r.bHexPairs) {
        snprintf(count, sizeof(count), "at most %lu bytes", (unsigned long)r.dwMaxChars);
        return std::string("pairs of hexadecimal digits, each a byte, ") + count;
    }
    snprintf(count, sizeof(count), ", at most %lu characters", (unsigned long)r.dwMaxChars);
    return shown(r.dwFirst) + " to " + shown(r.dwLast) + count;
}

std::string fault_text(const MagTrackFault &f)
{
    char where[96];
    if (f.iTrack && f.iTrack != f.iText)
        snprintf(where, sizeof(where), "track %d, character %lu (which goes to track %d): ", f.iText,
                 (unsigned long)f.dwPosition + 1, f.iTrack);
    else
        snprintf(where, sizeof(where), "track %d, character %lu: ", f.iText, (unsigned long)f.dwPosition + 1);
    const std::string at = where;
    switch (f.dwFault) {
    case MAG_FAULT_CHARACTER:
        return at + shown(f.dwChar) + " is not one the track takes: " + takes(f.rule);
    case MAG_FAULT_LENGTH:
        return at + "one more than the track takes: " + takes(f.rule);
    case MAG_FAULT_HEX_DIGIT:
        return at + shown(f.dwChar) + " is not a hexadecimal digit; the track takes " + takes(f.rule);
    case MAG_FAULT_ODD_DIGITS:
        return at + "the last hexadecimal digit has no partner; the track takes " + takes(f.rule);
    case MAG_FAULT_ESCAPE:
        return at + shown(f.dwChar) + " and " + shown(f.dwNext) +
               " are no escape (~1, ~2, ~3, ~d, ~T, ~I, ~t or ~i), so the rest of the text would be lost";
    case MAG_FAULT_OPEN_ESCAPE:
        return at + "the text ends in " + shown(f.dwChar) + ", which would swallow the next track's selector";
    case MAG_FAULT_METADATA: {
        char text[256];
        if (f.bOpenBefore)
            snprintf(text, sizeof(text),
                     "track %d: every card side hands the tracks over again, and the ~d metadata of the side "
                     "before still holds them, so they would go into it (~d metadata works for a job of one "
                     "card side)",
                     f.iText);
        else
            snprintf(text, sizeof(text),
                     "track %d: its text would go into the metadata that ~d opened in an earlier track "
                     "(give ~d in the last track)",
                     f.iText);
        return text;
    }
    case MAG_FAULT_FORMAT:
        return at + "the track's encoding mode and format cannot encode any text";
    default: {
        char text[96];
        snprintf(text, sizeof(text), "track %d: the printer encodes no magnetic stripes", f.iText);
        return text;
    }
    }
}

// 'check()' - The texts handed over the given number of times in a row; "" or the reason.
std::string check(HKAVRIRIP h, const wchar_t *const texts[3], DWORD handOvers)
{
    const LPCWSTR given[3] = {texts[0], texts[1], texts[2]};
    MagTrackFault fault;
    if (KavriRipMagCheckTracks(h, given, handOvers, &fault) == MAG_FAULT_NONE)
        return "";
    return fault_text(fault);
}

} // namespace

std::string kavriCheckTracks(HKAVRIRIP h, const wchar_t *const texts[3]) { return check(h, texts, 1); }

bool kavriCheckJobTracks(void)
{
    const char *options[3] = {Opt_magtrack1, Opt_magtrack2, Opt_magtrack3};
    const int *given[3] = {&OptSet_magtrack1, &OptSet_magtrack2, &OptSet_magtrack3};
    std::wstring decoded[3];
    const wchar_t *texts[3] = {};
    for (int t = 0; t < 3; t++) {
        if (!*given[t])
            continue;
        const std::string why = kavriUrlDecode(options[t], &decoded[t]);
        if (!why.empty()) {
            error("Kavri %s: MagTrack%d cannot be decoded: %s\n", kavrimodel, t + 1, msgtext(why.c_str()));
            return false;
        }
        texts[t] = decoded[t].c_str();
    }
    // The back of a two-sided card hands the same texts over again before the card is sent.
    const std::string why = check(hKavriRip, texts, Opt_printbothsides ? 2 : 1);
    if (!why.empty()) {
        error("Kavri %s: the magnetic tracks cannot be encoded as given: %s\n", kavrimodel, msgtext(why.c_str()));
        return false;
    }
    return true;
}
