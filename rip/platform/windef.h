/*
 * Records and scalar types shaped like those of the printer-driver platform
 * the core is written against.  Integers are little-endian; BOOL is a 32-bit
 * int; wide characters are 32 bits (wchar_t).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint32_t FLONG;
typedef uint32_t HGLYPH;
typedef wchar_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *PVOID;
typedef void *LPVOID;
typedef void *HANDLE;
typedef HANDLE HMODULE;
typedef HANDLE DHPDEV;
typedef HANDLE HDEV;
typedef HANDLE HSURF;
typedef HANDLE HPALETTE;
typedef HANDLE HBITMAP;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(WCHAR) == 4, "wide characters are 32 bits");

typedef struct _RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL, *PRECTL;

typedef struct _SIZEL {
    LONG cx;
    LONG cy;
} SIZEL, *PSIZEL;

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

static_assert(sizeof(RECTL) == 16 && sizeof(SIZEL) == 8 && sizeof(POINTL) == 8);

/* Drawing surface; lives only in memory, so its pointers are native. */
typedef struct _SURFOBJ {
    uint32_t dhsurf;
    uint32_t hsurf;
    void *dhpdev;
    uint32_t hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    void *pvBits;
    void *pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ;

#define BMF_1BPP 1
#define BMF_32BPP 6
#define STYPE_BITMAP 0

typedef struct _GLYPHDEF GLYPHDEF;

typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF *pgdf;
    POINTL ptl;
} GLYPHPOS;

/* Text object handed to the text entry point. */
typedef struct _STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS *pgp;
    LPWSTR pwszOrg;
} STROBJ;

/* Halftone colour adjustment: an exchange record, 24 bytes. */
typedef struct _COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT;
static_assert(sizeof(COLORADJUSTMENT) == 24);

/* Form record as stored in the forms blob: 32 bytes, 32-bit name slot. */
typedef struct _FORM_INFO_1 {
    DWORD Flags;
    uint32_t pName;
    SIZEL Size;
    RECTL ImageableArea;
} FORM_INFO_1;
static_assert(sizeof(FORM_INFO_1) == 32);
static_assert(offsetof(FORM_INFO_1, Size) == 8 && offsetof(FORM_INFO_1, ImageableArea) == 16);

/* Output callback registered by the RIP's client: returns the bytes written. */
typedef unsigned long (*KAVRIWRITEPROC)(unsigned char *data, unsigned long count, void *param);
