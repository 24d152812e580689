// Interim declarations of the drawing, text, escape and colour-transform entry points of the driver table.
#pragma once
#include "rip/platform/platform.h"
#ifdef __cplusplus
extern "C" {
#endif
// Declares, with C linkage so that the names stay unmangled, the entry points through which the
// Windows graphics engine hands drawing work to a printer driver. The drawing calls name a target
// surface, a clip object and, where colours need mapping, a translation object, and they report
// success as a BOOL. The colour calls at the end share a transform handle that one creates, one
// uses and one deletes.
BOOL DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ULONG rop4);
BOOL DrvStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, void *pca,
                   POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
// Takes the arguments of DrvStretchBlt in the same order, then the brush and the raster operation
// that combine with the scaled source.
BOOL DrvStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, void *pca,
                      POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode,
                      BRUSHOBJ *pbo, DWORD rop4);
BOOL DrvTransparentBlt(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                       RECTL *prclSrc, ULONG iTransColor, ULONG ulReserved);
// The source is given as a point, not a rectangle, so the copied area takes its size from prclDest
// and is not scaled.
BOOL DrvCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc);
BOOL DrvAlphaBlend(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                   RECTL *prclSrc, BLENDOBJ *pBlendObj);
BOOL DrvLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               ULONG mix);
BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, ULONG mix);
BOOL DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, ULONG mix,
                 FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, ULONG mixFill,
                          FLONG flOptions);
BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, ULONG mix);
ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// The returned handle is what DrvIcmCheckBitmapBits and DrvIcmDeleteColorTransform take as their
// transform argument.
HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, void *pLogColorSpace, PVOID pvSourceProfile, ULONG cjSourceProfile,
                                  PVOID pvDestProfile, ULONG cjDestProfile, PVOID pvTargetProfile,
                                  ULONG cjTargetProfile, DWORD dwReserved);
BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform);
BOOL DrvIcmCheckBitmapBits(DHPDEV dhpdev, HANDLE hColorTransform, SURFOBJ *pso, BYTE *paResults);
#ifdef __cplusplus
}
#endif
