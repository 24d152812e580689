/*
 * Device life cycle of the core: the driver table, the PDEV with its pixel
 * geometry and capability records, and the drawing surface.
 */
#pragma once

#include "rip/core/devinfo.h"
#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

/* Driver function indexes of the driver table. */
#define INDEX_DrvEnablePDEV 0
#define INDEX_DrvCompletePDEV 1
#define INDEX_DrvDisablePDEV 2
#define INDEX_DrvEnableSurface 3
#define INDEX_DrvDisableSurface 4
#define INDEX_DrvResetPDEV 7
#define INDEX_DrvStrokePath 14
#define INDEX_DrvFillPath 15
#define INDEX_DrvStrokeAndFillPath 16
#define INDEX_DrvBitBlt 18
#define INDEX_DrvCopyBits 19
#define INDEX_DrvStretchBlt 20
#define INDEX_DrvTextOut 23
#define INDEX_DrvEscape 24
#define INDEX_DrvLineTo 31
#define INDEX_DrvSendPage 32
#define INDEX_DrvStartPage 33
#define INDEX_DrvEndDoc 34
#define INDEX_DrvStartDoc 35
#define INDEX_DrvStartBanding 57
#define INDEX_DrvNextBand 58
#define INDEX_DrvIcmCreateColorTransform 64
#define INDEX_DrvIcmDeleteColorTransform 65
#define INDEX_DrvIcmCheckBitmapBits 66
#define INDEX_DrvStretchBltROP 69
#define INDEX_DrvAlphaBlend 71
#define INDEX_DrvTransparentBlt 74

#define DRIVER_FUNCTION_COUNT 27
#define DDI_DRIVER_VERSION 0x20000
#define DRVQUERY_USERMODE 1
#define DLL_PROCESS_ATTACH 1
#define MAX_PRINT_WIDTH 672

typedef void (*PFN)(void);

/* One entry of the driver table (lives in memory: native pointer). */
typedef struct _DRVFN {
    ULONG iFunc;
    PFN pfn;
} DRVFN;

/* Reply of DrvEnableDriver. */
typedef struct _DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN *pdrvfn;
} DRVENABLEDATA;

#ifdef __cplusplus
extern "C" {
#endif

/* The driver table handed out by DrvEnableDriver. */
extern DRVFN gadrvfn[DRIVER_FUNCTION_COUNT];

/* Module entry: stores the instance handle on attach (reason 1); TRUE. */
BOOL DllMain(HANDLE hInstance, DWORD dwReason);
/* Mode 1 answers 1 in a 4-byte buffer; FALSE with 122 (buffer too small) or 87 (other mode). */
BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, DWORD *pcbNeeded);
/* Hands out the driver table; FALSE with 119 for an old engine or a short reply. */
BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
/* Nothing to undo. */
void DrvDisableDriver(void);

/* Builds the device from the printer and the caller's settings, filling GDIINFO and DEVINFO; null on failure. */
PDEV *DrvEnablePDEV(DevMode *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                    ULONG *pdevcaps, ULONG cjDevInfo, void *pdi, HDEV hdev, LPWSTR pwszDeviceName,
                    HANDLE hDriver);
/* Stores the engine's device handle. */
void DrvCompletePDEV(PDEV *pdev, HDEV hdev);
/* Replaces a device in the middle of a document, carrying a duplex card's front over; boolean. */
BOOL DrvResetPDEV(PDEV *pdevOld, PDEV *pdevNew);
/* Frees the device. */
void DrvDisablePDEV(PDEV *pdev);
/* Creates the buffer families and the drawing surface; the surface handle, or null. */
HSURF DrvEnableSurface(PDEV *pdev);
/* Deletes the buffer families and the surfaces. */
void DrvDisableSurface(PDEV *pdev);

/* TRUE for a non-null device whose self pointers and signature are intact. */
BOOL OemPDEVIsValid(const PDEV *pdev);
/* Frees a valid device with everything it owns; an invalid record is left alone (13). */
void OemPDEVFree(PDEV *pdev);
/* Chooses the form and derives the pixel geometry; FALSE when no form or an empty printable area. */
BOOL OemGetFormMetrics(PDEV *pdev);
/* Chooses the form of the record's card size; the next surface takes its geometry. FALSE when none. */
BOOL OemPDEVUpdateCardSize(PDEV *pdev);
/* Fills at most cjCaps bytes of GDIINFO; TRUE. */
BOOL OemGetDevCapsInfo(ULONG *pdevcaps, ULONG cjCaps, PDEV *pdev);
/* Makes the default palette and fills at most cjDevInfo bytes of DEVINFO; FALSE without a palette. */
BOOL OemGetDevInfo(void *pdi, ULONG cjDevInfo, PDEV *pdev);
/* The device's colour description; TRUE. */
BOOL OemGetColorInfo(COLORINFO *pci);
/* Print head width in dots: 672. */
DWORD OemPDEVGetMaxPrintWidth(PDEV *pdev);
/* Records whether the platform is version 5.2 or later in bNewOsVersion. */
void OemPDEVGetVersionInfo(PDEV *pdev);
/* The data-file folder followed by pFileName, a new string the caller frees; null (13) without one. */
LPWSTR OemPDEVGetDriverPathName(PDEV *pdev, LPCWSTR pFileName);
/* TRUE when text goes to a K-panel bitmap: page flag 0x10 and more than 3 image panels on the page's side. */
BOOL OemTextKPanelSupported(PDEV *pdev);

#ifdef __cplusplus
}
#endif
