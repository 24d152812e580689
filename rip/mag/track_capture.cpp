// Track texts collected from the escape parser, one byte per character, or
// set whole by a pass-through escape.

#include <string.h>

#include "rip/mag/track_capture.h"
#include "rip/platform/platform.h"

namespace {

constexpr DWORD kTrackCount = 3;
constexpr DWORD kEncodesBit = 0x8000;   // dwPageCaps: the printer encodes magnetic stripes
constexpr DWORD kPassThruTextMax = 127; // text bytes a pass-through input may set

// 'track_text()' - Start of the text of track t (1-based), or null when the family has no such buffer.
BYTE *track_text(PDEV *pdev, DWORD t)
{
    const BufFamily &f = pdev->magTrackBufs;
    if (!f.pBuffers || f.elemSize == 0 || t < 1 || t > f.count)
        return nullptr;
    return f.pBuffers + (size_t)(t - 1) * f.elemSize;
}

} // namespace

extern "C" {

BOOL OemMagTrackAddChar(PDEV *pdev, DWORD dwTrack, BYTE b)
{
    BYTE *text = pdev ? track_text(pdev, dwTrack) : nullptr;
    if (!text)
        return FALSE;
    const DWORD size = pdev->magTrackBufs.elemSize;
    // Bounded: a buffer whose NUL went missing is taken as full.
    size_t len = strnlen(reinterpret_cast<const char *>(text), size);
    if (len + 1 >= size)
        return FALSE;
    text[len] = b;
    text[len + 1] = 0;
    return TRUE;
}

BOOL OemTildeMagTrack(PDEV *pdev, WCHAR ch)
{
    if (!pdev || pdev->dwTildeSelector < L'1' || pdev->dwTildeSelector > L'0' + kTrackCount)
        return FALSE;
    const DWORD t = pdev->dwTildeSelector - L'0';
    // The buffers are kept from the front to the back page of a two-sided card, and the
    // back page hands the texts over again: the first character of a later page restarts
    // the track instead of doubling it.  On any other page the buffers are empty already.
    DWORD &page = pdev->mag.dwTrackPage[t - 1];
    if (page != pdev->dwPageCount + 1) {
        BYTE *text = track_text(pdev, t);
        if (text)
            text[0] = 0;
        page = pdev->dwPageCount + 1;
        pdev->mag.dwTrackSpoilt[t - 1] = 0;
    }
    // The low byte is kept as ever, but a character it does not stand for, or one the
    // buffer has no room for, spoils the track.
    const BOOL stored = OemMagTrackAddChar(pdev, t, (BYTE)(ch & 0xFF));
    if (!stored || (DWORD)ch > 0xFF)
        pdev->mag.dwTrackSpoilt[t - 1] = page;
    return stored;
}

LONG OemMagTrackDoPassthrough(PDEV *pdev, ULONG cjIn, const void *pvIn)
{
    if (!pdev || !(pdev->devmode.dwPageCaps & kEncodesBit))
        return 0;
    const BufFamily &f = pdev->magTrackBufs;
    if (!pvIn || !f.pBuffers || f.count < kTrackCount || f.elemSize < kPassThruTextMax + 1) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    WORD n;
    if (cjIn < sizeof n)
        return 0;
    memcpy(&n, pvIn, sizeof n);
    if (cjIn < (ULONG)n + sizeof n)
        n = 0;
    const BYTE *data = static_cast<const BYTE *>(pvIn) + sizeof n;
    if (n <= 2 || data[0] != '~' || data[1] < '1' || data[1] > '0' + kTrackCount)
        return 0;

    const DWORD d = (DWORD)n - 2 < kPassThruTextMax ? (DWORD)n - 2 : kPassThruTextMax;
    BYTE *text = track_text(pdev, (DWORD)(data[1] - '0'));
    pdev->mag.dwTrackSpoilt[data[1] - '1'] = 0;
    DWORD i = 0;
    while (i < d) {
        const BYTE b = data[2 + i];
        text[i++] = b;
        if (b == 0)
            break;
    }
    text[i] = 0;
    return (LONG)d + 4;
}
}
