// Graphics-engine services: bitmaps and surfaces, resources, modules, palettes.

#include <string.h>

#include "rip/platform/platform.h"
#include "rip/platform/resources.h"

extern "C" {

// Backs the engine calls with heap memory and constant tables. A bitmap is one allocation, a
// SURFOBJ followed by its pixels, and its handle is the pointer to that header, so locking is a
// cast and deletion a single free. Resource lookups hand out pointers to static tables, while a
// module handle is a heap copy of the name.
const LONG gFormData[2][6] = {
    {54018, 85937, 170, 170, 53849, 85768}, // CR80
    {52400, 84150, 170, 170, 52070, 83905}, // CR79
};
const WCHAR *const gFormName[2] = {L"CR80", L"CR79"};

// Shared by all enumerations: what a caller writes here stays for the next one, except the first
// entry's hg, which is reset.
GLYPHPOS gpos[2] = {};

HSURF EngCreateBitmap(SIZEL sizl, LONG /*lWidth*/, ULONG iFormat, FLONG /*fl*/, PVOID /*pvBits*/)
{
    ULONG bpp;
    if (iFormat == BMF_1BPP)
        bpp = 1;
    else if (iFormat == BMF_32BPP)
        bpp = 32;
    else
        return nullptr;
    if (sizl.cx < 0 || sizl.cy < 0)
        return nullptr;

    // Rows are padded to whole 32-bit units: 33 pixels at 1 bpp round up to 64 bits, or 8 bytes.
    size_t row = (((size_t)sizl.cx * bpp + 31) & ~(size_t)31) / 8;
    size_t bytes = row * (size_t)sizl.cy;
    // The pixels are left as the allocator gives them; every caller erases first.
    auto *so = static_cast<SURFOBJ *>(LocalAlloc(0, sizeof(SURFOBJ) + bytes));
    if (!so)
        return nullptr;
    memset(so, 0, sizeof(SURFOBJ));
    so->sizlBitmap = sizl;
    so->cjBits = (ULONG)bytes;
    so->pvBits = so + 1;
    // The bitmap is bottom-up: with 3 rows of 8 bytes, scan 0 lies at offset 16 and each following
    // scan is 8 bytes lower.
    so->lDelta = -(LONG)row;
    so->pvScan0 = static_cast<BYTE *>(so->pvBits) + (sizl.cy > 0 ? (size_t)(sizl.cy - 1) * row : 0);
    so->iBitmapFormat = iFormat;
    so->iType = STYPE_BITMAP;
    return so;
}

BOOL EngDeleteSurface(HSURF hsurf)
{
    LocalFree(hsurf);
    return TRUE;
}

SURFOBJ *EngLockSurface(HSURF hsurf) { return static_cast<SURFOBJ *>(hsurf); }

void EngUnlockSurface(SURFOBJ * /*pso*/) {}

BOOL EngAssociateSurface(HSURF /*hsurf*/, HDEV /*hdev*/, FLONG /*flHooks*/) { return TRUE; }

BOOL EngEraseSurface(SURFOBJ *pso, const RECTL *prcl, ULONG iColor)
{
    if (!pso || pso->iBitmapFormat != BMF_32BPP || !prcl)
        return FALSE;
    LONG step = pso->lDelta;
    LONG rows = pso->sizlBitmap.cy, cols = pso->sizlBitmap.cx;
    LONG height = prcl->bottom - prcl->top;
    // Every caller passes the whole surface; anything else could walk off it.
    if (height != rows || prcl->right - prcl->left != cols)
        return FALSE;
    // For a negative stride this is the last row in memory, the same address as pvScan0, and the
    // loop steps down to pvBits.
    BYTE *row = static_cast<BYTE *>(pso->pvBits) + (size_t)(step < 0 ? -step : step) * (size_t)(height > 0 ? height - 1 : 0);
    for (LONG y = 0; y < rows; y++, row += step) {
        ULONG *px = reinterpret_cast<ULONG *>(row);
        for (LONG x = 0; x < cols; x++)
            px[x] = iColor;
    }
    return TRUE;
}

PVOID EngFindResource(HANDLE /*h*/, int iName, int /*iType*/, ULONG *pulSize)
{
    const void *res;
    ULONG size;
    switch (iName) {
    case RES_FACOLOR:
        res = gFAColor, size = 364;
        break;
    case RES_CURVETABLE:
        res = gCurveTable, size = 512;
        break;
    case RES_FORMDATA:
    case RES_FORMDATA2:
        res = gFormData, size = sizeof(gFormData);
        break;
    default:
        return nullptr;
    }
    if (pulSize)
        *pulSize = size;
    // The cast only drops const; the table stays static storage, so callers must neither write to
    // it nor free it.
    return const_cast<void *>(res);
}

HANDLE EngLoadModule(LPCWSTR pwsz)
{
    size_t len = pwsz ? wcslen(pwsz) : 0;
    // The zeroed extra character terminates the copy, and a null name gives an empty string.
    auto *copy = static_cast<WCHAR *>(GlobalAlloc(GMEM_ZEROINIT, (len + 1) * sizeof(WCHAR)));
    if (copy && len)
        wmemcpy(copy, pwsz, len);
    return copy;
}

void EngFreeModule(HANDLE h)
{
    if (h)
        GlobalFree(h);
}

HPALETTE EngCreatePalette(ULONG, ULONG, ULONG *, FLONG, FLONG, FLONG)
{
    // A fixed non-null marker with no object behind it, so it must not be dereferenced and
    // deletion has nothing to release.
    return reinterpret_cast<HPALETTE>((uintptr_t)0x0c0c0c0cu);
}

BOOL EngDeletePalette(HPALETTE) { return TRUE; }

BOOL STROBJ_bEnumPositionsOnly(STROBJ * /*pstro*/, ULONG *pc, GLYPHPOS **ppgpos)
{
    gpos[0].hg = 0;
    if (ppgpos)
        *ppgpos = gpos;
    if (pc)
        *pc = 2;
    return TRUE;
}

} // extern "C"
