/*
 * The RIP's programming interface: a handle, a write callback, and plain
 * functions that drive a job (enable, surface, document, pages, lines,
 * magnetic tracks).  Functions return non-zero for success.
 */
#pragma once

#include "rip/platform/windef.h"

#include "rip/api/kavririp_keys.h"

struct _DevMode;

/* The RIP handle: the address of the process's single surface object. */
typedef SURFOBJ *HKAVRIRIP;

#ifdef __cplusplus
extern "C" {
#endif

/* The process's one surface object; its dhpdev is the device while a RIP is enabled. */
extern SURFOBJ gSurfObj;

/* Enables the RIP with the printer's default settings; the handle, or null. */
HKAVRIRIP KavriRipEnable(LPCWSTR pszPrinterName, KAVRIWRITEPROC pfnWrite, void *pWriteParam);
/* Enables the RIP with a caller's settings record (or defaults); stores the printer handle. */
HKAVRIRIP KavriRipEnableEx(LPCWSTR pszPrinterName, KAVRIWRITEPROC pfnWrite, void *pWriteParam,
                           const struct _DevMode *pDevMode, HANDLE *phPrinter);
/* Closes the printer and frees the device; 1. */
BOOL KavriRipDisable(HKAVRIRIP h);
/* Enables the device's surface and creates the one-line drawing surface; 1 or 0. */
BOOL KavriRipCreateSurface(HKAVRIRIP h);
/* Sets every pixel of the surface to the value; 0 when the surface is not 32 bits per pixel. */
BOOL KavriRipEraseSurface(HKAVRIRIP h, const RECTL *prc, DWORD dwValue);
/* Disables the device's surface and frees the line buffer. */
void KavriRipDeleteSurface(HKAVRIRIP h);
/* Starts the job's one document; 1 or 0. */
BOOL KavriRipStartDoc(HKAVRIRIP h);
/* Ends the document; 1 or 0. */
BOOL KavriRipEndDoc(HKAVRIRIP h);
/* Starts a page (one card side); 1 or 0. */
BOOL KavriRipStartPage(HKAVRIRIP h);
/* Ends the page: the card's command stream is written when it is complete; 1. */
BOOL KavriRipEndPage(HKAVRIRIP h);
/* Rasterises one line of 32-bit pixels; 0 only for a depth other than 32.  A caller may write
   the line's first pixels into the surface instead (pLine the handle's pvBits; as many pixels as
   the surface has, sizlBitmap.cx * cy, or fewer) to spare the copy; the RIP may then change them
   there, so each line is written anew. */
BOOL KavriRipPLine(HKAVRIRIP h, const DWORD *pLine, int iWidth, int iBitsPerPixel);
/* Hands a magnetic track's text (track 1 to 3) to the RIP; 0 for another track. */
BOOL KavriRipMagEncode(HKAVRIRIP h, LPCWSTR pszData, int iTrack);
/* Always 0: the RIP passes no error out. */
DWORD KavriRipGetLastError(void);

#ifdef __cplusplus
}
#endif

/* The setting calls of the same interface (KavriRipSetupGet/Set and variants). */
#include "rip/api/setup.h"
