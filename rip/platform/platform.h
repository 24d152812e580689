/*
 * Platform services the core runs on, supplied inside the process under the
 * platform's names: memory, last error, strings, the printer object with its
 * value store, printer writes, bitmaps and surfaces, resources, debug log.
 */
#pragma once

#include <stdarg.h>

#include "rip/platform/windef.h"

struct _DevMode;

/* Last-error values used across the core. */
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_INVALID_DATA 13
#define ERROR_OUTOFMEMORY 14
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_INVALID_LEVEL 119
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_LEVEL_SERVED 124
#define ERROR_MORE_DATA 234
#define E_FAIL_NO_MEMORY 0x80004005u

#define GMEM_ZEROINIT 0x40
#define REG_BINARY 3

/* Resource numbers of EngFindResource. */
#define RES_FACOLOR 600
#define RES_CURVETABLE 700
#define RES_FORMDATA 3000
#define RES_FORMDATA2 3001

typedef struct _BRUSHOBJ BRUSHOBJ;
typedef struct _CLIPOBJ CLIPOBJ;
typedef struct _XLATEOBJ XLATEOBJ;
typedef struct _PATHOBJ PATHOBJ;
typedef struct _FONTOBJ FONTOBJ;
typedef struct _LINEATTRS LINEATTRS;
typedef struct _BLENDOBJ BLENDOBJ;

#ifdef __cplusplus
extern "C" {
#endif

/* Process-wide values. */
extern DWORD gLastError;
extern KAVRIWRITEPROC gpWriteFunc;
extern void *gpWriteParam;
extern HANDLE ghInstance;
extern GLYPHPOS gpos[2];

/* Memory, strings and errors. */
void *GlobalAlloc(UINT uFlags, size_t dwBytes);      /* zero-filled block, or null */
void *GlobalFree(void *hMem);                        /* releases it; returns null */
void *LocalAlloc(UINT uFlags, size_t uBytes);        /* block, not cleared, or null */
void *LocalFree(void *hMem);                         /* releases it; returns null */
DWORD GetLastError(void);                            /* gLastError */
void SetLastError(DWORD dwErrCode);                  /* sets gLastError */
void Sleep(DWORD dwMilliseconds);                    /* returns at once */
int lstrlenW(LPCWSTR s);                             /* length in characters; 0 for null */
int lstrlenA(LPCSTR s);                              /* length in bytes; 0 for null */
LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s);                /* copy with terminator; returns d */
LPSTR lstrcpyA(LPSTR d, LPCSTR s);                   /* copy with terminator; returns d */
LPSTR lstrcatA(LPSTR d, LPCSTR s);                   /* append; returns d */
int wvsprintfA(LPSTR buf, LPCSTR fmt, va_list args); /* formats, returns the length */
int Krnlstrcmp(LPCWSTR a, LPCWSTR b);                /* difference of first differing chars */
LPWSTR Krnlstrcpyn(LPWSTR d, LPCWSTR s, int n);      /* copies <= n-1 chars, zero-fills n */
void OutputDebugStringA(LPCSTR text);                /* appends to the RIP debug log */

/* Test hook: make the n-th allocation from now fail (1 = the next one); 0 disarms. */
void KavriPlatformFailAllocation(DWORD n);
/* Test hook: allocations still to come before the armed one fails; 0 when none is armed. */
DWORD KavriPlatformAllocationsBeforeFailure(void);

/* Printer object and value store. */
BOOL OpenPrinterW(LPCWSTR pPrinterName, HANDLE *phPrinter, void *pDefault);
/* Frees the handle and every stored value; TRUE. */
BOOL ClosePrinter(HANDLE hPrinter);
/* Stores a copy of the data under the name: 0, or 0x80004005 out of memory. */
DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE *pData, DWORD cbData);
/* Reads a value: 0, 2 no such value, 234 buffer too small (needed is set). */
DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD *pType, BYTE *pData, DWORD nSize,
                      DWORD *pcbNeeded);
/* GetPrinterDataW with a narrow value name. */
DWORD GetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, DWORD *pType, BYTE *pData, DWORD nSize,
                      DWORD *pcbNeeded);
/* SetPrinterDataW under the key name followed by the value name. */
DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                        const BYTE *pData, DWORD cbData);
/* GetPrinterDataW under the key name followed by the value name. */
DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD *pType,
                        BYTE *pData, DWORD nSize, DWORD *pcbNeeded);
/* Printer information, level 2 only: the name and a default settings record. */
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, BYTE *pPrinter, DWORD cbBuf, DWORD *pcbNeeded);
/* Driver information, level 2 only: driver path and data file. */
BOOL GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, BYTE *pDriverInfo,
                       DWORD cbBuf, DWORD *pcbNeeded);
/* Hands the bytes to the registered write callback; TRUE, written = its result. */
BOOL WritePrinter(HANDLE hPrinter, const void *pBuf, DWORD cbBuf, DWORD *pcWritten);
/* Same as WritePrinter. */
BOOL EngWritePrinter(HANDLE hPrinter, const void *pBuf, DWORD cbBuf, DWORD *pcWritten);

BOOL InitRegistry(HANDLE hPrinter);                  /* builds the forms keys; FALSE on failure */
DWORD myGetPrinterData(HANDLE hPrinter, LPCWSTR pValueName, DWORD *pType, BYTE *pData, DWORD nSize,
                       DWORD *pcbNeeded);            /* GetPrinterDataW, retried up to 10 times */
/* GetPrinterW, retried up to 10 times while it fails other than with 122. */
BOOL myGetPrinter(HANDLE hPrinter, DWORD Level, BYTE *pPrinter, DWORD cbBuf, DWORD *pcbNeeded);
/* Size of a key's data; FALSE (87 bad key, or the store's error) with size 0. */
BOOL OemRegistryGetDataSize(HANDLE hPrinter, DWORD *pdwSize, DWORD dwKey);
/* A key's data; FALSE with 122 when the buffer is smaller than the size. */
BOOL OemRegistryGetData(HANDLE hPrinter, BYTE *pData, DWORD cbData, DWORD *pcbNeeded, DWORD dwKey);
/* Stores a key's size and data; FALSE with 87 for a key outside the table. */
BOOL OemRegistrySetData(HANDLE hPrinter, const BYTE *pData, DWORD cbData, DWORD dwKey);
/* Copies the handle's printer name when it fits the capacity; else FALSE. */
BOOL OemRegistryGetPrinterNameFromHandle(HANDLE hPrinter, LPWSTR pBuf, DWORD cchBuf);
/* Stores a settings record as "DevmodeDefault" in the handle's store. */
BOOL OemRegistrySetDevmodeDefault(HANDLE hPrinter, const struct _DevMode *pdm, DWORD cb);
/* Stores a settings record as "DevmodeCurrent" through a second handle. */
BOOL OemRegistrySetDevmodeCurrent(HANDLE hPrinter, const struct _DevMode *pdm, DWORD cb);

/* Keys of the registry key table. */
#define REGKEY_UNKNOWN 0
#define REGKEY_FORMS 1
#define REGKEY_FORMS_COUNT 2
#define REGKEY_ALTFORMS 3
#define REGKEY_ALTFORMS_COUNT 4
#define REGKEY_CARTRIDGE 5
#define REGKEY_SMARTPATH1 6
#define REGKEY_SMARTPATH2 7

/* Graphics engine. */
HSURF EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
/* Frees a bitmap; TRUE. */
BOOL EngDeleteSurface(HSURF hsurf);
/* The surface object of a bitmap handle (the same address). */
SURFOBJ *EngLockSurface(HSURF hsurf);
/* No effect. */
void EngUnlockSurface(SURFOBJ *pso);
/* No effect; TRUE. */
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
/* Fills a whole 32-bit surface with the colour; FALSE for other formats or rectangles. */
BOOL EngEraseSurface(SURFOBJ *pso, const RECTL *prcl, ULONG iColor);
/* Address and size of a built-in resource (600, 700, 3000, 3001); null otherwise. */
PVOID EngFindResource(HANDLE h, int iName, int iType, ULONG *pulSize);
/* A heap copy of the path, as the module handle. */
HANDLE EngLoadModule(LPCWSTR pwsz);
/* Frees a module handle (null ignored). */
void EngFreeModule(HANDLE h);
/* The fixed palette handle 0x0c0c0c0c. */
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                          FLONG flBlue);
/* TRUE. */
BOOL EngDeletePalette(HPALETTE hpal);
/* The two glyph positions of gpos, the first one's glyph cleared; TRUE. */
BOOL STROBJ_bEnumPositionsOnly(STROBJ *pstro, ULONG *pc, GLYPHPOS **ppgpos);

/* Fixed-result services: each does nothing and returns its fixed value. */
BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, ULONG mix);
CLIPOBJ *EngCreateClip(void);
void EngDeleteClip(CLIPOBJ *pco);
BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
               RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
               ULONG rop4);
BOOL EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                   void *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask,
                   ULONG iMode);
BOOL EngStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                      XLATEOBJ *pxlo, void *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                      POINTL *pptlMask, ULONG iMode, BRUSHOBJ *pbo, DWORD rop4);
BOOL EngAlphaBlend(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                   RECTL *prclSrc, BLENDOBJ *pBlendObj);
BOOL EngTransparentBlt(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                       RECTL *prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pbo,
                   POINTL *pptlBrushOrg, LINEATTRS *plineattrs, ULONG mix);
BOOL EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                 ULONG mix, FLONG flOptions);
BOOL EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, void *pxo, BRUSHOBJ *pboStroke,
                          LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg,
                          ULONG mixFill, FLONG flOptions);
BOOL EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                 POINTL *pptlSrc);
BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL *prclBounds, ULONG mix);
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo);
HANDLE BRUSHOBJ_hGetColorTransform(BRUSHOBJ *pbo);
BOOL CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul);
ULONG CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
BOOL STROBJ_bEnum(STROBJ *pstro, ULONG *pc, GLYPHPOS **ppgpos);
void STROBJ_vEnumStart(STROBJ *pstro);
HANDLE XLATEOBJ_hGetColorTransform(XLATEOBJ *pxlo);
HANDLE OpenColorProfileW(void *pProfile, DWORD dwDesiredAccess, DWORD dwShareMode,
                         DWORD dwCreationMode);
BOOL CloseColorProfile(HANDLE hProfile);
HANDLE CreateColorTransformW(void *pLogColorSpace, HANDLE hDestProfile, HANDLE hTargetProfile,
                             DWORD dwFlags);
BOOL DeleteColorTransform(HANDLE hxform);
BOOL TranslateBitmapBits(HANDLE hxform, PVOID pSrcBits, DWORD bmInput, DWORD dwWidth, DWORD dwHeight,
                         DWORD dwInputStride, PVOID pDestBits, DWORD bmOutput, DWORD dwOutputStride,
                         void *pfnCallBack, ULONG ulCallbackData);
BOOL CheckBitmapBits(HANDLE hxform, PVOID pSrcBits, DWORD bmInput, DWORD dwWidth, DWORD dwHeight,
                     DWORD dwStride, BYTE *paResult, void *pfnCallback, LONG lCallbackData);
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void *lpSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
BOOL CloseHandle(HANDLE hObject);
BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD *lpNumberOfBytesWritten, void *lpOverlapped);
BOOL DeleteFileW(LPCWSTR lpFileName);
BOOL GetVersionExW(void *lpVersionInformation);
HANDLE SelectObject(HANDLE hdc, HANDLE h);
HANDLE GetStockObject(int i);
int wsprintfW(LPWSTR buf, LPCWSTR fmt, ...);
int wsprintfA(LPSTR buf, LPCSTR fmt, ...);
BOOL PatBlt(HANDLE hdc, int x, int y, int w, int h, DWORD rop);
BOOL Polyline(HANDLE hdc, const POINTL *apt, int cpt);
BOOL OemIPanelCreate(void *pdev);
BOOL OemIPanelDelete(void *pdev);
BOOL OemFPanelCreate(void *pdev);
BOOL OemFPanelDelete(void *pdev);
BOOL OemFPanelRasterizePLine(void *pdev);
BOOL OemFPanelCopyImage(void *pdev);
BOOL OemFPanelRenderVariableText(void *pdev);

#ifdef __cplusplus
}
#endif
