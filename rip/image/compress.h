/* Line compression and panel spooling: panel lines to spooled line records. */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

typedef struct _OemFile OemFile;

/* Length of a panel line (tag, repeat count, 384 data bytes) and of its spooled record. */
#define PLINE_LEN 386
#define PLINE_BLANK_LEN 3
#define SPOOLED_LINE_LEN 476
#define SPOOLED_LINE_TAG 0x8F

#ifdef __cplusplus
extern "C" {
#endif

/* Page start: pairs the line buffers into current and held lines, clears the state; 1. */
BOOL OemCompressInitialize(PDEV *pdev);
/* Compares each panel's new line with the held one and decides what to write; 1. */
BOOL OemCompressPLine(PDEV *pdev);
/* Writes the lines the compression released to the panels' spool files; 0 on a write failure. */
BOOL OemSpoolPLineData(PDEV *pdev);
/* Page end: releases the held lines (never a trailing blank run) and spools them. */
BOOL OemCompressFinalize(PDEV *pdev);
/* Writes one panel line of length >= 386 as a spooled record; counts the bytes; 0 on failure. */
BOOL OemWritePLine(OemFile *pFile, const BYTE *pPLine, DWORD dwLen, DWORD *pcbWritten);
/* 3 when the line's data bytes are blank (0x01, 0x10, 0x11 too in nibble mode), else dwLen. */
DWORD ripCompressPLineHorz(const BYTE *pPLine, DWORD dwLen, BOOL bNibbleBlank);
/* Non-zero when bytes 2 .. dwLen-1 of the two lines are equal. */
BOOL ripCompressPLineVert(const BYTE *pPLine1, const BYTE *pPLine2, DWORD dwLen);

#ifdef __cplusplus
}
#endif
