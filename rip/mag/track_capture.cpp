// Track texts collected from the escape parser, one byte per character.

#include <string.h>

#include "rip/mag/track_capture.h"

namespace {

constexpr DWORD kTrackCount = 3;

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
    }
    return OemMagTrackAddChar(pdev, t, (BYTE)(ch & 0xFF));
}
}
