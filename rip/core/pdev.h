/*
 * The device record of the core.  It lives only in memory, so its pointers
 * and handles are native.
 */
#pragma once

#include "rip/core/devmode.h"
#include "rip/image/pipeline_state.h"
#include "rip/mag/mag_state.h"
#include "rip/platform/windef.h"

#define PDEV_SIGNATURE 0x4F454D50u /* "PMEO" */

/* dwState bits */
#define PDEV_STATE_DOC_OPEN 0x1u
#define PDEV_STATE_PAGE_OPEN 0x2u
#define PDEV_STATE_CARRIED_OVER 0x4u
#define PDEV_STATE_LINES_DELIVERED 0x8u
/* The band's whole line was written into the surface by the caller, who writes the next
   one there anew: the band may be worked on in place instead of through a copy. */
#define PDEV_STATE_LINE_IN_SURFACE 0x10u

/* A family of equal-sized work buffers, held back to back in one allocation. */
typedef struct _BufFamily {
    DWORD count;
    DWORD elemSize;
    BYTE *pBuffers;
} BufFamily;

typedef struct _PDEV PDEV;
struct _PDEV {
    PDEV *pSelf;
    DWORD dwSignature;
    HANDLE hPrinter;
    HANDLE hModule;
    HANDLE hEngine;
    DevMode devmode;
    SIZEL szlPaperPx;
    RECTL rcImageablePx;
    RECTL rcImageablePx2;
    SIZEL szlPhysicalPx;
    RECTL rcPrintablePx;
    SIZEL szlPrintableUm;
    HPALETTE hPalette;
    LPWSTR pszDataFile;
    HSURF hSurface;
    HSURF hTextSurface;

    BufFamily extractBufs;
    BufFamily plines;
    BufFamily spoolFiles;
    BufFamily clipDataBufs;
    BufFamily dithrTblBufs;
    BufFamily errorDifBufs;
    BufFamily faColorBufs;
    BufFamily gammaTblBufs;
    BufFamily historyBufs;
    BufFamily sharpenBufs;
    BufFamily luminTblBufs;
    BufFamily magTrackBufs;
    BufFamily metaDataBufs;
    BufFamily miscDataBufs;
    BufFamily passThruBufs;
    BufFamily printComBufs;

    LPWSTR pszDocName;
    DWORD dwState;
    RECTL rclBand;
    DWORD dwPageCount;
    DWORD dwLineNumber;
    DWORD dwLeadingBlankFront[5];
    DWORD dwLeadingBlankBack[5];

    RipPipelineState pipe; /* per-panel line and compression state */
    RipMagState mag;       /* magnetic capture state */

    DWORD bTildeActive;
    LONG lTildeTop;
    LONG lTildeBottom;
    DWORD dwTildeSelector;
    HANDLE hColorTransform;
    DWORD dwMinColor;
    DWORD bNewOsVersion;
    DWORD bFormChanged; /* the card form changed after enable: the next surface measures it again */
    PDEV *pSelf2;
};
