// The RIP handle and job life cycle: each call forwards to a driver entry
// point of the core, on the process's single surface object.

#include <string.h>
#include <wchar.h>

#include "rip/core/device.h"
#include "rip/text/tilde_text.h"
#include "rip/api/kavririp.h"
#include "rip/core/devmode.h"
#include "rip/core/page_flow.h"
#include "rip/platform/platform.h"

namespace {

// Capability and device-information blocks the device fills; nothing here reads them.
constexpr ULONG kGdiInfoSize = 304;
constexpr ULONG kDevInfoSize = 492;

// Null for a null handle and also for one with no device enabled, so callers need only this one
// test.
PDEV *device_of(HKAVRIRIP h) { return h ? static_cast<PDEV *>(h->dhpdev) : nullptr; }

bool landscape(const PDEV *pdev) { return pdev->devmode.dmOrientation == 2; }

HKAVRIRIP enable(LPCWSTR name, KAVRIWRITEPROC write, void *param, const DevMode *in, HANDLE *phPrinter)
{
    gpWriteFunc = write;
    gpWriteParam = param;

    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(name, &hPrinter, nullptr))
        return nullptr;

    DevMode dm;
    // The whole record is copied, so the caller must supply at least sizeof(DevMode) bytes.
    // DrvEnablePDEV copies it again into the device, so this local one need not outlive the call.
    if (in)
        memcpy(&dm, in, sizeof(dm));
    else if (!OemDevModeGetDefault(hPrinter, &dm, name)) {
        ClosePrinter(hPrinter);
        return nullptr;
    }

    alignas(8) BYTE gdiInfo[kGdiInfoSize] = {};
    alignas(8) BYTE devInfo[kDevInfoSize] = {};
    PDEV *pdev = DrvEnablePDEV(&dm, nullptr, 0, nullptr, kGdiInfoSize, reinterpret_cast<ULONG *>(gdiInfo),
                               kDevInfoSize, devInfo, nullptr, nullptr, hPrinter);
    // Stored even when null, so that after a failure here device_of() finds no device behind the
    // shared surface object.
    gSurfObj.dhpdev = pdev;
    if (!pdev) {
        // Nothing is left enabled, so the printer handle goes too.
        ClosePrinter(hPrinter);
        return nullptr;
    }
    if (phPrinter)
        *phPrinter = hPrinter;
    return &gSurfObj;
}

} // namespace

extern "C" {

SURFOBJ gSurfObj = {};

HKAVRIRIP KavriRipEnable(LPCWSTR pszPrinterName, KAVRIWRITEPROC pfnWrite, void *pWriteParam)
{
    return enable(pszPrinterName, pfnWrite, pWriteParam, nullptr, nullptr);
}

HKAVRIRIP KavriRipEnableEx(LPCWSTR pszPrinterName, KAVRIWRITEPROC pfnWrite, void *pWriteParam,
                           const DevMode *pDevMode, HANDLE *phPrinter)
{
    return enable(pszPrinterName, pfnWrite, pWriteParam, pDevMode, phPrinter);
}

BOOL KavriRipDisable(HKAVRIRIP h)
{
    PDEV *pdev = device_of(h);
    if (!pdev)
        return 1;
    // The printer handle is kept in the device block, so it is closed before that block is freed.
    // Clearing dhpdev then lets a second call return 1 without freeing twice.
    // KavriRipDeleteSurface has to come before this call, as it needs the device to release the
    // work buffers.
    if (pdev->hPrinter)
        ClosePrinter(pdev->hPrinter);
    DrvDisablePDEV(pdev);
    h->dhpdev = nullptr;
    return 1;
}

BOOL KavriRipCreateSurface(HKAVRIRIP h)
{
    PDEV *pdev = device_of(h);
    if (!pdev)
        return 0;
    // The device's surface first: it takes the geometry of a card size set since enable.
    if (!DrvEnableSurface(pdev))
        return 0;
    LONG W = pdev->rcPrintablePx.right - pdev->rcPrintablePx.left;
    if (W <= 0) {
        DrvDisableSurface(pdev);
        return 0;
    }
    // The surface is a single printer line of W pixels: a row in portrait, a column one pixel wide
    // in landscape. The default area from 2 to 636 gives W = 634.
    LONG cx = landscape(pdev) ? 1 : W;
    LONG cy = landscape(pdev) ? W : 1;

    void *bits = GlobalAlloc(GMEM_ZEROINIT, (size_t)W * 4);
    if (!bits)
        return 0;

    h->dhsurf = h->hsurf = h->hdev = 0;
    h->sizlBitmap = {cx, cy};
    h->cjBits = (ULONG)cx * 4;
    h->pvBits = bits;
    h->lDelta = -cx * 4;
    // The negative lDelta makes scan 0 the last row in memory. In landscape with cy = 634, lDelta
    // is -4 and pvScan0 lies 633 * 4 = 2532 bytes into the buffer; in portrait cy is 1 and it
    // equals bits.
    h->pvScan0 = static_cast<BYTE *>(bits) + (ptrdiff_t)(1 - cy) * h->lDelta;
    h->iUniq = 0;
    h->iBitmapFormat = BMF_32BPP;
    h->iType = STYPE_BITMAP;
    h->fjBitmap = 0;

    RECTL whole = {0, 0, cx, cy};
    KavriRipEraseSurface(h, &whole, 0xFFFFFF);
    return 1;
}

BOOL KavriRipEraseSurface(HKAVRIRIP h, const RECTL *prc, DWORD dwValue)
{
    if (!h || h->iBitmapFormat != BMF_32BPP || !h->pvBits)
        return 0;
    return EngEraseSurface(h, prc, dwValue);
}

void KavriRipDeleteSurface(HKAVRIRIP h)
{
    PDEV *pdev = device_of(h);
    if (pdev)
        DrvDisableSurface(pdev);
    if (h && h->pvBits) {
        GlobalFree(h->pvBits);
        h->pvBits = nullptr;
        h->pvScan0 = nullptr;
    }
}

BOOL KavriRipStartDoc(HKAVRIRIP h) { return DrvStartDoc(h, L"TestDoc", 1) ? 1 : 0; }

BOOL KavriRipEndDoc(HKAVRIRIP h) { return DrvEndDoc(h, 0) ? 1 : 0; }

BOOL KavriRipStartPage(HKAVRIRIP h) { return DrvStartPage(h) ? 1 : 0; }

BOOL KavriRipEndPage(HKAVRIRIP h)
{
    PDEV *pdev = device_of(h);
    if (!pdev)
        return 1;
    // Every line went through KavriRipPLine already: the page end must not rasterise again.
    pdev->dwState |= PDEV_STATE_LINES_DELIVERED;
    // A card the core could not send is reported: the caller must not count it as printed.
    const BOOL sent = DrvSendPage(h);
    pdev->dwState &= ~PDEV_STATE_LINES_DELIVERED;
    return sent ? 1 : 0;
}

BOOL KavriRipPLine(HKAVRIRIP h, const DWORD *pLine, int iWidth, int iBitsPerPixel)
{
    if (iBitsPerPixel != 32)
        return 0;
    PDEV *pdev = device_of(h);
    if (!pdev || !h->pvBits || !pLine)
        return 1;

    RECTL saved = pdev->rclBand;
    RECTL &band = pdev->rclBand;
    LONG across, along;
    if (landscape(pdev)) {
        across = band.bottom - band.top;
        along = band.right - band.left;
        band.left = 0;
        band.right = 1;
    } else {
        across = band.right - band.left;
        along = band.bottom - band.top;
        band.top = 0;
        band.bottom = 1;
    }
    if (pdev->dwLineNumber < (DWORD)along) {
        // The surface holds one line of W pixels; never copy more than it has room for.
        size_t room = (size_t)(h->sizlBitmap.cx > 0 ? h->sizlBitmap.cx : 0) *
                      (size_t)(h->sizlBitmap.cy > 0 ? h->sizlBitmap.cy : 0);
        size_t pixels = (size_t)(iWidth > 0 ? iWidth : 0);
        size_t acrossPx = (size_t)(across > 0 ? across : 0);
        if (pixels > acrossPx)
            pixels = acrossPx;
        if (pixels > room)
            pixels = room;
        // A line the caller wrote into the surface itself is there already; written whole,
        // it is the caller's to write anew, so the band may work on it in place.
        const bool inSurface = static_cast<const void *>(pLine) == h->pvBits;
        if (!inSurface)
            memcpy(h->pvBits, pLine, pixels * 4);
        else if (pixels >= acrossPx)
            pdev->dwState |= PDEV_STATE_LINE_IN_SURFACE;
        RasterizeBand(h);
        pdev->dwState &= ~PDEV_STATE_LINE_IN_SURFACE;
    }
    pdev->rclBand = saved;
    return 1;
}

BOOL KavriRipMagEncode(HKAVRIRIP h, LPCWSTR pszData, int iTrack)
{
    if (iTrack < 1 || iTrack > 3)
        return 0;
    WCHAR announce[15];
    if (swprintf(announce, 15, L"~%d", iTrack) < 0)
        return 0;

    STROBJ so = {};
    so.cGlyphs = (ULONG)wcslen(announce);
    so.pwszOrg = announce;
    // The track is announced as a text of its own, such as ~2, and the data follows only if that
    // call returns non-zero. Neither result reaches the caller, who gets 1 for any valid track.
    if (DrvTextOut(h, &so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) && pszData) {
        so.cGlyphs = (ULONG)wcslen(pszData);
        so.pwszOrg = const_cast<LPWSTR>(pszData);
        DrvTextOut(h, &so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    return 1;
}

DWORD KavriRipGetLastError(void) { return 0; }

} // extern "C"
