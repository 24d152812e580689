// Interim device and text entry points until the device life cycle lands.
#include <string.h>
#include "rip/api/api_deps_interim.h"
extern "C" {
PDEV *DrvEnablePDEV(DevMode *pdm, LPWSTR, ULONG, HSURF *, ULONG, ULONG *, ULONG, void *, HDEV, LPWSTR, HANDLE hDriver)
{
    auto *p = static_cast<PDEV *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(PDEV)));
    if (!p)
        return nullptr;
    p->pSelf = p->pSelf2 = p;
    p->dwSignature = PDEV_SIGNATURE;
    p->hPrinter = hDriver;
    if (pdm)
        p->devmode = *pdm;
    p->devmode.dmDuplex = 1;
    p->rcPrintablePx = {2, 2, 636, 1013};
    return p;
}
void DrvDisablePDEV(PDEV *pdev)
{
    GlobalFree(pdev->pszDocName);
    GlobalFree(pdev);
}
HSURF DrvEnableSurface(PDEV *pdev)
{
    pdev->plines.pBuffers = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 8 * 386));
    pdev->extractBufs.pBuffers = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 2688));
    const RECTL &r = pdev->rcPrintablePx;
    if (pdev->devmode.dmOrientation == 2)
        pdev->rclBand = {1015 - r.bottom, r.left, 1015 - r.top, r.right};
    else
        pdev->rclBand = r;
    return pdev;
}
void DrvDisableSurface(PDEV *pdev)
{
    GlobalFree(pdev->plines.pBuffers);
    GlobalFree(pdev->extractBufs.pBuffers);
    pdev->plines.pBuffers = pdev->extractBufs.pBuffers = nullptr;
}
}
