// Track records back to text: the encoder's bit layouts read in reverse.

#include <stdio.h>

#include "tools/lib/track_decoder.h"

namespace {

struct Bits {
    const unsigned char *d;
    size_t n; // bits
    unsigned at(size_t i) const { return i < n ? (d[i / 8] >> (i % 8)) & 1u : 0u; }
};

void appendChar(std::string &s, unsigned v)
{
    v &= 0xFF;
    if (v >= 0x20 && v < 0x7F && v != '\\')
        s += (char)v;
    else {
        char hex[8];
        snprintf(hex, sizeof(hex), "\\x%02X", v);
        s += hex;
    }
}

unsigned ones(unsigned v)
{
    unsigned n = 0;
    for (; v; v >>= 1)
        n += v & 1;
    return n;
}

// Does the parity bit (bit c - 1) of v hold for the rule?
bool parityHolds(unsigned v, unsigned c, const char *rule)
{
    unsigned data = ones(v & ((1u << (c - 1)) - 1));
    unsigned bit = (v >> (c - 1)) & 1;
    if (rule[0] == 'o')
        return bit == ((data & 1) ? 0u : 1u);
    return bit == (data & 1);
}

// JIS: 64 zero bits, 72 characters of 8 bits last to first, each most significant bit
// first: start sentinel 7F, text, end sentinel 7F, LRC, zero characters; even parity.
bool decodeJis(const KavriCommand &r, const Bits &b, KavriTrackText &t)
{
    if (r.value != '2' || r.density != 210 || r.dataSize != 80)
        return false;
    std::vector<unsigned> ch(72);
    for (size_t k = 0; k < 72; k++) {
        unsigned v = 0;
        for (unsigned j = 0; j < 8; j++)
            v |= b.at(64 + 8 * k + j) << (7 - j);
        ch[71 - k] = v;
    }
    if ((ch[0] & 0x7F) != 0x7F)
        return false;
    bool parity = true;
    for (unsigned v : ch)
        parity = parity && parityHolds(v, 8, "even");
    size_t end = 1;
    while (end < 71 && (ch[end] & 0x7F) != 0x7F)
        end++;
    if (end >= 71)
        return false;
    unsigned lrc = 0;
    for (size_t i = 1; i <= end; i++)
        lrc ^= ch[i];
    bool zeros = true;
    for (size_t i = end + 2; i < 72; i++)
        zeros = zeros && ch[i] == 0;
    if (!zeros)
        return false;
    t.layout = "JIS";
    t.charBits = 8;
    t.parity = "even";
    t.lrc = "even";
    t.leadIn = 64;
    t.parityOk = parity;
    t.lrcOk = ((lrc ^ ch[end + 1]) & 0x7F) == 0;
    for (size_t i = 0; i <= end + 1; i++)
        t.characters.push_back(ch[i] & 0x7F);
    for (size_t i = 1; i < end; i++)
        appendChar(t.text, ch[i] & 0x7F);
    return true;
}

struct Layout {
    unsigned c;
    const char *parity; // "odd", "even", "none"
    const char *lrc;
};

// ISO and custom: lead-in zeros (after any whole zero bytes of shift-left padding), the
// characters first to last, least significant bit first, then zeros to the end.
// How a layout must fit: parity and LRC holding, also the text's sentinels, or anyhow
// (the track's usual layout, to show which checks fail).
enum class Fit { Checks, Sentinels, Anyhow };

bool decodeIso(const KavriCommand &r, const Bits &b, const Layout &l, unsigned P, unsigned Q, Fit fit,
               KavriTrackText &t)
{
    size_t first = 0;
    while (first < b.n && !b.at(first))
        first++;
    if (first >= b.n || first < P)
        return false;
    // The first character starts on P plus whole padding bytes, within c bits of its first one.
    size_t s = first - (first - P) % 8;
    if (first - s >= l.c)
        return false;
    size_t last = b.n - 1;
    while (!b.at(last))
        last--;
    size_t pad = (s - P) / 8;
    long room = 8 * ((long)r.dataSize - (long)pad) - (long)P - (long)Q; // n x c lies in (room - 8, room]
    const bool hasParity = l.parity[0] != 'n', hasLrc = l.lrc[0] != 'n';
    for (long n = (room - 8) / (long)l.c; n >= 1 && n * (long)l.c <= room; n++) {
        if (n * (long)l.c <= room - 8 || s + (size_t)n * l.c <= last || (hasLrc && n < 2))
            continue;
        std::vector<unsigned> ch((size_t)n);
        for (size_t k = 0; k < (size_t)n; k++)
            for (unsigned j = 0; j < l.c; j++)
                ch[k] |= b.at(s + k * l.c + j) << j;
        const unsigned mask = hasParity ? (1u << (l.c - 1)) - 1 : (1u << l.c) - 1;
        bool parity = true;
        if (hasParity)
            for (unsigned v : ch)
                parity = parity && parityHolds(v, l.c, l.parity);
        unsigned lrc = l.lrc[0] == 'o' ? 0xFF : 0x00;
        for (size_t k = 0; k + 1 < ch.size(); k++)
            lrc ^= ch[k];
        bool lrcOk = !hasLrc || ((lrc ^ ch.back()) & mask) == 0;
        if ((!parity || !lrcOk) && fit != Fit::Anyhow)
            continue;
        t.parityOk = parity;
        t.lrcOk = lrcOk;
        t.charBits = l.c;
        t.parity = l.parity;
        t.lrc = l.lrc;
        t.leadIn = (unsigned)s;
        size_t textChars = ch.size() - (hasLrc ? 1 : 0);
        for (unsigned &v : ch)
            v &= mask;
        t.characters = ch;
        // The ASCII offset is not sent: take the one that makes the text's own start and end
        // sentinels, else the usual one for the character size.
        t.asciiOffset = l.c == 5 ? 0x30u : l.c == 7 ? 0x20u : 0x00u;
        bool sentinels = false;
        for (unsigned off : {0x20u, 0x30u, 0x00u}) {
            unsigned a = (ch[0] + off) & 0xFF, z = (ch[textChars - 1] + off) & 0xFF;
            if ((a == '%' || a == ';') && z == '?') {
                t.asciiOffset = off;
                sentinels = true;
                break;
            }
        }
        if (fit == Fit::Sentinels && !sentinels)
            continue;
        for (size_t k = 0; k < textChars; k++)
            appendChar(t.text, ch[k] + t.asciiOffset);
        struct Standard {
            unsigned track, c, offset, density;
        };
        static const Standard kIso[] = {{1, 7, 0x20, 210}, {2, 5, 0x30, 75}, {3, 5, 0x30, 210}};
        t.layout = "custom";
        for (const Standard &iso : kIso)
            if (iso.track == t.track && iso.c == l.c && iso.offset == t.asciiOffset && iso.density == t.density &&
                l.parity[0] == 'o' && l.lrc[0] == 'e')
                t.layout = "ISO";
        return true;
    }
    return false;
}

} // namespace

KavriTrackText kavriDecodeTrack(const KavriCommand &r)
{
    KavriTrackText t;
    t.track = r.value >= '1' && r.value <= '3' ? (unsigned)(r.value - '0') : 0;
    t.density = r.density;
    Bits b{r.data, r.data ? r.dataSize * 8 : 0};
    if (b.n == 0) {
        t.layout = "raw";
        t.parity = t.lrc = "none";
        return t;
    }
    if (decodeJis(r, b, t))
        return t;
    // Lead-in and lead-out by density; a custom density has the 210-bpi lead-in.
    unsigned P = 62, Q = 0;
    if (r.density == 75)
        P = 22;
    else if (r.density == 128)
        P = 40, Q = 32;
    // Parity bits tell the layouts apart best; without them an LRC alone holds by chance
    // too often, so the text's own sentinels are asked for first, and then whole bytes.
    const unsigned sizes[3] = {t.track == 1 ? 7u : 5u, t.track == 1 ? 5u : 7u, 8u};
    const unsigned bytesFirst[3] = {8u, 7u, 5u};
    struct Pass {
        const char *parity;
        const unsigned *sizes;
        Fit fit;
    };
    const Pass passes[] = {{"odd", sizes, Fit::Checks},
                           {"even", sizes, Fit::Checks},
                           {"none", sizes, Fit::Sentinels},
                           {"none", bytesFirst, Fit::Checks}};
    for (const Pass &pass : passes)
        for (size_t i = 0; i < 3; i++)
            for (const char *lrc : {"even", "odd", "none"}) {
                if (pass.parity[0] == 'n' && lrc[0] == 'n')
                    continue; // nothing to check: shown as raw bytes
                Layout l{pass.sizes[i], pass.parity, lrc};
                if (decodeIso(r, b, l, P, Q, pass.fit, t) ||
                    ((P != 62 || Q != 0) && decodeIso(r, b, l, 62, 0, pass.fit, t)))
                    return t;
            }
    // Nothing holds: the track's usual layout, with its failing checks, when its lead-in fits.
    Layout usual{sizes[0], "odd", "even"};
    if (decodeIso(r, b, usual, P, Q, Fit::Anyhow, t))
        return t;
    t = KavriTrackText();
    t.track = r.value >= '1' && r.value <= '3' ? (unsigned)(r.value - '0') : 0;
    t.density = r.density;
    t.layout = "raw";
    t.charBits = 8;
    t.parity = t.lrc = "none";
    for (size_t i = 0; i < r.dataSize; i++) {
        char hex[4];
        snprintf(hex, sizeof(hex), "%02x", r.data[i]);
        t.text += hex;
        t.characters.push_back(r.data[i]);
    }
    return t;
}
