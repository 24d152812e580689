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

// The parser over any state: the PDEV's fields, or a caller's TildeState.
struct StateRef {
    DWORD &active;
    LONG &top;
    LONG &bottom;
    DWORD &selector;
};

void open_escape(StateRef st, const STROBJ *pstro)
{
    st.active = 1;
    st.selector = 0;
    st.top = pstro->rclBkGround.top;
    st.bottom = pstro->rclBkGround.bottom;
}

// 'parse()' - The escape grammar over one text object.  select() hears each selector chosen,
// take() each character after one; both run with the state already updated.
template <typename Select, typename Take> LONG parse(StateRef st, const STROBJ *pstro, Select select, Take take)
{
    if (!pstro || !pstro->pwszOrg || pstro->cGlyphs == 0)
        return -1;
    // Glyph-index text carries every character less 29; the bias is put back before parsing.
    const WCHAR bias = (pstro->flAccel & SO_GLYPHINDEX_TEXT) ? TILDE_GLYPH_BIAS : 0;
    LONG n = 0;
    for (ULONG k = 0; k < pstro->cGlyphs; k++) {
        // In 32-bit unsigned arithmetic: a character near the top of the range must wrap, not overflow.
        const WCHAR ch = (WCHAR)((uint32_t)pstro->pwszOrg[k] + (uint32_t)bias);
        const bool tilde = ch == kTilde;

        // An escape opened on another text line ends at the first character of this one.
        if (st.active && (pstro->rclBkGround.top != st.top || pstro->rclBkGround.bottom != st.bottom)) {
            if (tilde) {
                open_escape(st, pstro);
                n++;
            } else {
                st.active = 0;
            }
            continue;
        }
        if (!st.active) {
            if (tilde) {
                open_escape(st, pstro);
                n++;
            } else if (k == 0) {
                return -1;
            }
            continue;
        }
        if (st.selector == 0) {
            if (!find_selector((DWORD)ch)) {
                // The tilde was not an escape after all: it is given back.
                st.active = 0;
                return n - 1;
            }
            st.selector = (DWORD)ch;
            select((DWORD)ch, k);
            n++;
            continue;
        }
        // Inside the metadata a tilde is text; elsewhere it announces a new selector.
        if (tilde && st.selector != (DWORD)kMetaDataSelector) {
            st.selector = 0;
            n++;
            continue;
        }
        take(st.selector, ch, k);
        n++;
    }
    return n;
}

} // namespace

extern "C" {

BOOL OemTildeFPanel(PDEV *, WCHAR) { return TRUE; }
BOOL OemTildeIPanel(PDEV *, WCHAR) { return TRUE; }

LONG OemTildeDoTextOut(PDEV *pdev, STROBJ *pstro, FONTOBJ *)
{
    if (!pdev)
        return -1;
    StateRef st{pdev->bTildeActive, pdev->lTildeTop, pdev->lTildeBottom, pdev->dwTildeSelector};
    return parse(
        st, pstro,
        [pdev](DWORD selector, ULONG) {
            if (selector == (DWORD)kMetaDataSelector)
                OemTildeMetaDataStart(pdev);
        },
        [pdev](DWORD selector, WCHAR ch, ULONG) {
            if (const TildeSelector *s = find_selector(selector))
                s->route(pdev, ch);
        });
}

LONG OemTildeParse(TildeState *pState, const STROBJ *pstro, TildeSelectProc pfnSelect, TildeCharProc pfnChar,
                   void *pContext)
{
    if (!pState)
        return -1;
    StateRef st{pState->bActive, pState->lTop, pState->lBottom, pState->dwSelector};
    return parse(
        st, pstro,
        [=](DWORD selector, ULONG k) {
            if (pfnSelect)
                pfnSelect(pContext, selector, k);
        },
        [=](DWORD selector, WCHAR ch, ULONG k) {
            if (pfnChar)
                pfnChar(pContext, selector, ch, k);
        });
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
