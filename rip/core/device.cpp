/*
 * Device life cycle: the driver table, PDEV creation with its pixel geometry
 * and capability records, the drawing surface, device reset and release.
 */

#include "rip/core/device.h"

#include <string.h>

#include "rip/core/buffer_families.h"
#include "rip/core/devmode.h"
#include "rip/core/draw.h"
#include "rip/core/page_flow.h"
#include "rip/platform/platform.h"
#include "rip/platform/printer_info.h"
#include "rip/ribbons/ribbons.h"
#include "rip/text/tilde_text.h"

namespace {

// Builds a PDEV, measures its form in pixels, describes it to the graphics engine and owns its
// surfaces and buffers until release. DrvEnablePDEV creates and measures the device,
// DrvCompletePDEV stores the engine handle, and DrvEnableSurface then makes the buffer families
// and bitmaps from the measured geometry. DrvResetPDEV ends an open document on the old device and
// can hand three families to the new one for the back of a duplex card. The PDEV is the shared
// state, and most entry points check it with OemPDEVIsValid before touching it.
constexpr DWORD kDpiMicrons = 25400; // micrometres per inch

// Engine hooks of the main bitmap: the drawing calls this driver implements.
constexpr FLONG HOOK_BITBLT = 0x1, HOOK_STRETCHBLT = 0x2, HOOK_TEXTOUT = 0x8, HOOK_STROKEPATH = 0x20;
constexpr FLONG HOOK_FILLPATH = 0x40, HOOK_STROKEANDFILLPATH = 0x80, HOOK_LINETO = 0x100, HOOK_COPYBITS = 0x400;
constexpr FLONG HOOK_STRETCHBLTROP = 0x2000, HOOK_TRANSPARENTBLT = 0x8000, HOOK_ALPHABLEND = 0x10000;
// The engine calls a drawing function of the driver only when its hook bit is set on the surface,
// so a bit added here also needs its entry in gadrvfn.
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS | HOOK_STRETCHBLTROP |
                                HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND;
static_assert(kSurfaceHooks == 0x1A5EB);
constexpr FLONG kBitmapFlags = 0xA;

// The sixteen buffer families in the order of their creation.
struct Family {
    // A pointer to member rather than an address, so that one table serves two devices at once
    // when DrvResetPDEV moves families between them.
    BufFamily PDEV::*member;
    BOOL (*create)(PDEV *);
    BOOL (*remove)(PDEV *);
    bool carriedOver; // moves to the next device with a duplex card's front
};

// DrvEnableSurface creates in this order and stops at the first failure; the release loops walk
// the same order and cope with families that were not reached.
constexpr Family kFamilies[] = {
    {&PDEV::extractBufs, OemExtractBufsCreate, OemExtractBufsDelete, false},
    {&PDEV::plines, OemPLinesCreate, OemPLinesDelete, false},
    {&PDEV::spoolFiles, OemSpoolFilesCreate, OemSpoolFilesDelete, true},
    {&PDEV::clipDataBufs, OemClipDataBufsCreate, OemClipDataBufsDelete, false},
    {&PDEV::dithrTblBufs, OemDithrTblBufsCreate, OemDithrTblBufsDelete, false},
    {&PDEV::errorDifBufs, OemErrorDifBufsCreate, OemErrorDifBufsDelete, false},
    {&PDEV::faColorBufs, OemFAColorBufsCreate, OemFAColorBufsDelete, false},
    {&PDEV::gammaTblBufs, OemGammaTblBufsCreate, OemGammaTblBufsDelete, false},
    {&PDEV::historyBufs, OemHistoryBufsCreate, OemHistoryBufsDelete, false},
    {&PDEV::sharpenBufs, ImageSharpenBufsCreate, ImageSharpenBufsDelete, false},
    {&PDEV::luminTblBufs, OemLuminTblBufsCreate, OemLuminTblBufsDelete, false},
    {&PDEV::magTrackBufs, OemMagTrackBufsCreate, OemMagTrackBufsDelete, true},
    {&PDEV::metaDataBufs, OemMetaDataBufsCreate, OemMetaDataBufsDelete, false},
    {&PDEV::miscDataBufs, OemMiscDataBufsCreate, OemMiscDataBufsDelete, false},
    {&PDEV::passThruBufs, OemPassThruBufsCreate, OemPassThruBufsDelete, true},
    {&PDEV::printComBufs, OemPrintComBufsCreate, OemPrintComBufsDelete, false},
};

// Values are in ten-thousandths: the white point 3127, 3290 means x = 0.3127, y = 0.3290, and a
// gamma of 12500 means 1.25.
constexpr COLORINFO kColorInfo = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0},   // red, green, blue
    {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},  // cyan, magenta, yellow
    {3127, 3290, 0},                                    // alignment white
    12500, 12500, 12500,                                // gammas
    585, 120, 0, 0, 0, 10000,                           // dye impurities
};

constexpr FLONG kGraphicsCaps = 0x020081DF;

// The cast drops the signature, so the compiler cannot notice a function paired with the wrong
// index in gadrvfn.
template <typename F> PFN entry(F *f) { return reinterpret_cast<PFN>(f); }

BOOL fail(DWORD err)
{
    SetLastError(err);
    return FALSE;
}

// The orientation counts only when its bit in dmFields is set; without the bit the page is taken
// as portrait.
bool landscape(const DevMode &dm) { return (dm.dmFields & 0x1) && dm.dmOrientation == 2; }

// Truncates to whole pixels: 85600 um at 300 dpi is 25680000 / 25400 = 1011. The product is formed
// in 32 unsigned bits, so um must not be negative and um * dpi must stay below 2^32, about 14.3 m
// at 300 dpi.
LONG to_pixels(LONG um, SHORT dpi) { return (LONG)((DWORD)um * (DWORD)dpi / kDpiMicrons); }

LONG width(const RECTL &r) { return r.right - r.left; }
LONG height(const RECTL &r) { return r.bottom - r.top; }

// 'copy_out()' - Copies at most cj bytes of a record into the caller's buffer.
void copy_out(void *dst, ULONG cj, const void *src, size_t size)
{
    // A null destination is skipped, and a caller with a shorter record gets just the leading
    // bytes that fit.
    if (dst)
        memcpy(dst, src, cj < size ? cj : size);
}

void delete_surfaces(PDEV *pdev)
{
    if (pdev->hSurface)
        EngDeleteSurface(pdev->hSurface);
    if (pdev->hTextSurface)
        EngDeleteSurface(pdev->hTextSurface);
    // Nulling the handles lets DrvDisableSurface and a later OemPDEVFree both come through here
    // without deleting a surface twice.
    pdev->hSurface = pdev->hTextSurface = nullptr;
}

// 'enable_pdev()' - Steps of DrvEnablePDEV after allocation; FALSE on the first failure.
bool enable_pdev(PDEV *pdev, DevMode *pdm, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo, void *pdi,
                 LPCWSTR pwszDeviceName, DRIVER_INFO_2W **ppDriver)
{
    // The first query passes no buffer and serves only to learn the size, so its return value is
    // ignored and needed is tested instead.
    DWORD needed = 0;
    GetPrinterDriverW(pdev->hPrinter, nullptr, 2, nullptr, 0, &needed);
    if (!needed)
        return false;
    // The pointer goes to the caller before it is checked, so DrvEnablePDEV can free the record
    // whichever later step fails.
    auto *driver = static_cast<DRIVER_INFO_2W *>(LocalAlloc(0, needed));
    *ppDriver = driver;
    if (!driver || !GetPrinterDriverW(pdev->hPrinter, nullptr, 2, reinterpret_cast<BYTE *>(driver), needed, &needed))
        return false;
    pdev->hModule = EngLoadModule(driver->pDriverPath);
    if (!pdev->hModule)
        return false;

    // The printer's defaults are laid down first and the caller's settings merged over them; a
    // null pdm leaves the defaults alone.
    if (!OemDevModeGetDefault(pdev->hPrinter, &pdev->devmode, pwszDeviceName) ||
        (pdm && !OemDevModeMergeInput(pdev->hPrinter, &pdev->devmode, pdm)))
        return fail(ERROR_INVALID_DATA);
    OemPDEVGetVersionInfo(pdev);
    // The order matters: OemGetFormMetrics fills the pixel geometry that OemGetDevCapsInfo
    // reports. The data file name is tested here because its length is taken next.
    if (!OemGetFormMetrics(pdev) || !OemGetDevCapsInfo(pdevcaps, cjCaps, pdev) ||
        !OemGetDevInfo(pdi, cjDevInfo, pdev) || !driver->pDataFile)
        return fail(ERROR_INVALID_DATA);

    size_t len = wcslen(driver->pDataFile);
    // The device needs its own copy, since the driver record holding the name is freed before
    // DrvEnablePDEV returns.
    pdev->pszDataFile = static_cast<LPWSTR>(GlobalAlloc(GMEM_ZEROINIT, (len + 1) * sizeof(WCHAR)));
    if (!pdev->pszDataFile)
        return false;
    wmemcpy(pdev->pszDataFile, driver->pDataFile, len + 1);
    return true;
}

// 'measure_form()' - The device's pixel geometry from the record's chosen form; false when
//                    the printable area is empty.
bool measure_form(PDEV *pdev)
{
    DevMode &dm = pdev->devmode;
    // An empty area only clears this flag; the geometry below is still filled in before the
    // function answers false.
    bool ok = true;
    // The printable area can only lie within the imageable area of the form.
    FormSelection &fs = dm.formSel;
    // A reference into the device's own settings, so the clipping below changes the stored
    // printable area and not a local copy.
    RECTL &pr = fs.rcPrintable;
    const RECTL &im = fs.rcFormImageable;
    if (pr.left < im.left)
        pr.left = im.left;
    if (pr.top < im.top)
        pr.top = im.top;
    if (pr.right > im.right)
        pr.right = im.right;
    if (pr.bottom > im.bottom)
        pr.bottom = im.bottom;
    // An area left empty (or turned inside out) by the clipping cannot be printed.
    if (pr.right <= pr.left || pr.bottom <= pr.top)
        ok = false;

    const SHORT x = dm.dmPrintQuality, y = dm.dmYResolution;
    pdev->szlPhysicalPx = {to_pixels(fs.szlPhysical.cx, x), to_pixels(fs.szlPhysical.cy, y)};
    // Edges are converted one by one and widths taken from the results, which can differ from
    // converting the width. At 300 dpi, edges of 80 and 1020 um become 0 and 12, a width of 12,
    // while 940 um alone would give 11.
    pdev->rcPrintablePx = {to_pixels(pr.left, x), to_pixels(pr.top, y), to_pixels(pr.right, x),
                           to_pixels(pr.bottom, y)};
    pdev->szlPaperPx = {to_pixels(fs.szlForm.cx, x), to_pixels(fs.szlForm.cy, y)};
    pdev->rcImageablePx = {to_pixels(im.left, x), to_pixels(im.top, y), to_pixels(im.right, x),
                           to_pixels(im.bottom, y)};
    // Kept in micrometres, after the clipping, for the physical size that OemGetDevCapsInfo
    // reports.
    pdev->szlPrintableUm = {width(pr), height(pr)};
    pdev->rcImageablePx2 = pdev->rcImageablePx;
    return ok;
}

} // namespace

extern "C" {

// The bound is also the count DrvEnableDriver reports, so it must grow with the table: one entry
// too many does not compile, while one too few leaves a zeroed entry that is still counted.
DRVFN gadrvfn[DRIVER_FUNCTION_COUNT] = {
    {INDEX_DrvEnablePDEV, entry(DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, entry(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, entry(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, entry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, entry(DrvDisableSurface)},
    {INDEX_DrvIcmCreateColorTransform, entry(DrvIcmCreateColorTransform)},
    {INDEX_DrvIcmDeleteColorTransform, entry(DrvIcmDeleteColorTransform)},
    {INDEX_DrvIcmCheckBitmapBits, entry(DrvIcmCheckBitmapBits)},
    {INDEX_DrvBitBlt, entry(DrvBitBlt)},
    {INDEX_DrvStretchBlt, entry(DrvStretchBlt)},
    {INDEX_DrvTransparentBlt, entry(DrvTransparentBlt)},
    {INDEX_DrvStretchBltROP, entry(DrvStretchBltROP)},
    {INDEX_DrvCopyBits, entry(DrvCopyBits)},
    {INDEX_DrvAlphaBlend, entry(DrvAlphaBlend)},
    {INDEX_DrvLineTo, entry(DrvLineTo)},
    {INDEX_DrvStrokePath, entry(DrvStrokePath)},
    {INDEX_DrvFillPath, entry(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, entry(DrvStrokeAndFillPath)},
    {INDEX_DrvResetPDEV, entry(DrvResetPDEV)},
    {INDEX_DrvTextOut, entry(DrvTextOut)},
    {INDEX_DrvStartDoc, entry(DrvStartDoc)},
    {INDEX_DrvStartPage, entry(DrvStartPage)},
    {INDEX_DrvSendPage, entry(DrvSendPage)},
    {INDEX_DrvEndDoc, entry(DrvEndDoc)},
    {INDEX_DrvStartBanding, entry(DrvStartBanding)},
    {INDEX_DrvNextBand, entry(DrvNextBand)},
    {INDEX_DrvEscape, entry(DrvEscape)},
};

BOOL DllMain(HANDLE hInstance, DWORD dwReason)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        ghInstance = hInstance;
    return TRUE;
}

BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, DWORD *pcbNeeded)
{
    if (dwMode != DRVQUERY_USERMODE)
        return fail(ERROR_INVALID_PARAMETER);
    // Set before the buffer is checked, so a call with a null or short buffer fails but still
    // learns the size it needs.
    if (pcbNeeded)
        *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    DWORD one = 1;
    // Copied bytewise because the caller's buffer carries no promise of DWORD alignment.
    memcpy(pBuffer, &one, sizeof(one));
    return TRUE;
}

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded)
{
    // The reply holds a native pointer, so it must be as large as the native record.
    if (iEngineVersion < DDI_DRIVER_VERSION || cj < sizeof(DRVENABLEDATA) || !pded)
        return fail(ERROR_INVALID_LEVEL);
    pded->iDriverVersion = DDI_DRIVER_VERSION;
    pded->c = DRIVER_FUNCTION_COUNT;
    pded->pdrvfn = gadrvfn;
    return TRUE;
}

// Nothing to release: DrvEnableDriver hands out a static table and allocates nothing.
void DrvDisableDriver(void) {}

BOOL OemPDEVIsValid(const PDEV *pdev)
{
    // The self pointers tie the record to its address, so a bytewise copy elsewhere fails the test
    // even though its signature matches. The fields are read through pdev, so a non-null pointer
    // must be readable.
    return pdev && pdev->pSelf == pdev && pdev->pSelf2 == pdev && pdev->dwSignature == PDEV_SIGNATURE;
}

PDEV *DrvEnablePDEV(DevMode *pdm, LPWSTR /*pwszLogAddress*/, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                    ULONG *pdevcaps, ULONG cjDevInfo, void *pdi, HDEV /*hdev*/, LPWSTR pwszDeviceName,
                    HANDLE hDriver)
{
    // The zero fill matters: OemPDEVFree may run after any failed step and tells by null fields
    // what was never created.
    auto *pdev = static_cast<PDEV *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(PDEV)));
    if (!pdev)
        return nullptr;
    // The marks are set before the first step because the steps, and OemPDEVFree after a failure,
    // refuse a device that does not pass OemPDEVIsValid.
    pdev->pSelf = pdev->pSelf2 = pdev;
    pdev->dwSignature = PDEV_SIGNATURE;
    pdev->hPrinter = hDriver;

    DRIVER_INFO_2W *driver = nullptr;
    bool ok = enable_pdev(pdev, pdm, cjCaps, pdevcaps, cjDevInfo, pdi, pwszDeviceName, &driver);
    // The pattern array holds handles: every entry is cleared, whatever the handle width.
    if (ok && phsurfPatterns && cPat)
        memset(phsurfPatterns, 0, (size_t)cPat * sizeof(HSURF));
    if (driver)
        LocalFree(driver);
    if (!ok) {
        OemPDEVFree(pdev);
        return nullptr;
    }
    return pdev;
}

void DrvCompletePDEV(PDEV *pdev, HDEV hdev)
{
    if (!OemPDEVIsValid(pdev)) {
        SetLastError(ERROR_INVALID_DATA);
        return;
    }
    // DrvEnableSurface associates the bitmap with this handle, so this call has to come before it.
    pdev->hEngine = hdev;
}

void DrvDisablePDEV(PDEV *pdev) { OemPDEVFree(pdev); }

void OemPDEVFree(PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev)) {
        SetLastError(ERROR_INVALID_DATA);
        return;
    }
    EngFreeModule(pdev->hModule);
    if (pdev->hPalette)
        EngDeletePalette(pdev->hPalette);
    if (pdev->pszDataFile)
        GlobalFree(pdev->pszDataFile);
    delete_surfaces(pdev);
    // Families already released by DrvDisableSurface, or moved away by DrvResetPDEV, have a null
    // pointer and are passed over.
    for (const Family &f : kFamilies)
        if ((pdev->*f.member).pBuffers)
            f.remove(pdev);
    if (pdev->pszDocName)
        GlobalFree(pdev->pszDocName);
    // Comes last, since the handles and pointers released above are read from this block.
    GlobalFree(pdev);
}

BOOL OemGetFormMetrics(PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev))
        return fail(ERROR_INVALID_DATA);
    // The result is held back so that the geometry is measured even when the update fails; success
    // needs both.
    BOOL ok = OemDevModeUpdatePaperParams(pdev->hPrinter, &pdev->devmode);
    pdev->bFormChanged = FALSE;
    return measure_form(pdev) && ok;
}

BOOL OemPDEVUpdateCardSize(PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev))
        return fail(ERROR_INVALID_DATA);
    // On failure the change mark is left as it was, so this call does not cause a new measurement.
    if (!OemDevModeUpdateCardSize(pdev->hPrinter, &pdev->devmode))
        return FALSE;
    // A surface in use keeps the geometry it was made with; the next one measures the new form.
    pdev->bFormChanged = TRUE;
    return TRUE;
}

BOOL OemGetColorInfo(COLORINFO *pci)
{
    if (!pci)
        return FALSE;
    *pci = kColorInfo;
    return TRUE;
}

BOOL OemGetDevCapsInfo(ULONG *pdevcaps, ULONG cjCaps, PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev))
        return fail(ERROR_INVALID_DATA);
    const DevMode &dm = pdev->devmode;
    const RECTL &pr = pdev->rcPrintablePx;
    GDIINFO gi = {};
    gi.ulVersion = 0x4015;
    gi.ulTechnology = 2; // raster printer
    // Negative sizes are micrometres rather than millimetres.
    gi.ulHorzSize = (ULONG)-pdev->szlPrintableUm.cx;
    gi.ulVertSize = (ULONG)-pdev->szlPrintableUm.cy;
    gi.ulHorzRes = (ULONG)width(pr);
    gi.ulVertRes = (ULONG)height(pr);
    // A dmColor of 1 means monochrome, reported as one bit and 2 colours; other values report 32
    // bits and 8 colours.
    gi.cBitsPixel = dm.dmColor == 1 ? 1 : 32;
    gi.cPlanes = 1;
    gi.ulNumColors = gi.cBitsPixel == 1 ? 2 : 8;
    gi.ulLogPixelsX = (ULONG)dm.dmPrintQuality;
    gi.ulLogPixelsY = (ULONG)dm.dmYResolution;
    gi.flTextCaps = 0x3FFF;
    const ULONG rx = gi.ulLogPixelsX, ry = gi.ulLogPixelsY;
    if (rx == ry) {
        gi.ulAspectX = gi.ulAspectY = rx;
        // The diagonal of a square pixel, with 1.414 for the root of 2: at 300 dpi it is 300 *
        // 1414 / 1000 = 424.
        gi.ulAspectXY = rx * 1414 / 1000;
        gi.xStyleStep = gi.yStyleStep = 1;
        gi.denStyleStep = (LONG)(rx / 25);
    } else {
        gi.ulAspectX = rx;
        gi.ulAspectY = rx / 2;
        // The diagonal when the vertical aspect is half the horizontal: 600 and 300 give 600 *
        // 1118 / 1000 = 670, the root of 600² + 300² rounded down.
        gi.ulAspectXY = rx * 1118 / 1000;
        gi.xStyleStep = 2;
        gi.yStyleStep = 1;
        gi.denStyleStep = (LONG)(2 * rx / 25);
    }
    gi.ptlPhysOffset = {pr.left, pr.top};
    gi.szlPhysSize = pdev->szlPhysicalPx;
    OemGetColorInfo(&gi.ciDevice);
    gi.ulHTPatternSize = 5;
    gi.ulHTOutputFormat = 2;
    gi.flHTFlags = 2;

    if (landscape(dm)) {
        auto swap = [](auto &a, auto &b) {
            auto t = a;
            a = b;
            b = t;
        };
        swap(gi.ulHorzSize, gi.ulVertSize);
        swap(gi.ulHorzRes, gi.ulVertRes);
        swap(gi.ulLogPixelsX, gi.ulLogPixelsY);
        swap(gi.ulAspectX, gi.ulAspectY);
        swap(gi.xStyleStep, gi.yStyleStep);
        swap(gi.szlPhysSize.cx, gi.szlPhysSize.cy);
        // On the turned page the old bottom margin becomes the left one. With a physical height of
        // 1000, top 20 and bottom 970, the offset is 1000 - (950 + 20) = 30. The height comes from
        // the PDEV because the copy in gi has just been swapped.
        gi.ptlPhysOffset = {pdev->szlPhysicalPx.cy - (height(pr) + pr.top), pr.left};
    }
    copy_out(pdevcaps, cjCaps, &gi, sizeof(gi));
    return TRUE;
}

BOOL OemGetDevInfo(void *pdi, ULONG cjDevInfo, PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev))
        return fail(ERROR_INVALID_DATA);
    // A repeated call replaces the palette, so the earlier one is deleted first and not leaked.
    if (pdev->hPalette)
        EngDeletePalette(pdev->hPalette);
    pdev->hPalette = EngCreatePalette(4, 0, nullptr, 0, 0, 0);
    if (!pdev->hPalette)
        return FALSE;
    // The record's palette slot is 32 bits wide; a handle that does not fit cannot be handed out.
    const uintptr_t pal = reinterpret_cast<uintptr_t>(pdev->hPalette);
    // The palette stays in the PDEV on this failure and is deleted by OemPDEVFree or by the next
    // call.
    if (pal > UINT32_MAX)
        return FALSE;

    DEVINFO di = {};
    di.flGraphicsCaps = kGraphicsCaps;
    di.iDitherFormat = BMF_32BPP;
    di.hpalDefault = (uint32_t)pal;
    copy_out(pdi, cjDevInfo, &di, sizeof(di));
    return TRUE;
}

DWORD OemPDEVGetMaxPrintWidth(PDEV * /*pdev*/) { return MAX_PRINT_WIDTH; }

void OemPDEVGetVersionInfo(PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev)) {
        SetLastError(ERROR_INVALID_DATA);
        return;
    }
    OSVERSIONINFOW v = {};
    // GetVersionExW uses this size to recognise the record, so it must be set before the call.
    v.dwOSVersionInfoSize = sizeof(v);
    GetVersionExW(&v);
    // True from version 5.2 on: 5.1 gives FALSE, 5.2 and 6.0 give TRUE.
    pdev->bNewOsVersion = v.dwMajorVersion >= 6 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 2);
}

LPWSTR OemPDEVGetDriverPathName(PDEV *pdev, LPCWSTR pFileName)
{
    if (!OemPDEVIsValid(pdev) || !pdev->pszDataFile) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const WCHAR *slash = wcsrchr(pdev->pszDataFile, L'\\');
    if (!slash) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Counts the backslash too: in C:\drv\a.dll the last one is at index 6, so the folder part is
    // 7 characters.
    size_t folder = (size_t)(slash - pdev->pszDataFile) + 1;
    // A null name is allowed and yields the folder alone, with its trailing backslash.
    size_t file = pFileName ? wcslen(pFileName) : 0;
    // The extra character is the terminator, supplied by the zero fill because neither copy below
    // writes one. The block passes to the caller, who releases it with GlobalFree.
    auto *path = static_cast<LPWSTR>(GlobalAlloc(GMEM_ZEROINIT, (folder + file + 1) * sizeof(WCHAR)));
    if (!path)
        return nullptr;
    wmemcpy(path, pdev->pszDataFile, folder);
    if (file)
        wmemcpy(path + folder, pFileName, file);
    return path;
}

// Needs both the option bit and more than three image panels on the ribbon side of the current
// page: three panels answer FALSE, four answer TRUE.
BOOL OemTextKPanelSupported(PDEV *pdev)
{
    // A query the device's own steps make: it answers, and records no error.
    if (!pdev)
        return FALSE;
    // Only the option word decides; the capability word is not consulted.
    return (pdev->devmode.dwPageFlags & 0x10) &&
           OemRibbonsGetPanelCount(&pdev->devmode, RIBBON_KIND_IMAGE, RIBBON_SIDE_OF_PAGE, pdev->dwPageCount) > 3;
}

HSURF DrvEnableSurface(PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // A form chosen since the device was measured: families and bitmaps are sized from its geometry.
    if (pdev->bFormChanged) {
        // On failure bFormChanged stays set, so the next attempt measures again instead of using a
        // bad geometry.
        if (!measure_form(pdev)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        pdev->bFormChanged = FALSE;
    }
    bool ok = true;
    // The assignment inside the test is deliberate: ok keeps the failing result after the break,
    // and the bitmap steps below are then skipped.
    for (const Family &f : kFamilies)
        if (!(ok = f.create(pdev)))
            break;

    const RECTL &pr = pdev->rcPrintablePx;
    const LONG W = width(pr), H = height(pr);
    const bool turned = landscape(pdev->devmode);
    if (ok) {
        SIZEL size = turned ? SIZEL{H, W} : SIZEL{W, H};
        pdev->hSurface = EngCreateBitmap(size, 4 * size.cx, BMF_32BPP, kBitmapFlags, nullptr);
        ok = pdev->hSurface != nullptr;
    }
    if (ok) {
        // The bitmap belongs to this device, as association does on the real engine.
        if (SURFOBJ *so = EngLockSurface(pdev->hSurface)) {
            // Lets code that is handed only the surface find its way back to this PDEV.
            so->dhpdev = pdev;
            EngUnlockSurface(so);
        }
        const LONG physH = pdev->szlPhysicalPx.cy;
        // The band in turned coordinates. With physH 1000 and a printable area of left 10, top 20,
        // right 600, bottom 970 it is {30, 10, 980, 600}, which is 950 wide, the same as the
        // bitmap.
        pdev->rclBand = turned ? RECTL{physH - pr.bottom, pr.left, physH - pr.top, pr.right} : pr;
    }
    if (ok && OemTextKPanelSupported(pdev)) {
        SIZEL band = {width(pdev->rclBand), height(pdev->rclBand)};
        // Rows of one bit per pixel are padded to whole 32-bit words: a width of 1011 rounds up to
        // 1024 bits, or 128 bytes.
        LONG rowBytes = ((band.cx + 31) & ~31) / 8;
        pdev->hTextSurface = EngCreateBitmap(band, rowBytes, BMF_1BPP, kBitmapFlags, nullptr);
        ok = pdev->hTextSurface != nullptr;
    }
    if (ok)
        ok = EngAssociateSurface(pdev->hSurface, static_cast<HDEV>(pdev->hEngine), kSurfaceHooks);
    if (!ok) {
        // Undoes whatever was made so far, including families carried over from an earlier device;
        // empty families and null surfaces are passed over.
        DrvDisableSurface(pdev);
        return nullptr;
    }
    return pdev->hSurface;
}

void DrvDisableSurface(PDEV *pdev)
{
    if (!OemPDEVIsValid(pdev)) {
        SetLastError(ERROR_INVALID_DATA);
        return;
    }
    // Removes without testing for a buffer, which also resets the count of a family, so that a
    // later DrvEnableSurface starts afresh.
    for (const Family &f : kFamilies)
        f.remove(pdev);
    delete_surfaces(pdev);
}

BOOL DrvResetPDEV(PDEV *pdevOld, PDEV *pdevNew)
{
    if (!OemPDEVIsValid(pdevOld) || !OemPDEVIsValid(pdevNew))
        return fail(ERROR_INVALID_DATA);
    // Read once up front, as the state word is changed below. For the carry test next, a page
    // count of 1 is odd and leaves a back to print, while 2 means both sides are done and nothing
    // moves.
    const bool docOpen = (pdevOld->dwState & PDEV_STATE_DOC_OPEN) != 0;
    // A duplex card whose front has been sent gets its back from the new device.
    const bool carry = OemIsDuplexJob(pdevOld) && docOpen && (pdevOld->dwPageCount & 1) && OemIsDuplexJob(pdevNew);

    BOOL ok = TRUE;
    if (docOpen) {
        // Marked before DrvEndDoc is called, so that the old device already carries the flag while
        // its document is ended.
        if (carry)
            pdevOld->dwState |= PDEV_STATE_CARRIED_OVER;
        if (!pdevOld->hSurface)
            return fail(ERROR_INVALID_DATA);
        SURFOBJ *so = EngLockSurface(pdevOld->hSurface);
        // A failure here is only remembered: the surface is still unlocked and the families still
        // move, and the caller gets FALSE at the end.
        if (!so || !DrvEndDoc(so, 0))
            ok = FALSE;
        if (so)
            EngUnlockSurface(so);
    }

    if (carry) {
        for (const Family &f : kFamilies) {
            if (!f.carriedOver)
                continue;
            // Families the new device made itself would be lost under the moved ones.
            if ((pdevNew->*f.member).count || (pdevNew->*f.member).pBuffers)
                f.remove(pdevNew);
            // Only the record is copied, so the buffers themselves change owner. The new device's
            // Create later finds the record in use and keeps it.
            pdevNew->*f.member = pdevOld->*f.member;
            // Without this the old device's release would free buffers that the new one now owns.
            pdevOld->*f.member = {};
        }
        pdevNew->devmode.lRibbonType = pdevOld->devmode.lRibbonType;
        // The odd page count goes along, so the new device continues with the back of the card
        // instead of starting at a front.
        pdevNew->dwPageCount = pdevOld->dwPageCount;
        pdevNew->dwState |= PDEV_STATE_CARRIED_OVER;
    }
    return ok;
}

} // extern "C"
