// The check of a card's track texts before it is ripped: the texts are walked
// through the escape grammar exactly as KavriRipMagEncode hands them to the
// parser, and every character that lands on a track is held against its rule.

#include "rip/mag/track_rules.h"

#include <wchar.h>

#include "rip/core/pdev.h"
#include "rip/text/tilde_text.h"

namespace {

constexpr int kTracks = 3;
constexpr DWORD kEncodesBit = 0x8000; // dwPageCaps: the printer encodes magnetic stripes
constexpr DWORD kMetaDataSelector = L'd';

// 406 bytes when the buffers are made for raw text, else 203, as the device makes them.
DWORD track_buffer_size(const PDEV *pdev)
{
    if (pdev->magTrackBufs.pBuffers && pdev->magTrackBufs.elemSize)
        return pdev->magTrackBufs.elemSize;
    return pdev->devmode.dwEncodingMode == 2 ? 406 : 203;
}

struct Walk {
    MagTrackRule rules[kTracks];
    BOOL ruleOk[kTracks];
    DWORD taken[kTracks] = {};     // characters (raw: digits) that landed on each track
    DWORD lastPos[kTracks] = {};   // where the last of them was, and in which text
    int lastText[kTracks] = {};
    DWORD lastChar[kTracks] = {};
    int text = 0;                  // the text being walked
    MagTrackFault fault = {};

    bool failed() const { return fault.dwFault != MAG_FAULT_NONE; }

    void set_fault(DWORD code, int track, DWORD pos, DWORD ch)
    {
        if (failed())
            return;
        fault.dwFault = code;
        fault.iText = text;
        fault.iTrack = track;
        fault.dwPosition = pos;
        fault.dwChar = ch;
        if (track >= 1)
            fault.rule = rules[track - 1];
    }

    void take(DWORD selector, WCHAR ch, ULONG pos)
    {
        if (failed() || selector < L'1' || selector > L'0' + kTracks)
            return;
        const int t = (int)(selector - L'0');
        if (!ruleOk[t - 1]) {
            set_fault(MAG_FAULT_FORMAT, t, pos, (DWORD)ch);
            return;
        }
        const DWORD code = OemMagRuleAddChar(&rules[t - 1], &taken[t - 1], (DWORD)ch);
        if (code != MAG_FAULT_NONE) {
            set_fault(code, t, pos, (DWORD)ch);
            return;
        }
        lastPos[t - 1] = pos;
        lastText[t - 1] = text;
        lastChar[t - 1] = (DWORD)ch;
    }
};

void on_char(void *ctx, DWORD selector, WCHAR ch, ULONG pos) { static_cast<Walk *>(ctx)->take(selector, ch, pos); }

// 'parse_text()' - One text object through the grammar, as the RIP draws it; the parser's result.
LONG parse_text(TildeState &state, Walk &walk, LPCWSTR text)
{
    STROBJ so = {};
    so.cGlyphs = (ULONG)wcslen(text);
    so.pwszOrg = const_cast<LPWSTR>(text);
    return OemTildeParse(&state, &so, nullptr, on_char, &walk);
}

} // namespace

extern "C" DWORD KavriRipMagCheckTracks(SURFOBJ *h, const LPCWSTR pszTexts[3], DWORD dwHandOvers,
                                        MagTrackFault *pFault)
{
    MagTrackFault none = {};
    MagTrackFault &out = pFault ? *pFault : none;
    out = {};
    const PDEV *pdev = h ? static_cast<const PDEV *>(h->dhpdev) : nullptr;
    if (!pdev || !pszTexts) {
        out.dwFault = MAG_FAULT_NO_ENCODER;
        return out.dwFault;
    }

    Walk walk;
    const DWORD size = track_buffer_size(pdev);
    for (int t = 1; t <= kTracks; t++)
        walk.ruleOk[t - 1] = OemMagTrackRule(&pdev->devmode, (DWORD)t, size, &walk.rules[t - 1]);

    // The walk starts where the device's parser stands: an escape runs on across pages.
    TildeState state = {pdev->bTildeActive, pdev->lTildeTop, pdev->lTildeBottom, pdev->dwTildeSelector};
    const bool openBefore = state.bActive && state.dwSelector == kMetaDataSelector;
    for (DWORD round = 0; round < (dwHandOvers ? dwHandOvers : 1) && !walk.failed(); round++) {
        // Each card side's hand-over starts the tracks afresh.
        for (int t = 0; t < kTracks; t++)
            walk.taken[t] = 0;
        for (int t = 1; t <= kTracks && !walk.failed(); t++) {
            const LPCWSTR text = pszTexts[t - 1];
            if (!text)
                continue;
            walk.text = t;
            if (text[0] && !(pdev->devmode.dwPageCaps & kEncodesBit)) {
                walk.set_fault(MAG_FAULT_NO_ENCODER, 0, 0, (DWORD)text[0]);
                break;
            }
            // Under an open ~d the selector and the text would only lengthen the metadata.
            if (state.bActive && state.dwSelector == kMetaDataSelector) {
                walk.set_fault(MAG_FAULT_METADATA, 0, 0, text[0] ? (DWORD)text[0] : 0);
                walk.fault.bOpenBefore = round > 0 || openBefore;
                break;
            }
            const WCHAR announce[3] = {L'~', (WCHAR)(L'0' + t), 0};
            parse_text(state, walk, announce);
            if (!text[0])
                continue;
            const LONG n = parse_text(state, walk, text);
            const LONG length = (LONG)wcslen(text);
            if (walk.failed())
                break;
            if (n >= 0 && n < length) {
                // The parser gave back the tilde at n and dropped everything from there.
                walk.set_fault(MAG_FAULT_ESCAPE, 0, (DWORD)n, (DWORD)text[n]);
                walk.fault.dwNext = (DWORD)text[n + 1];
                break;
            }
            if (state.bActive && state.dwSelector == 0)
                walk.set_fault(MAG_FAULT_OPEN_ESCAPE, 0, (DWORD)(length - 1), (DWORD)text[length - 1]);
        }
        for (int t = 1; t <= kTracks && !walk.failed(); t++) {
            if (walk.ruleOk[t - 1] && OemMagRuleEnd(&walk.rules[t - 1], walk.taken[t - 1]) != MAG_FAULT_NONE) {
                walk.text = walk.lastText[t - 1];
                walk.set_fault(MAG_FAULT_ODD_DIGITS, t, walk.lastPos[t - 1], walk.lastChar[t - 1]);
            }
        }
        if (walk.failed())
            walk.fault.dwHandOver = round;
    }
    out = walk.fault;
    return out.dwFault;
}
