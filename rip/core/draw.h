/*
 * Drawing and escape entry points of the driver table.  The filter never
 * draws through them: they serve a host that loads the core as a driver.
 * Each drawing call hands its work to the engine service of the same kind
 * and brings the colours it touches into the device's colour space; the
 * escape entry point answers capability queries and collects pass-through
 * data for the printer.
 */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/platform.h"

/* Escape numbers of DrvEscape. */
#define QUERYESCSUPPORT 8
#define PASSTHROUGH 19

#ifdef __cplusplus
extern "C" {
#endif

/* Bit-block transfer through EngBitBlt, colours handled by raster operation; the engine's result. */
BOOL DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ULONG rop4);
/* Stretch through EngStretchBlt, the destination translated after success; the engine's result. */
BOOL DrvStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, void *pca,
                   POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
/* Stretch with a raster operation through EngStretchBltROP, colours by raster operation; the engine's result. */
BOOL DrvStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, void *pca,
                      POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode,
                      BRUSHOBJ *pbo, DWORD rop4);
/* Transparent blit through EngTransparentBlt, the destination translated after success; the engine's result. */
BOOL DrvTransparentBlt(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                       RECTL *prclSrc, ULONG iTransColor, ULONG ulReserved);
/* Copy through EngCopyBits, the destination translated after success; the engine's result. */
BOOL DrvCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest, POINTL *pptlSrc);
/* Alpha blend through EngAlphaBlend, the destination translated after success; the engine's result. */
BOOL DrvAlphaBlend(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                   RECTL *prclSrc, BLENDOBJ *pBlendObj);
/* Line through EngLineTo with a translated copy of the brush; the engine's result. */
BOOL DrvLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               ULONG mix);
/* Path outline through EngStrokePath with a translated copy of the brush; the engine's result. */
BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, ULONG mix);
/* Path fill through EngFillPath with a translated copy of the brush; the engine's result. */
BOOL DrvFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, ULONG mix,
                 FLONG flOptions);
/* Outline and fill through EngStrokeAndFillPath with translated copies of both brushes; the engine's result. */
BOOL DrvStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, ULONG mixFill,
                          FLONG flOptions);

/* Escape query (8) and pass-through (19): the answer; 0 for other escapes, -1 for an invalid surface. */
ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
/* Takes a pass-through input {16-bit count n, n bytes}: bytes taken, 0 when the device keeps none, -1 (13) for bad input. */
LONG OemPassThruDoEscape(PDEV *pdev, ULONG cjIn, const void *pvIn);

/* The device keeps no colour transform: null (13 for an invalid device). */
HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, void *pLogColorSpace, PVOID pvSourceProfile, ULONG cjSourceProfile,
                                  PVOID pvDestProfile, ULONG cjDestProfile, PVOID pvTargetProfile,
                                  ULONG cjTargetProfile, DWORD dwReserved);
/* No transform of the device to delete: FALSE (13 for an invalid device). */
BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform);
/* No transform of the device to check the bitmap against: FALSE (13 for an invalid device). */
BOOL DrvIcmCheckBitmapBits(DHPDEV dhpdev, HANDLE hColorTransform, SURFOBJ *pso, BYTE *paResults);

#ifdef __cplusplus
}
#endif
