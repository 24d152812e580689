// Interim declarations of the image-pipeline tables the buffer families build.
#pragma once
#include "rip/core/pdev.h"
#ifdef __cplusplus
extern "C" {
#endif
/* Fills the 4096-byte dye dither table; TRUE. */
BOOL OemDithrTblGetDataDST(BYTE *pTable);
/* Fills the 256-byte resin threshold matrix; TRUE. */
BOOL OemDithrTblGetDataODT(BYTE *pMatrix);
/* Builds the 6144-byte colour-adjustment tables for the device's ribbon; non-zero on success. */
BOOL OemFAColorGetData(PDEV *pdev, BYTE *pBuffer);
/* Fills the 1536-byte luminance table; 1. */
BOOL OemLuminTblGetData(BYTE *pBuffer);
#ifdef __cplusplus
}
#endif
