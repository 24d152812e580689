// Interim buffer families: Create leaves the family empty, except the two the page flow reads
// (line copy and print lines), which get the sizes of a one-sided colour card.
#include "rip/core/buffer_families_interim.h"
#include "rip/platform/platform.h"

namespace {
// Gives a buffer family one zero-filled block of count times size bytes, or leaves its record
// empty when count is 0. The exported Create and Delete functions only pick the PDEV field and the
// numbers, and the two helpers do the work. A record already in use is kept as it is, so a family
// must be deleted before it can take another size. Delete empties the record, after which Create
// can fill it again.
BOOL create(BufFamily &f, DWORD count, DWORD size)
{
    // Either field being set marks the family as in use, and the count and size passed in are then
    // ignored.
    if (f.count || f.pBuffers)
        return TRUE; // carried over from an earlier device
    // With a count of 0 the pointer stays null and the call still succeeds, so a loop that stops
    // at the first FALSE goes on to the next family.
    if (count) {
        // The cast makes the product size_t wide before it is multiplied; for the print lines it
        // is 8 * 386 = 3088 bytes.
        f.pBuffers = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, (size_t)count * size));
        if (!f.pBuffers)
            return FALSE;
    }
    // Written only once the memory is there, so a failed call leaves an empty record and can
    // simply be tried again.
    f.count = count;
    f.elemSize = size;
    return TRUE;
}
BOOL remove(BufFamily &f)
{
    if (f.pBuffers)
        GlobalFree(f.pBuffers);
    // Clearing the record makes a second remove harmless and stops create from mistaking the freed
    // block for a carried-over one.
    f = {};
    return TRUE;
}
} // namespace

extern "C" {
BOOL OemExtractBufsCreate(PDEV *pdev) { return create(pdev->extractBufs, 1, 2688); }
BOOL OemExtractBufsDelete(PDEV *pdev) { return remove(pdev->extractBufs); }
BOOL OemPLinesCreate(PDEV *pdev) { return create(pdev->plines, 8, 386); }
BOOL OemPLinesDelete(PDEV *pdev) { return remove(pdev->plines); }
// A count of 0 still keeps a memory file moved in from another device, because create tests the
// record before the count.
BOOL OemSpoolFilesCreate(PDEV *pdev) { return create(pdev->spoolFiles, 0, 0); }
BOOL OemSpoolFilesDelete(PDEV *pdev) { return remove(pdev->spoolFiles); }
BOOL OemClipDataBufsCreate(PDEV *pdev) { return create(pdev->clipDataBufs, 0, 0); }
BOOL OemClipDataBufsDelete(PDEV *pdev) { return remove(pdev->clipDataBufs); }
BOOL OemDithrTblBufsCreate(PDEV *pdev) { return create(pdev->dithrTblBufs, 0, 0); }
BOOL OemDithrTblBufsDelete(PDEV *pdev) { return remove(pdev->dithrTblBufs); }
BOOL OemErrorDifBufsCreate(PDEV *pdev) { return create(pdev->errorDifBufs, 0, 0); }
BOOL OemErrorDifBufsDelete(PDEV *pdev) { return remove(pdev->errorDifBufs); }
BOOL OemFAColorBufsCreate(PDEV *pdev) { return create(pdev->faColorBufs, 0, 0); }
BOOL OemFAColorBufsDelete(PDEV *pdev) { return remove(pdev->faColorBufs); }
BOOL OemGammaTblBufsCreate(PDEV *pdev) { return create(pdev->gammaTblBufs, 0, 0); }
BOOL OemGammaTblBufsDelete(PDEV *pdev) { return remove(pdev->gammaTblBufs); }
BOOL OemHistoryBufsCreate(PDEV *pdev) { return create(pdev->historyBufs, 0, 0); }
BOOL OemHistoryBufsDelete(PDEV *pdev) { return remove(pdev->historyBufs); }
BOOL ImageSharpenBufsCreate(PDEV *pdev) { return create(pdev->sharpenBufs, 0, 0); }
BOOL ImageSharpenBufsDelete(PDEV *pdev) { return remove(pdev->sharpenBufs); }
BOOL OemLuminTblBufsCreate(PDEV *pdev) { return create(pdev->luminTblBufs, 0, 0); }
BOOL OemLuminTblBufsDelete(PDEV *pdev) { return remove(pdev->luminTblBufs); }
BOOL OemMagTrackBufsCreate(PDEV *pdev) { return create(pdev->magTrackBufs, 0, 0); }
BOOL OemMagTrackBufsDelete(PDEV *pdev) { return remove(pdev->magTrackBufs); }
BOOL OemMetaDataBufsCreate(PDEV *pdev) { return create(pdev->metaDataBufs, 0, 0); }
BOOL OemMetaDataBufsDelete(PDEV *pdev) { return remove(pdev->metaDataBufs); }
BOOL OemMiscDataBufsCreate(PDEV *pdev) { return create(pdev->miscDataBufs, 0, 0); }
BOOL OemMiscDataBufsDelete(PDEV *pdev) { return remove(pdev->miscDataBufs); }
BOOL OemPassThruBufsCreate(PDEV *pdev) { return create(pdev->passThruBufs, 0, 0); }
BOOL OemPassThruBufsDelete(PDEV *pdev) { return remove(pdev->passThruBufs); }
BOOL OemPrintComBufsCreate(PDEV *pdev) { return create(pdev->printComBufs, 0, 0); }
BOOL OemPrintComBufsDelete(PDEV *pdev) { return remove(pdev->printComBufs); }
}
