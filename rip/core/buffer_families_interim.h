// Interim declarations of the buffer families' Create and Delete, until the families land.
#pragma once
#include "rip/core/pdev.h"
#ifdef __cplusplus
extern "C" {
#endif
// Declares a Create and Delete pair with C linkage for each of the sixteen buffer families, with
// the PDEV as the only argument. Create answers FALSE when memory runs out and otherwise leaves
// the family ready, while Delete also accepts an empty family. The names and signatures equal
// those the family macro in rip/core/buffer_families.h declares, so callers of either header link
// to the same functions.
BOOL OemExtractBufsCreate(PDEV *pdev);
BOOL OemExtractBufsDelete(PDEV *pdev);
BOOL OemPLinesCreate(PDEV *pdev);
BOOL OemPLinesDelete(PDEV *pdev);
BOOL OemSpoolFilesCreate(PDEV *pdev);
BOOL OemSpoolFilesDelete(PDEV *pdev);
BOOL OemClipDataBufsCreate(PDEV *pdev);
BOOL OemClipDataBufsDelete(PDEV *pdev);
BOOL OemDithrTblBufsCreate(PDEV *pdev);
BOOL OemDithrTblBufsDelete(PDEV *pdev);
BOOL OemErrorDifBufsCreate(PDEV *pdev);
BOOL OemErrorDifBufsDelete(PDEV *pdev);
BOOL OemFAColorBufsCreate(PDEV *pdev);
BOOL OemFAColorBufsDelete(PDEV *pdev);
BOOL OemGammaTblBufsCreate(PDEV *pdev);
BOOL OemGammaTblBufsDelete(PDEV *pdev);
BOOL OemHistoryBufsCreate(PDEV *pdev);
BOOL OemHistoryBufsDelete(PDEV *pdev);
BOOL ImageSharpenBufsCreate(PDEV *pdev);
BOOL ImageSharpenBufsDelete(PDEV *pdev);
BOOL OemLuminTblBufsCreate(PDEV *pdev);
BOOL OemLuminTblBufsDelete(PDEV *pdev);
BOOL OemMagTrackBufsCreate(PDEV *pdev);
BOOL OemMagTrackBufsDelete(PDEV *pdev);
BOOL OemMetaDataBufsCreate(PDEV *pdev);
BOOL OemMetaDataBufsDelete(PDEV *pdev);
BOOL OemMiscDataBufsCreate(PDEV *pdev);
BOOL OemMiscDataBufsDelete(PDEV *pdev);
BOOL OemPassThruBufsCreate(PDEV *pdev);
BOOL OemPassThruBufsDelete(PDEV *pdev);
BOOL OemPrintComBufsCreate(PDEV *pdev);
BOOL OemPrintComBufsDelete(PDEV *pdev);
#ifdef __cplusplus
}
#endif
