/*
 * The image pipeline: one surface line becomes the panel lines of the side
 * being printed (print-area clipping, colour matching, dye-sublimation and
 * resin kernels), plus the colour tables and colour hooks they rely on.
 */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
#include "rip/platform/windef.h"

/* Panel line: tag, repeat count, 384 data bytes of two 4-bit dot levels. */
#define RIP_PLINE_SIZE 386
#define RIP_PLINE_DATA 384
#define RIP_PLINE_TAG 0x8C
/* Widest line the print head takes, and its number of head positions. */
#define RIP_MAX_LINE_PIXELS 672
#define RIP_HEAD_POSITIONS 768

/* Work-buffer sizes of the families the pipeline reads. */
#define RIP_HISTORY_ROW 3430
#define RIP_DYE_DITHER_SIZE 4096
#define RIP_THRESHOLD_SIZE 256
#define RIP_ERROR_ROW_SIZE 1352
#define RIP_ERROR_ROW_ELEMS 676
#define RIP_FACOLOR_SIZE 6144
#define RIP_LUMIN_SIZE 1536
/* Room behind the two error rows for the page's batch of error-diffused lines. */
#define RIP_RESIN_BATCH_SIZE 147456

/* Colour-adjustment record: ribbon code, then A, B and D for yellow, magenta, cyan, black. */
#define RIP_FACOLOR_RECORD_VALUES 13
#define RIP_FACOLOR_RECORD_SIZE 26
#define RIP_FACOLOR_RECORDS 14

/* One span of a card line: columns [lStart, lEnd) of the line. */
typedef struct _RipSpan {
    LONG lStart;
    LONG lEnd;
} RipSpan;

/* Brush colour record of the colour hooks: the colour (0xFFFFFFFF none), then two words kept as they are. */
typedef struct _KavriBrushColor {
    DWORD dwColor;
    DWORD dwWord1;
    DWORD dwWord2;
} KavriBrushColor;

#ifdef __cplusplus
extern "C" {
#endif

/* Print-line rasterization */

/* Clips, colour-matches and renders one line into the side's panel lines; FALSE (13) for an unknown ribbon. */
BOOL OemRasterizePLine(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
/* Head position of a line's first pixel, 0..672. */
DWORD ripGetMarginWidth(PDEV *pdev);
/* Whitens the pixels of the line that the side's print area excludes, in place. */
void ripDoDefinedPrintArea(PDEV *pdev, DWORD *pixels, DWORD count, DWORD x0, DWORD line);
/* Sorted, merged spans of the rectangles on card line y, ended by {0, 0}; returns the number of spans. */
DWORD ripExtractRectData(RipSpan *spans, const RECTL *rects, DWORD rectCount, LONG x, LONG y);
/* Monitor colour matching of the pixels, in place. */
void ripDoFSMColorTransform(DWORD *pixels, DWORD count);

/* Colour adjustment tables */

/* Colour-adjustment records (resource 600) and the cubic curve table (resource 700), little-endian. */
extern const BYTE gFAColor[RIP_FACOLOR_RECORDS * RIP_FACOLOR_RECORD_SIZE];
extern const BYTE gCurveTable[512];
/* Builds the twelve colour-adjustment tables for the ribbon into 6144 bytes; FALSE (13) without a record. */
BOOL OemFAColorGetData(PDEV *pdev, BYTE *pTables);
/* Applies contrast, gamma and colour balances of the settings to a working record; returns 1. */
BOOL OemFAColorMergeColorData(SHORT *pRecord, const DevMode *pdm);
/* Algebraic colour matching of the pixels, in place; FALSE (13) without tables. */
BOOL OemFAColorTransform(PDEV *pdev, const BYTE *pTables, DWORD *pixels, DWORD count);
/* Fills the 1536-byte luminance table; returns 1. */
BOOL OemLuminTblGetData(BYTE *pTable);

/* Colour translation hooks */

/* The device colour of a colour: unchanged, as the RIP keeps no colour transform. */
DWORD OemIcmColorTranslateColor(PDEV *pdev, DWORD color);
/* Copies a brush colour record; FALSE when the surface is not valid or a record is missing. */
BOOL OemIcmColorTranslateBrush(SURFOBJ *pso, const KavriBrushColor *pSrc, KavriBrushColor *pDst);
/* 1 when the surface is a valid 32-bit surface of the RIP, else 0; no pixel changes. */
BOOL OemIcmColorTranslateSurfObj(SURFOBJ *pso, XLATEOBJ *pxlo, CLIPOBJ *pco, RECTL *prcl);

/* Dye-sublimation panels and heat history */

/* Black dye panel of the BO ribbon from the luminance ink (panel 0). */
void ripDyeSub1Color(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
/* Yellow, magenta and cyan dye panels (panels 0..2). */
void ripDyeSub3Color(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
/* Dye panels 0..2 and the black resin panel (3, or 4 behind a fluorescent panel) from the K marks. */
void ripDyeSub4Color(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
/* 15-wide box average of history rows 0..rows-1; row 'rows' is the scratch row. */
void ripSmoothDyeSubHistory(BYTE *pHistory, DWORD rows);
/* Fills the 4096-byte dye dither table (16 cells of 256 inks); returns 1. */
BOOL OemDithrTblGetDataDST(BYTE *pTable);

/* Neighbour heat tables of a resin history cell, and the dot level by neighbour heat sum. */
extern const BYTE cPreviousPixelHeat[32];
extern const BYTE cCurrentPixelHeat[32];
extern const BYTE cFollowingPixelHeat[32];
extern const BYTE cOriginalHeatLevel[48];

/* Resin panel halftoning */

/* Resin panel 0 by the clustered ordered dither; length 0 for a ribbon without a table. */
void ripResin1ColorOrdered(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
/* Resin panel 0 by error diffusion; length 0 for a ribbon without a table. */
void ripResin1ColorErrDiff(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
/* Fills the 256-byte clustered threshold matrix; returns 1. */
BOOL OemDithrTblGetDataODT(BYTE *pMatrix);

/* Resin dot levels by heat index. */
extern const BYTE cNewHeatLevelStd[56];
extern const BYTE cNewHeatLevelPrm[64];
extern const BYTE cNewHeatLevelRw[64];
extern const BYTE cNewHeatLevelMet[48];
extern const BYTE cNewHeatLevelStdErr[64];
extern const BYTE cNewHeatLevelClrErr[56];
extern const BYTE cNewHeatLevelPrmErr[64];
extern const BYTE cNewHeatLevelMetErr[48];

/* K-panel extraction */

/* Marks the near-black pixels inside the side's K-panel area for the black resin panel, in place. */
void ripDoKPanelGraphics(PDEV *pdev, DWORD *pixels, DWORD count, DWORD x0, DWORD line);

#ifdef __cplusplus
}
#endif
