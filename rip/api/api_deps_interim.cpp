// Interim device and text entry points until the device life cycle lands.
#include <string.h>
#include "rip/api/api_deps_interim.h"
#include "rip/core/buffer_families.h"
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
    // Set after the copy, so the duplex value of the caller's record is always replaced by 1.
    p->devmode.dmDuplex = 1;
    p->rcPrintablePx = {2, 2, 636, 1013};
    return p;
}
void DrvDisablePDEV(PDEV *pdev)
{
    GlobalFree(pdev->pszDocName);
    GlobalFree(pdev);
}
// The work-buffer families in the order the surface creates them.
static BOOL (*const kFamilyCreate[])(PDEV *) = {
    OemExtractBufsCreate, OemPLinesCreate, OemSpoolFilesCreate, OemClipDataBufsCreate,
    OemDithrTblBufsCreate, OemErrorDifBufsCreate, OemFAColorBufsCreate, OemGammaTblBufsCreate,
    OemHistoryBufsCreate, ImageSharpenBufsCreate, OemLuminTblBufsCreate, OemMagTrackBufsCreate,
    OemMetaDataBufsCreate, OemMiscDataBufsCreate, OemPassThruBufsCreate, OemPrintComBufsCreate,
};
// Deletion runs in the same order as creation, not in reverse, so no family's delete may rely on a
// later one still being there.
static BOOL (*const kFamilyDelete[])(PDEV *) = {
    OemExtractBufsDelete, OemPLinesDelete, OemSpoolFilesDelete, OemClipDataBufsDelete,
    OemDithrTblBufsDelete, OemErrorDifBufsDelete, OemFAColorBufsDelete, OemGammaTblBufsDelete,
    OemHistoryBufsDelete, ImageSharpenBufsDelete, OemLuminTblBufsDelete, OemMagTrackBufsDelete,
    OemMetaDataBufsDelete, OemMiscDataBufsDelete, OemPassThruBufsDelete, OemPrintComBufsDelete,
};
void DrvDisableSurface(PDEV *pdev)
{
    for (auto del : kFamilyDelete)
        del(pdev);
}
HSURF DrvEnableSurface(PDEV *pdev)
{
    for (auto create : kFamilyCreate) {
        if (!create(pdev)) {
            // Undoing a partial start calls all sixteen deletes, so each must also cope with a
            // family whose create failed or was not reached.
            DrvDisableSurface(pdev);
            return nullptr;
        }
    }
    const RECTL &r = pdev->rcPrintablePx;
    // Landscape swaps the axes and mirrors the card's length: the default area {2, 2, 636, 1013}
    // becomes {1015 - 1013, 2, 1015 - 2, 636}, that is {2, 2, 1013, 636}. Portrait takes the area
    // as it is.
    if (pdev->devmode.dmOrientation == 2)
        pdev->rclBand = {1015 - r.bottom, r.left, 1015 - r.top, r.right};
    else
        pdev->rclBand = r;
    return pdev;
}
}
