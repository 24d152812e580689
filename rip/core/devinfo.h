/*
 * Capability records the device hands back when it is enabled: GDIINFO
 * (304 bytes), DEVINFO (492 bytes) and the COLORINFO inside GDIINFO.  They
 * keep the platform's exchange layout, so their pointer and handle members
 * are 32-bit slots.
 */
#pragma once

#include "rip/platform/windef.h"

#pragma pack(push, 4)

/* Chromaticity x, y and luminance Y, in 1/10000. */
typedef struct _CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
} CIECHROMA;

/* Seven 12-byte chromaticities and nine LONGs make 84 + 36 = 120 bytes. GDIINFO embeds this record
   by value, so a member added here would move everything behind ciDevice. */
typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
} COLORINFO;

/* The members stand in exchange order and are 4 bytes wide or built from 4-byte parts, so there is
   no padding. A caller may ask for fewer than 304 bytes, which makes the order of the leading
   members part of the contract too. */
typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    /* Covers bytes 108 to 227; ulDevicePelsDPI follows at 228. */
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    uint32_t pHTPatA; /* 32-bit slots; no halftone patterns are handed out */
    uint32_t pHTPatB;
    uint32_t pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO;

/* Logical font with 32-bit wide characters. */
typedef struct _LOGFONTW {
    /* Five LONGs, eight single bytes and 32 characters of 4 bytes give 20 + 8 + 128 = 156. With
       2-byte characters the record would shrink to 92 bytes and the font offsets in DEVINFO would
       no longer hold. */
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];
} LOGFONTW;

/* Three fonts of 156 bytes follow the first 4-byte word, so cFonts lies at 4 + 3 * 156 = 472. */
typedef struct _DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    /* The two 16-bit sizes share one 4-byte slot (480 and 482), which keeps hpalDefault at 484. */
    USHORT cxDither;
    USHORT cyDither;
    uint32_t hpalDefault; /* 32-bit slot: the value of the palette handle (a 32-bit token here) */
    FLONG flGraphicsCaps2;
} DEVINFO;

/* Version record of GetVersionExW (dwOSVersionInfoSize 532). */
typedef struct _OSVERSIONINFOW {
    /* GetVersionExW expects the caller to set this size before the call. 532 is 20 bytes of
       numbers plus 128 characters of 4 bytes. */
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW;

#pragma pack(pop)

#define GDIINFO_SIZE 304
#define DEVINFO_SIZE 492

/* A changed type width or packing stops the build here instead of shifting data at run time. */
static_assert(sizeof(CIECHROMA) == 12);
static_assert(sizeof(COLORINFO) == 120);
static_assert(sizeof(GDIINFO) == GDIINFO_SIZE);
static_assert(sizeof(LOGFONTW) == 156);
static_assert(sizeof(DEVINFO) == DEVINFO_SIZE);
static_assert(sizeof(OSVERSIONINFOW) == 532);

/* The total size stays the same when two members of equal width are swapped, so chosen offsets are
   checked as well. */
#define GI_AT(field, off) static_assert(offsetof(GDIINFO, field) == (off), #field)
GI_AT(ulHorzSize, 8); GI_AT(ulLogPixelsX, 40); GI_AT(flTextCaps, 48); GI_AT(ulAspectX, 64);
GI_AT(xStyleStep, 76); GI_AT(ptlPhysOffset, 88); GI_AT(szlPhysSize, 96); GI_AT(ulNumPalReg, 104);
GI_AT(ciDevice, 108); GI_AT(ulDevicePelsDPI, 228); GI_AT(ulHTPatternSize, 236);
GI_AT(ulHTOutputFormat, 240); GI_AT(flHTFlags, 244); GI_AT(cxHTPat, 272); GI_AT(pHTPatA, 280);
GI_AT(flShadeBlend, 292); GI_AT(ulPhysicalPixelGamma, 300);
#undef GI_AT

#define DI_AT(field, off) static_assert(offsetof(DEVINFO, field) == (off), #field)
DI_AT(lfDefaultFont, 4); DI_AT(lfAnsiVarFont, 160); DI_AT(lfAnsiFixFont, 316); DI_AT(cFonts, 472);
DI_AT(iDitherFormat, 476); DI_AT(cxDither, 480); DI_AT(cyDither, 482); DI_AT(hpalDefault, 484);
DI_AT(flGraphicsCaps2, 488);
#undef DI_AT
