/*
 * The work-buffer families of the device: arrays of equal-sized buffers,
 * created with the surface so that nothing is allocated while a page is
 * ripped.  Every family has the same seven operations over one mechanism;
 * the families differ only in count, buffer size and initial content.
 */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

/* dwState bits the pass-through reset clears. */
#define PDEV_STATE_PASSTHRU_A 0x20u
#define PDEV_STATE_PASSTHRU_B 0x40u

/*
 * The seven operations of family F, with C linkage:
 *   F##Create(pdev)                        creates the family, or adopts a carried-over one; TRUE on success
 *   F##Delete(pdev)                        finalises every buffer and frees the family; TRUE on success
 *   F##Finalize(pdev, buffer, length)      checks (or releases) one buffer; TRUE on success
 *   F##GetSize(pdev)                       size of one buffer in bytes, or -1
 *   F##Initialize(pdev, buffer, length, i) gives buffer i its initial content; TRUE on success
 *   F##Required(pdev)                      number of buffers the settings need, or -1
 *   F##Reset(pdev)                         initialises the buffers again for a new page; TRUE on success
 */
#define KAVRI_BUF_FAMILY_DECLARE(F)                                                                  \
    BOOL F##Create(PDEV *pdev);                                                                      \
    BOOL F##Delete(PDEV *pdev);                                                                      \
    BOOL F##Finalize(PDEV *pdev, BYTE *pBuffer, DWORD cbBuffer);                                     \
    LONG F##GetSize(PDEV *pdev);                                                                     \
    BOOL F##Initialize(PDEV *pdev, BYTE *pBuffer, DWORD cbBuffer, DWORD dwIndex);                    \
    LONG F##Required(PDEV *pdev);                                                                    \
    BOOL F##Reset(PDEV *pdev);

#ifdef __cplusplus
extern "C" {
#endif

KAVRI_BUF_FAMILY_DECLARE(OemExtractBufs)   /* extractBufs: the line copy buffer */
KAVRI_BUF_FAMILY_DECLARE(OemPLines)        /* plines: panel lines, current and held */
KAVRI_BUF_FAMILY_DECLARE(OemSpoolFiles)    /* spoolFiles: one memory file per panel of the card */
KAVRI_BUF_FAMILY_DECLARE(OemClipDataBufs)  /* clipDataBufs: never allocated */
KAVRI_BUF_FAMILY_DECLARE(OemDithrTblBufs)  /* dithrTblBufs: dye dither table and resin threshold matrix */
KAVRI_BUF_FAMILY_DECLARE(OemErrorDifBufs)  /* errorDifBufs: error rows of resin error diffusion */
KAVRI_BUF_FAMILY_DECLARE(OemFAColorBufs)   /* faColorBufs: colour-adjustment tables */
KAVRI_BUF_FAMILY_DECLARE(OemGammaTblBufs)  /* gammaTblBufs: never allocated */
KAVRI_BUF_FAMILY_DECLARE(OemHistoryBufs)   /* historyBufs: heat history rows, doubled for scratch */
KAVRI_BUF_FAMILY_DECLARE(ImageSharpenBufs) /* sharpenBufs: sharpening tables, not read */
KAVRI_BUF_FAMILY_DECLARE(OemLuminTblBufs)  /* luminTblBufs: luminance table */
KAVRI_BUF_FAMILY_DECLARE(OemMagTrackBufs)  /* magTrackBufs: magnetic track texts */
KAVRI_BUF_FAMILY_DECLARE(OemMetaDataBufs)  /* metaDataBufs: job metadata text */
KAVRI_BUF_FAMILY_DECLARE(OemMiscDataBufs)  /* miscDataBufs: not read */
KAVRI_BUF_FAMILY_DECLARE(OemPassThruBufs)  /* passThruBufs: memory file of pass-through bytes */
KAVRI_BUF_FAMILY_DECLARE(OemPrintComBufs)  /* printComBufs: never allocated */

/* Builds the dither buffer: dye dither table at +0 when the card has dye panels, then the threshold matrix; TRUE. */
BOOL OemDithrTblGetData(PDEV *pdev, BYTE *pBuffer, DWORD cbBuffer);

#ifdef __cplusplus
}
#endif
