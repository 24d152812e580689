// The text entry point and the tilde escape parser.

#include "rip/text/tilde_text.h"

#include "rip/core/page_flow.h"
#include "rip/mag/track_capture.h"
#include "rip/text/metadata.h"

namespace {

using TildeRoute = BOOL (*)(PDEV *, WCHAR);

// What the characters after each selector are handed to.
struct TildeSelector {
    WCHAR ch;
    TildeRoute route;
};

constexpr WCHAR kTilde = L'~';
constexpr WCHAR kMetaDataSelector = L'd';

constexpr TildeSelector kSelectors[] = {
    {L'1', OemTildeMagTrack}, {L'2', OemTildeMagTrack}, {L'3', OemTildeMagTrack},
    {L'd', OemTildeMetaData}, {L'T', OemTildeFPanel},   {L'I', OemTildeFPanel},
    {L't', OemTildeIPanel},   {L'i', OemTildeIPanel},
};

const TildeSelector *find_selector(DWORD ch)
{
    for (const TildeSelector &s : kSelectors)
        if ((DWORD)s.ch == ch)
            return &s;
    return nullptr;
}

void open_escape(PDEV *pdev, const STROBJ *pstro)
{
    pdev->bTildeActive = 1;
    pdev->dwTildeSelector = 0;
    pdev->lTildeTop = pstro->rclBkGround.top;
    pdev->lTildeBottom = pstro->rclBkGround.bottom;
}

} // namespace

extern "C" {

BOOL OemTildeFPanel(PDEV *, WCHAR) { return TRUE; }
BOOL OemTildeIPanel(PDEV *, WCHAR) { return TRUE; }

LONG OemTildeDoTextOut(PDEV *pdev, STROBJ *pstro, FONTOBJ *)
{
    if (!pdev || !pstro || !pstro->pwszOrg || pstro->cGlyphs == 0)
        return -1;
    // Glyph-index text carries every character less 29; the bias is put back before parsing.
    const WCHAR bias = (pstro->flAccel & SO_GLYPHINDEX_TEXT) ? TILDE_GLYPH_BIAS : 0;
    LONG n = 0;
    for (ULONG k = 0; k < pstro->cGlyphs; k++) {
        // In 32-bit unsigned arithmetic: a character near the top of the range must wrap, not overflow.
        const WCHAR ch = (WCHAR)((uint32_t)pstro->pwszOrg[k] + (uint32_t)bias);
        const bool tilde = ch == kTilde;

        // An escape opened on another text line ends at the first character of this one.
        if (pdev->bTildeActive &&
            (pstro->rclBkGround.top != pdev->lTildeTop || pstro->rclBkGround.bottom != pdev->lTildeBottom)) {
            if (tilde) {
                open_escape(pdev, pstro);
                n++;
            } else {
                pdev->bTildeActive = 0;
            }
            continue;
        }
        if (!pdev->bTildeActive) {
            if (tilde) {
                open_escape(pdev, pstro);
                n++;
            } else if (k == 0) {
                return -1;
            }
            continue;
        }
        if (pdev->dwTildeSelector == 0) {
            if (!find_selector((DWORD)ch)) {
                // The tilde was not an escape after all: it is given back.
                pdev->bTildeActive = 0;
                return n - 1;
            }
            pdev->dwTildeSelector = (DWORD)ch;
            if (ch == kMetaDataSelector)
                OemTildeMetaDataStart(pdev);
            n++;
            continue;
        }
        // Inside the metadata a tilde is text; elsewhere it announces a new selector.
        if (tilde && pdev->dwTildeSelector != (DWORD)kMetaDataSelector) {
            pdev->dwTildeSelector = 0;
            n++;
            continue;
        }
        if (const TildeSelector *s = find_selector(pdev->dwTildeSelector))
            s->route(pdev, ch);
        n++;
    }
    return n;
}

BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, ULONG mix)
{
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return FALSE;
    if (OemTildeDoTextOut(pdev, pstro, pfo) > 0)
        return TRUE;
    // Text the parser leaves is drawn; drawing needs a foreground colour.
    if (!pboFore)
        return FALSE;
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}
}
