// Encoding of the track texts into the printer's bit-level track records, and
// the commands of the magnetic block.

#include "rip/mag/magnetics.h"
#include "rip/mag/track_rules.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "rip/core/page_flow.h"
#include "rip/printer/printer.h"
#include "rip/platform/platform.h"

namespace {

enum class Parity { None, Even, Odd };

constexpr int kNone = -1;
constexpr DWORD kCardDpi = 300;
constexpr DWORD kTracks = 3;
constexpr DWORD kShiftLeftBit = 0x10;  // dwFeatureCaps/Flags: shift the track data left
constexpr DWORD kPassThruBit = 0x1000; // dwFeatureCaps/Flags: pass-through data allowed
constexpr DWORD kCoercivityCapBit = 0x80;
constexpr DWORD kLowCoercivityBit = 0x80;
constexpr DWORD kEncodesBit = 0x8000; // dwPageCaps

// One bit of a format-word group and the fact it stands for.
struct GroupBit {
    DWORD bit;
    int value;
};

// Density group: bits per inch (0: the track's own wMagTrackBpi) and the lead-in and lead-out zeros.
struct DensityBit {
    DWORD bit;
    WORD bpi;
    WORD leadIn;
    WORD leadOut;
};
constexpr DensityBit kDensity[] = {{0x1, 75, 22, 0}, {0x2, 128, 40, 32}, {0x4, 210, 62, 0}, {0x8, 0, 62, 0}};
constexpr GroupBit kLrc[] = {{0x100, kNone}, {0x200, 0x00}, {0x400, 0xFF}};
constexpr GroupBit kCharBits[] = {{0x10000, 5}, {0x20000, 7}, {0x40000, 8}};
constexpr GroupBit kParity[] = {{0x100000, (int)Parity::None}, {0x200000, (int)Parity::Even}, {0x400000, (int)Parity::Odd}};
constexpr GroupBit kOffset[] = {{0x1000000, 0x00}, {0x2000000, 0x20}, {0x4000000, 0x30}};

// How one track is encoded.  Lead-in and lead-out are in stream order.
struct TrackParams {
    DWORD maxBytes;      // M
    DWORD bpi;           // sent as its low 8 bits
    DWORD leadIn;
    DWORD leadOut;
    int lrcStart;        // kNone: no LRC
    DWORD charBits;      // c, parity bit included
    Parity parity;
    BYTE offset;
    int startSentinel;   // kNone: none; never part of the LRC
    int endSentinel;
    bool fillUnused;     // unused character places become 0x00 characters
    bool reversed;       // characters last to first, most significant bit first
    bool hexInput;       // two hexadecimal digits per byte
    bool shiftLeft;      // may get zero bytes ahead of the data
    BYTE digit;          // 0: 0x30 + track number
    bool formatGroups;   // all groups from the format word
    bool densityGroup;   // only the density group from the format word
};

// The fixed facts of each encoding mode, indexed by dwEncodingMode.  JIS sends its 64 zero
// bits first because its stream runs backwards.
constexpr TrackParams kModes[] = {
    /* ISO */ {127, 0, 0, 0, kNone, 0, Parity::None, 0, kNone, kNone, false, false, false, false, 0, true, false},
    /* custom */ {127, 0, 0, 0, kNone, 0, Parity::None, 0, kNone, kNone, false, false, false, false, 0, true, false},
    /* raw */ {254, 40, 0, 0, kNone, 8, Parity::None, 0, kNone, kNone, false, false, true, false, 0, false, true},
    /* JIS */ {80, 210, 64, 0, 0x00, 8, Parity::Even, 0, 0x7F, 0x7F, true, true, false, false, '2', false, false},
};
constexpr DWORD kModeCount = sizeof kModes / sizeof kModes[0];

template <typename T, size_t N> const T *first_bit(const T (&group)[N], DWORD word)
{
    for (const T &g : group)
        if (word & g.bit)
            return &g;
    return nullptr;
}

BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// 'track_params()' - Parameters of track t (1..3) in the given mode; FALSE when its format word lacks a group.
bool track_params(const DevMode &dm, DWORD mode, DWORD t, TrackParams *p)
{
    *p = kModes[mode];
    if (!p->digit)
        p->digit = (BYTE)('0' + t);
    const DWORD word = dm.dwMagTrackFormat[t - 1];
    const DensityBit *d = first_bit(kDensity, word);
    if (p->densityGroup) {
        if (d)
            p->bpi = d->bpi ? d->bpi : dm.wMagTrackBpi[t - 1];
        return true;
    }
    if (!p->formatGroups)
        return true;
    const GroupBit *lrc = first_bit(kLrc, word), *bits = first_bit(kCharBits, word);
    const GroupBit *parity = first_bit(kParity, word), *offset = first_bit(kOffset, word);
    if (!d || !lrc || !bits || !parity || !offset)
        return false;
    p->bpi = d->bpi ? d->bpi : dm.wMagTrackBpi[t - 1];
    p->leadIn = d->leadIn;
    p->leadOut = d->leadOut;
    p->lrcStart = lrc->value;
    p->charBits = (DWORD)bits->value;
    p->parity = (Parity)parity->value;
    p->offset = (BYTE)offset->value;
    p->shiftLeft = (dm.dwFeatureCaps & dm.dwFeatureFlags & kShiftLeftBit) != 0;
    return true;
}

// 'max_places()' - Character places N of a track record, or -1 when the buffers or the mode cannot hold one.
long max_places(const TrackParams &p, DWORD size)
{
    if (size < p.maxBytes)
        return -1;
    const long N = ((long)(8 * p.maxBytes) - (long)p.leadIn - (long)p.leadOut) / (long)p.charBits;
    return N < 0 || N > (long)size ? -1 : N;
}

bool is_hex_digit(DWORD ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

BYTE with_parity(BYTE ch, DWORD c, Parity parity)
{
    const BYTE bit = (BYTE)(1u << (c - 1));
    const int ones = __builtin_popcount(ch & (bit - 1));
    const bool set = parity == Parity::Odd ? (ones % 2 == 0) : (ones % 2 == 1);
    return set ? (BYTE)(ch | bit) : (BYTE)(ch & ~bit);
}

// 'write_all()' - Appends bytes to the file; FALSE unless all were taken.
bool write_all(OemFile *f, const void *data, DWORD n)
{
    DWORD written = 0;
    return n == 0 || (OemFileWrite(f, data, n, &written) && written == n);
}

// 'encode_track()' - Builds the character list of one text in 'chars', packs it into 'bits' and
// appends the track record to the file.  Both work areas hold 'size' bytes.
BOOL encode_track(PDEV *pdev, const TrackParams &p, const MagTrackRule &rule, const BYTE *text, DWORD size,
                  BYTE *chars, BYTE *bits, OemFile *f)
{
    const DWORD M = p.maxBytes, c = p.charBits;
    const long N = max_places(p, size);
    if (N < 0)
        return fail(ERROR_INVALID_DATA);

    // Places for the end sentinel and the LRC are held back while the text is taken.
    long placed = 0, held = 0;
    if (p.startSentinel != kNone) {
        if (N < 1)
            return fail(ERROR_INVALID_DATA);
        chars[placed++] = (BYTE)p.startSentinel;
    }
    for (int trailer : {p.endSentinel, p.lrcStart}) {
        if (trailer == kNone)
            continue;
        if (placed + held >= N)
            return fail(ERROR_INVALID_DATA);
        held++;
    }
    // Only a text the track carries exactly is encoded: nothing is cut, masked or guessed.
    const size_t length = strnlen(reinterpret_cast<const char *>(text), size);
    DWORD taken = 0;
    for (size_t i = 0; i < length; i++)
        if (OemMagRuleAddChar(&rule, &taken, text[i]) != MAG_FAULT_NONE)
            return fail(ERROR_INVALID_DATA);
    if (OemMagRuleEnd(&rule, taken) != MAG_FAULT_NONE)
        return fail(ERROR_INVALID_DATA);
    for (size_t i = 0; placed + held < N && i < length;) {
        BYTE v;
        if (p.hexInput) {
            if (i + 1 >= length)
                break; // a lone digit at the end is dropped
            const char pair[3] = {(char)text[i], (char)text[i + 1], 0};
            v = (BYTE)strtol(pair, nullptr, 16);
            i += 2;
        } else {
            v = text[i++];
        }
        chars[placed++] = (BYTE)(v - p.offset);
    }
    if (p.endSentinel != kNone)
        chars[placed++] = (BYTE)p.endSentinel;
    if (p.lrcStart != kNone) {
        BYTE lrc = (BYTE)p.lrcStart;
        for (long k = p.startSentinel != kNone ? 1 : 0; k < placed; k++)
            lrc ^= chars[k];
        chars[placed++] = lrc;
    }
    if (p.fillUnused)
        while (placed < N)
            chars[placed++] = 0x00;
    if (p.parity != Parity::None)
        for (long k = 0; k < placed; k++)
            chars[k] = with_parity(chars[k], c, p.parity);

    // Bits fill each byte from its least significant bit.
    memset(bits, 0, M);
    DWORD pos = p.leadIn;
    for (long k = 0; k < placed; k++) {
        const BYTE ch = chars[p.reversed ? placed - 1 - k : k];
        for (DWORD b = 0; b < c; b++, pos++) {
            const DWORD bit = p.reversed ? c - 1 - b : b;
            if (ch & (1u << bit))
                bits[pos >> 3] |= (BYTE)(1u << (pos & 7));
        }
    }
    DWORD m = (pos + 7) / 8;
    const DWORD padded = m * 8 - pos;
    if (p.leadOut > padded)
        m += (p.leadOut - padded + 7) / 8;

    // Shift-left: the data starts where the track would start on a card of this length.
    DWORD pad = 0;
    if (p.shiftLeft) {
        long long E = ((long long)pdev->szlPaperPx.cy * p.bpi / kCardDpi - p.leadIn) / 8;
        if (E > (long long)M)
            E = M;
        if ((long long)m < E)
            pad = (DWORD)(E - m);
    }

    static const BYTE zeros[254] = {};
    const BYTE head[MAG_RECORD_HEAD_LEN] = {0x1B, 0x00, 0x02, 'm', p.digit, (BYTE)p.bpi, (BYTE)(m + pad)};
    if (!write_all(f, head, sizeof head) || !write_all(f, zeros, pad) || !write_all(f, bits, m))
        return FALSE;
    return TRUE;
}

// 'track_spoilt()' - Whether track t's capture for the card being sent lost a character.
bool track_spoilt(const PDEV *pdev, DWORD t)
{
    const DWORD stamp = pdev->mag.dwTrackSpoilt[t - 1];
    // Stamped with the page that captured it: this page, or the front of this two-sided card.
    const DWORD page = pdev->dwPageCount + 1;
    return stamp != 0 && (stamp == page || (stamp + 1 == page && (pdev->dwPageCount & 1) &&
                                            OemIsDuplexJob(pdev)));
}

OemFile *pass_thru_file(PDEV *pdev)
{
    const BufFamily &f = pdev->passThruBufs;
    return f.count >= 1 && f.pBuffers ? reinterpret_cast<OemFile *>(f.pBuffers) : nullptr;
}

BOOL send_command(PDEV *pdev, const BYTE *cmd, DWORD n)
{
    return OemSendHeaderPacket(pdev, PACKET_MAGNETIC, (LONG)n) && OemWritePrinterBytes(pdev, cmd, n);
}

} // namespace

extern "C" {

BOOL OemMagTrackRule(const DevMode *pdm, DWORD dwTrack, DWORD cbTrackBuffer, MagTrackRule *pRule)
{
    const DWORD mode = pdm ? pdm->dwEncodingMode : kModeCount;
    TrackParams p;
    if (!pRule || mode >= kModeCount || dwTrack < 1 || dwTrack > kTracks || !track_params(*pdm, mode, dwTrack, &p))
        return FALSE;
    const long N = max_places(p, cbTrackBuffer);
    long places = N;
    for (int extra : {p.startSentinel, p.endSentinel, p.lrcStart})
        if (extra != kNone)
            places--;
    if (N < 0 || places < 0 || cbTrackBuffer == 0)
        return FALSE;
    // The capture keeps at most cbTrackBuffer - 1 bytes of text (raw: two a byte).
    const long kept = (long)(cbTrackBuffer - 1) / (p.hexInput ? 2 : 1);
    const DWORD dataBits = p.charBits - (p.parity != Parity::None ? 1 : 0);
    const DWORD last = p.offset + (1u << dataBits) - 1;
    *pRule = {mode, p.offset, last < 0xFF ? last : 0xFF, (DWORD)(places < kept ? places : kept), p.charBits,
              p.parity != Parity::None, p.offset, p.hexInput};
    return TRUE;
}

DWORD OemMagRuleAddChar(const MagTrackRule *pRule, DWORD *pdwCount, DWORD dwChar)
{
    if (pRule->bHexPairs) {
        if (!is_hex_digit(dwChar))
            return MAG_FAULT_HEX_DIGIT;
        if (*pdwCount >= 2 * pRule->dwMaxChars)
            return MAG_FAULT_LENGTH;
    } else {
        if (dwChar < pRule->dwFirst || dwChar > pRule->dwLast)
            return MAG_FAULT_CHARACTER;
        if (*pdwCount >= pRule->dwMaxChars)
            return MAG_FAULT_LENGTH;
    }
    ++*pdwCount;
    return MAG_FAULT_NONE;
}

DWORD OemMagRuleEnd(const MagTrackRule *pRule, DWORD dwCount)
{
    return pRule->bHexPairs && dwCount % 2 ? MAG_FAULT_ODD_DIGITS : MAG_FAULT_NONE;
}

OemFile *OemMagEncodeData(PDEV *pdev)
{
    const BufFamily &tracks = pdev->magTrackBufs;
    OemFile *file = pass_thru_file(pdev);
    const DWORD mode = pdev->devmode.dwEncodingMode;
    if (!tracks.pBuffers || tracks.count != MAG_TRACK_BUFFERS || !file || mode >= kModeCount) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (OemFileGetSize(file) > 0)
        return file;

    const DWORD size = tracks.elemSize;
    BYTE *chars = tracks.pBuffers + (size_t)kTracks * size;
    BYTE *bits = chars + size;
    for (DWORD t = 1; t <= kTracks; t++) {
        const BYTE *text = tracks.pBuffers + (size_t)(t - 1) * size;
        const bool spoilt = track_spoilt(pdev, t);
        if (size == 0 || (text[0] == 0 && !spoilt))
            continue;
        TrackParams p;
        MagTrackRule rule;
        // A character the capture could not keep (above 0xFF, or past the buffer) spoils the track.
        BOOL ok = !spoilt && track_params(pdev->devmode, mode, t, &p) &&
                          OemMagTrackRule(&pdev->devmode, t, size, &rule)
                      ? encode_track(pdev, p, rule, text, size, chars, bits, file)
                      : fail(ERROR_INVALID_DATA);
        if (!ok) {
            // A half-written block must not go out with a later copy of the card.
            const DWORD error = GetLastError();
            OemFileErase(file);
            SetLastError(error);
            return nullptr;
        }
    }
    return file;
}

BOOL OemMagLowCoercivity(PDEV *pdev)
{
    const DevMode &dm = pdev->devmode;
    if (!(dm.dwFeatureCaps & kCoercivityCapBit))
        return TRUE;
    const BYTE cmd[] = {0x1B, 0x00, 0x02, (BYTE)((dm.dwFeatureFlags & kLowCoercivityBit) ? 'w' : 'W')};
    return send_command(pdev, cmd, sizeof cmd);
}

BOOL OemMagSendTrackData(PDEV *pdev)
{
    const DevMode &dm = pdev->devmode;
    OemFile *file = pass_thru_file(pdev);
    if (!file || OemFileGetSize(file) == 0 || !(dm.dwFeatureCaps & dm.dwFeatureFlags & kPassThruBit)) {
        file = OemMagEncodeData(pdev);
        if (!file)
            return FALSE;
    }
    const DWORD size = OemFileGetSize(file);
    if (size == 0)
        return TRUE;
    return OemSendHeaderPacket(pdev, PACKET_MAGNETIC, (LONG)size) && OemSendOemFile(pdev, file);
}

LONG OemMagEncodeOnly(PDEV *pdev)
{
    if (!OemSendSkipGraphics(pdev))
        return 0;
    const BYTE cmd[] = {0x1B, 0x00, 0x02, 'i', 0x1B, 0x00, 0x02, 'e'};
    return send_command(pdev, cmd, sizeof cmd) ? (LONG)sizeof cmd : -1;
}

BOOL OemMagnetics(PDEV *pdev)
{
    return OemMagLowCoercivity(pdev) && OemMagSendTrackData(pdev) && OemMagEncodeOnly(pdev) >= 0;
}

BOOL OemSendMagnetics(PDEV *pdev)
{
    if (!(pdev->devmode.dwPageCaps & kEncodesBit))
        return TRUE;
    return OemMagnetics(pdev);
}
}
