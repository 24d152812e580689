/*
 * Setting access of the RIP interface: general settings by key, the
 * magnetic-track formats by key and track, and the print-area rectangles by
 * kind, area and side.  All of them act on the DevMode of the handle's PDEV.
 */
#pragma once

#include "rip/api/kavririp_keys.h"
#include "rip/core/devmode.h"
#include "rip/platform/windef.h"

/* The RIP handle: the address of the process's surface object gSurfObj. */
typedef SURFOBJ *HKAVRIRIP;

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the general setting `key` into *value; 1, or 0 (value untouched) for an unknown key or an undecodable state. */
int KavriRipSetupGet(HKAVRIRIP h, unsigned key, int *value);
/* Stores `value` for the general setting `key`; 1, or 0 for an unknown key or a refused value. */
int KavriRipSetupSet(HKAVRIRIP h, unsigned key, unsigned value);

/* Reads a track-format setting (key 0..4) of track 1..3 into *value; 1, or 0 when no bit of its group is set. */
int KavriRipSetupMagGet(HKAVRIRIP h, unsigned key, int track, int *value);
/* Replaces a track-format setting (value 0..2) of track 1..3; 1, or 0 for a bad key or value. */
int KavriRipSetupMagSet(HKAVRIRIP h, unsigned key, int track, int value);

/* Reads area 1..5 of kind 0 (overlay) or 1 (resin) on a side (1 front, else back); 1, or 0 for a bad area. */
int KavriRipSetupAreaGet(HKAVRIRIP h, int kind, int area, int side, int *x, int *y, int *width, int *height);
/* Stores area 1..5 of a kind and side as a rectangle; 1, or 0 for a bad area; other kinds are ignored (1). */
int KavriRipSetupAreaSet(HKAVRIRIP h, int kind, int area, int side, int x, int y, int width, int height);
/* Empties area 1..5 of a kind and side; 1, or 0 for a bad area; other kinds are ignored (1). */
int KavriRipSetupAreaDelete(HKAVRIRIP h, int kind, int area, int side);

/* Empties a side's overlay rectangles and writes the default rectangle of its mark or omitted region into element 0; 1. */
BOOL DlgPAreaSetDefaultRect(HANDLE hWnd, DevMode *pdm, BOOL bFront);
/* Sets the four members of the rectangle to 0; 1. */
BOOL OemSetRectEmpty(RECTL *prc);

#ifdef __cplusplus
}
#endif
