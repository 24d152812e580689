// Interim drawing, escape and colour-transform entry points: each refuses the call.
#include "rip/core/draw_interim.h"
extern "C" {
// These C-linkage names are also defined in draw.cpp, so a program links one file or the other;
// both together would define each symbol twice.
BOOL DrvBitBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *, POINTL *, BRUSHOBJ *,
               POINTL *, ULONG) { return FALSE; }
BOOL DrvStretchBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, void *, POINTL *, RECTL *, RECTL *,
                   POINTL *, ULONG) { return FALSE; }
BOOL DrvStretchBltROP(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, void *, POINTL *, RECTL *, RECTL *,
                      POINTL *, ULONG, BRUSHOBJ *, DWORD) { return FALSE; }
// No engine service is called and no last error is set, so the destination surface stays as it
// was.
BOOL DrvTransparentBlt(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, RECTL *, ULONG, ULONG) { return FALSE; }
BOOL DrvCopyBits(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *) { return FALSE; }
BOOL DrvAlphaBlend(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, RECTL *, BLENDOBJ *) { return FALSE; }
BOOL DrvLineTo(SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, LONG, LONG, LONG, LONG, RECTL *, ULONG) { return FALSE; }
BOOL DrvStrokePath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, void *, BRUSHOBJ *, POINTL *, LINEATTRS *, ULONG) { return FALSE; }
BOOL DrvFillPath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, ULONG, FLONG) { return FALSE; }
BOOL DrvStrokeAndFillPath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, void *, BRUSHOBJ *, LINEATTRS *, BRUSHOBJ *, POINTL *,
                          ULONG, FLONG) { return FALSE; }
// Zero also answers the support query: QUERYESCSUPPORT asking about 19 gets 0, so PASSTHROUGH
// reads as not served. A null surface gets 0 too, not -1.
ULONG DrvEscape(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }
// dhpdev is not checked, so an invalid device gets null without ERROR_INVALID_DATA being set.
HANDLE DrvIcmCreateColorTransform(DHPDEV, void *, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG, DWORD) { return nullptr; }
BOOL DrvIcmDeleteColorTransform(DHPDEV, HANDLE) { return FALSE; }
// paResults is left unwritten, so it holds no result after the FALSE.
BOOL DrvIcmCheckBitmapBits(DHPDEV, HANDLE, SURFOBJ *, BYTE *) { return FALSE; }
}
