// Services of the platform that the core calls but that have nothing to do
// here: each returns its fixed result.

#include "rip/platform/platform.h"

extern "C" {

// Satisfies the core's calls for drawing, clipping, colour transforms, files and panels without
// doing any work. No function reads its arguments, writes through a pointer it is given or changes
// the last error, so the return value is all a caller has to go by. Those values fall in two
// groups: zero or null, and the 1 that PatBlt, Polyline and the OemIPanel and OemFPanel calls
// return. The functions share no state and can be called in any order.
BOOL EngTextOut(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *, POINTL *, ULONG) { return 0; }
CLIPOBJ *EngCreateClip(void) { return nullptr; }
void EngDeleteClip(CLIPOBJ *) {}
BOOL EngBitBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *, POINTL *, BRUSHOBJ *, POINTL *, ULONG) { return 0; }
BOOL EngStretchBlt(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, void *, POINTL *, RECTL *, RECTL *, POINTL *, ULONG) { return 0; }
BOOL EngStretchBltROP(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, void *, POINTL *, RECTL *, RECTL *, POINTL *, ULONG, BRUSHOBJ *, DWORD) { return 0; }
BOOL EngAlphaBlend(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, RECTL *, BLENDOBJ *) { return 0; }
BOOL EngTransparentBlt(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, RECTL *, ULONG, ULONG) { return 0; }
BOOL EngStrokePath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, void *, BRUSHOBJ *, POINTL *, LINEATTRS *, ULONG) { return 0; }
BOOL EngFillPath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, ULONG, FLONG) { return 0; }
BOOL EngStrokeAndFillPath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, void *, BRUSHOBJ *, LINEATTRS *, BRUSHOBJ *, POINTL *, ULONG, FLONG) { return 0; }
BOOL EngCopyBits(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *) { return 0; }
BOOL EngLineTo(SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, LONG, LONG, LONG, LONG, RECTL *, ULONG) { return 0; }

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *) { return nullptr; }
HANDLE BRUSHOBJ_hGetColorTransform(BRUSHOBJ *) { return nullptr; }
// Zero ends an enumeration loop, but the output buffer stays as the caller set it, so its count
// must not be read unless it was initialised.
BOOL CLIPOBJ_bEnum(CLIPOBJ *, ULONG, ULONG *) { return 0; }
ULONG CLIPOBJ_cEnumStart(CLIPOBJ *, BOOL, ULONG, ULONG, ULONG) { return 0; }
BOOL STROBJ_bEnum(STROBJ *, ULONG *, GLYPHPOS **) { return 0; }
void STROBJ_vEnumStart(STROBJ *) {}
HANDLE XLATEOBJ_hGetColorTransform(XLATEOBJ *) { return nullptr; }

HANDLE OpenColorProfileW(void *, DWORD, DWORD, DWORD) { return nullptr; }
BOOL CloseColorProfile(HANDLE) { return 0; }
HANDLE CreateColorTransformW(void *, HANDLE, HANDLE, DWORD) { return nullptr; }
BOOL DeleteColorTransform(HANDLE) { return 0; }
BOOL TranslateBitmapBits(HANDLE, PVOID, DWORD, DWORD, DWORD, DWORD, PVOID, DWORD, DWORD, void *, ULONG) { return 0; }
BOOL CheckBitmapBits(HANDLE, PVOID, DWORD, DWORD, DWORD, DWORD, BYTE *, void *, LONG) { return 0; }

HANDLE CreateFileW(LPCWSTR, DWORD, DWORD, void *, DWORD, DWORD, HANDLE) { return nullptr; }
// A result of 0 goes with an untouched lpBuffer: it gets no path and no terminator.
DWORD GetTempPathW(DWORD, LPWSTR) { return 0; }
UINT GetTempFileNameW(LPCWSTR, LPCWSTR, UINT, LPWSTR) { return 0; }
BOOL CloseHandle(HANDLE) { return 0; }
BOOL WriteFile(HANDLE, const void *, DWORD, DWORD *, void *) { return 0; }
BOOL DeleteFileW(LPCWSTR) { return 0; }

BOOL GetVersionExW(void *) { return 0; }
HANDLE SelectObject(HANDLE, HANDLE) { return nullptr; }
HANDLE GetStockObject(int) { return nullptr; }
// Unlike wvsprintfA, which does format, this writes neither characters nor a terminator, so buf
// keeps whatever it held before the call.
int wsprintfW(LPWSTR, LPCWSTR, ...) { return 0; }
int wsprintfA(LPSTR, LPCSTR, ...) { return 0; }
// From here to the end the result is 1, so a caller that tests it takes its success branch
// although nothing is drawn.
BOOL PatBlt(HANDLE, int, int, int, int, DWORD) { return 1; }
BOOL Polyline(HANDLE, const POINTL *, int) { return 1; }

BOOL OemIPanelCreate(void *) { return 1; }
BOOL OemIPanelDelete(void *) { return 1; }
BOOL OemFPanelCreate(void *) { return 1; }
BOOL OemFPanelDelete(void *) { return 1; }
BOOL OemFPanelRasterizePLine(void *) { return 1; }
BOOL OemFPanelCopyImage(void *) { return 1; }
BOOL OemFPanelRenderVariableText(void *) { return 1; }

} // extern "C"
