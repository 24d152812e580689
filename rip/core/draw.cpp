/*
 * Drawing and escape entry points: the engine services do the drawing, the
 * colour hooks translate what a call touches, and pass-through escapes are
 * collected for the card's magnetic block.
 */

#include "rip/core/draw.h"

#include <stdint.h>
#include <string.h>

#include "rip/core/buffer_families.h"
#include "rip/core/device.h"
#include "rip/core/memory_file.h"
#include "rip/core/page_flow.h"
#include "rip/image/image.h"
#include "rip/mag/track_capture.h"

namespace {

// Colour handling of a plain three-part raster operation.
enum class RopClass { None, Surface, Pattern };

struct RopEntry {
    BYTE rop3;
    RopClass cls;
};

constexpr RopEntry kRops[] = {
    {0xCC, RopClass::Surface}, // source copy
    {0x00, RopClass::Surface}, // black
    {0xFF, RopClass::Surface}, // white
    {0x5A, RopClass::Pattern}, // pattern invert
    {0xC0, RopClass::Pattern}, // merge copy
    {0xFB, RopClass::Pattern}, // pattern paint
    {0xF0, RopClass::Pattern}, // pattern copy
};

// 'rop_class()' - Class of a four-part raster operation; only one with equal fore- and background parts is classified.
RopClass rop_class(ULONG rop4)
{
    const BYTE fore = (BYTE)(rop4 & 0xFF), back = (BYTE)((rop4 >> 8) & 0xFF);
    if (fore != back)
        return RopClass::None;
    for (const RopEntry &e : kRops)
        if (e.rop3 == fore)
            return e.cls;
    return RopClass::None;
}

// 'translated_brush()' - The brush the engine receives: a translated copy of a given brush, else null.
// The platform's brush is the three-word colour record of the colour hooks.
BRUSHOBJ *translated_brush(SURFOBJ *pso, BRUSHOBJ *pbo, KavriBrushColor *pCopy)
{
    if (!pbo)
        return nullptr;
    // The hook copies even when it refuses the surface; the engine then judges the call.
    OemIcmColorTranslateBrush(pso, reinterpret_cast<const KavriBrushColor *>(pbo), pCopy);
    return reinterpret_cast<BRUSHOBJ *>(pCopy);
}

// 'translate_target()' - Brings the destination rectangle of a drawn surface into the device's colours.
void translate_target(BOOL drawn, SURFOBJ *pso, XLATEOBJ *pxlo, CLIPOBJ *pco, RECTL *prcl)
{
    if (drawn)
        OemIcmColorTranslateSurfObj(pso, pxlo, pco, prcl);
}

LONG raised(LONG v) { return v < INT32_MAX ? v + 1 : v; }

// 'stretch_target()' - A stretch's destination in order, its right and bottom edges included.
RECTL *stretch_target(const RECTL *prcl, RECTL *pOut)
{
    if (!prcl)
        return nullptr;
    const RECTL &r = *prcl;
    *pOut = {r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
             raised(r.left < r.right ? r.right : r.left), raised(r.top < r.bottom ? r.bottom : r.top)};
    return pOut;
}

// 'device_of()' - The surface's device when it is a valid one, else null; sets no last error.
PDEV *device_of(SURFOBJ *pso)
{
    PDEV *pdev = pso ? static_cast<PDEV *>(pso->dhpdev) : nullptr;
    return OemPDEVIsValid(pdev) ? pdev : nullptr;
}

bool always(SURFOBJ *) { return true; }

// Pass-through needs the device's one pass-through file.
bool has_pass_thru_file(SURFOBJ *pso)
{
    const PDEV *pdev = device_of(pso);
    return pdev && pdev->passThruBufs.count == 1;
}

struct EscapeSupport {
    ULONG esc;
    bool (*supported)(SURFOBJ *pso);
};

constexpr EscapeSupport kEscapes[] = {
    {QUERYESCSUPPORT, always},
    {PASSTHROUGH, has_pass_thru_file},
};

// 'escape_supported()' - Answer of the escape query: 1 when the 16-bit escape number in the input is served, else 0.
ULONG escape_supported(SURFOBJ *pso, ULONG cjIn, const void *pvIn)
{
    WORD esc;
    if (!pvIn || cjIn < sizeof esc)
        return 0;
    memcpy(&esc, pvIn, sizeof esc);
    for (const EscapeSupport &e : kEscapes)
        if (e.esc == esc)
            return e.supported(pso) ? 1 : 0;
    return 0;
}

// Input-bin selections ESC "U" digit "H": the state bit each digit sets.
struct InputBin {
    BYTE digit;
    DWORD stateBit;
};

constexpr InputBin kInputBins[] = {{'1', PDEV_STATE_PASSTHRU_A}, {'2', PDEV_STATE_PASSTHRU_B}};

// 'input_bin_bit()' - The state bit of an input-bin selection of n bytes, or 0 when the bytes are not one.
DWORD input_bin_bit(const BYTE *data, WORD n)
{
    if (n != 4 || data[0] != 0x1B || data[1] != 'U' || data[3] != 'H')
        return 0;
    for (const InputBin &b : kInputBins)
        if (b.digit == data[2])
            return b.stateBit;
    return 0;
}

LONG fail(DWORD err)
{
    SetLastError(err);
    return -1;
}

BOOL valid_device(DHPDEV dhpdev)
{
    if (OemPDEVIsValid(static_cast<const PDEV *>(dhpdev)))
        return TRUE;
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
}

} // namespace

extern "C" {

BOOL DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ULONG rop4)
{
    const RopClass cls = rop_class(rop4);
    KavriBrushColor copy;
    BRUSHOBJ *brush = cls == RopClass::Pattern ? translated_brush(psoTrg, pbo, &copy) : pbo;
    BOOL ok = EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, brush, pptlBrush, rop4);
    translate_target(ok && cls == RopClass::Surface, psoTrg, pxlo, pco, prclTrg);
    return ok;
}

BOOL DrvStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, void *pca,
                      POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode,
                      BRUSHOBJ *pbo, DWORD rop4)
{
    const RopClass cls = rop_class(rop4);
    KavriBrushColor copy;
    BRUSHOBJ *brush = cls == RopClass::Pattern ? translated_brush(psoDest, pbo, &copy) : pbo;
    BOOL ok = EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                               iMode, brush, rop4);
    RECTL target;
    translate_target(ok && cls == RopClass::Surface, psoDest, pxlo, pco, stretch_target(prclDest, &target));
    return ok;
}

BOOL DrvStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, void *pca,
                   POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode)
{
    BOOL ok = EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
    RECTL target;
    translate_target(ok, psoDest, pxlo, pco, stretch_target(prclDest, &target));
    return ok;
}

BOOL DrvTransparentBlt(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                       RECTL *prclSrc, ULONG iTransColor, ULONG ulReserved)
{
    BOOL ok = EngTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
    translate_target(ok, psoDst, pxlo, pco, prclDst);
    return ok;
}

BOOL DrvCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc)
{
    BOOL ok = EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    translate_target(ok, psoDest, pxlo, pco, prclDest);
    return ok;
}

BOOL DrvAlphaBlend(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                   RECTL *prclSrc, BLENDOBJ *pBlendObj)
{
    BOOL ok = EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
    translate_target(ok, psoDest, pxlo, pco, prclDest);
    return ok;
}

BOOL DrvLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               ULONG mix)
{
    KavriBrushColor copy;
    return EngLineTo(pso, pco, translated_brush(pso, pbo, &copy), x1, y1, x2, y2, prclBounds, mix);
}

BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, ULONG mix)
{
    KavriBrushColor copy;
    return EngStrokePath(pso, ppo, pco, pxo, translated_brush(pso, pbo, &copy), pptlBrushOrg, plineattrs, mix);
}

BOOL DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, ULONG mix,
                 FLONG flOptions)
{
    KavriBrushColor copy;
    return EngFillPath(pso, ppo, pco, translated_brush(pso, pbo, &copy), pptlBrushOrg, mix, flOptions);
}

BOOL DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, ULONG mixFill,
                          FLONG flOptions)
{
    KavriBrushColor fill, stroke;
    BRUSHOBJ *fillBrush = translated_brush(pso, pboFill, &fill);
    BRUSHOBJ *strokeBrush = translated_brush(pso, pboStroke, &stroke);
    return EngStrokeAndFillPath(pso, ppo, pco, pxo, strokeBrush, plineattrs, fillBrush, pptlBrushOrg, mixFill,
                                flOptions);
}

ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG /*cjOut*/, PVOID /*pvOut*/)
{
    if (iEsc == QUERYESCSUPPORT)
        return escape_supported(pso, cjIn, pvIn);
    PDEV *pdev = OemValidateSurface(pso);
    if (!pdev)
        return (ULONG)-1;
    if (iEsc == PASSTHROUGH)
        return (ULONG)OemPassThruDoEscape(pdev, cjIn, pvIn);
    return 0;
}

LONG OemPassThruDoEscape(PDEV *pdev, ULONG cjIn, const void *pvIn)
{
    WORD n;
    if (!OemPDEVIsValid(pdev) || !pvIn || cjIn < sizeof n)
        return fail(ERROR_INVALID_DATA);
    memcpy(&n, pvIn, sizeof n);
    if (cjIn < (ULONG)n + sizeof n)
        return fail(ERROR_INVALID_DATA);
    const BYTE *data = static_cast<const BYTE *>(pvIn) + sizeof n;
    const LONG taken = (LONG)n + (LONG)sizeof n;

    // Only recorded: the card sequence sends no input-bin command.
    if (DWORD bit = input_bin_bit(data, n)) {
        pdev->dwState |= bit;
        return taken;
    }
    if (LONG track = OemMagTrackDoPassthrough(pdev, cjIn, pvIn))
        return track;

    const LONG required = OemPassThruBufsRequired(pdev);
    if (required <= 0)
        return required < 0 ? -1 : 0;
    const BufFamily &f = pdev->passThruBufs;
    if (!f.pBuffers || f.count != 1)
        return fail(ERROR_INVALID_DATA);
    DWORD written = 0;
    if (!OemFileWrite(reinterpret_cast<OemFile *>(f.pBuffers), data, n, &written))
        return -1;
    return taken;
}

HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, void *, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG, DWORD)
{
    // Colours are managed before lines reach the RIP, so the device never holds a transform.
    valid_device(dhpdev);
    return nullptr;
}

BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE)
{
    valid_device(dhpdev);
    return FALSE;
}

BOOL DrvIcmCheckBitmapBits(DHPDEV dhpdev, HANDLE, SURFOBJ *, BYTE *)
{
    valid_device(dhpdev);
    return FALSE;
}

} // extern "C"
