/*
 * Colour translation hooks of the drawing and page flow.  Colour management
 * happens before lines reach the RIP, so no transform is ever created here:
 * the hooks hand colours back unchanged.
 */
#include "rip/core/page_flow.h"
#include "rip/image/image.h"

extern "C" {

DWORD OemIcmColorTranslateColor(PDEV *, DWORD color)
{
    // A colour side with a transform handle would translate here; no handle is ever set.
    return color;
}

BOOL OemIcmColorTranslateBrush(SURFOBJ *pso, const KavriBrushColor *pSrc, KavriBrushColor *pDst)
{
    BOOL valid = OemValidateSurface(pso) != nullptr;
    if (!pSrc || !pDst) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // The copy is made even for a refused surface, so the engine never sees an unset brush.
    *pDst = *pSrc;
    return valid;
}

BOOL OemIcmColorTranslateSurfObj(SURFOBJ *pso, XLATEOBJ *, CLIPOBJ *, RECTL *)
{
    return OemValidateSurface(pso) != nullptr;
}

} // extern "C"
