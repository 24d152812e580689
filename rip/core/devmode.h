/*
 * The DevMode settings record: 1796 bytes, an exchange format whose layout
 * is fixed to the byte (a 352-byte public part shaped like DEVMODEW with
 * 32-bit wide characters, then the 1444-byte private part).
 */
#pragma once

#include "rip/platform/windef.h"

#pragma pack(push, 4)

/* The chosen card form, inside the record at offset 368. */
typedef struct _FormSelection {
    DWORD dwFormFlags;
    uint32_t pFormName; /* 32-bit slot: byte offset of szFormName from this record (forms.h) */
    WCHAR szFormName[32];
    DWORD dwFormIndex;
    SIZEL szlForm;
    RECTL rcFormImageable;
    SIZEL szlPhysical;
    RECTL rcPrintable;
} FormSelection;

/* Colour adjustments; 511 (table) and 255 (others) mean "not set". */
typedef struct _KavriColorData {
    SHORT sColorTable[12];
    SHORT sContrast;
    SHORT sGamma;
    SHORT sYellowBalance;
    SHORT sMagentaBalance;
    SHORT sCyanBalance;
    SHORT sColorReserved;
} KavriColorData;

typedef struct _DevMode {
    /* public part */
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WORD wAlign1;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    WORD wAlign2;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;

    /* private part */
    DWORD dwSignature;
    DWORD dwPageCaps;
    DWORD dwPageFlags;
    LONG lCardSize;
    FormSelection formSel;
    LONG lRibbonType;
    DWORD dwResolutionIndex;
    SHORT sDyeSubIntensity;
    WORD wAlign3;
    DWORD dwLamSides;
    LONG lLamType;
    WORD wLamParamA1;
    WORD wLamParamA2;
    WORD wLamParamB1;
    WORD wLamParamB2;
    DWORD dwMagTrackFormat[3];
    DWORD dwColorMatching;
    KavriColorData colorData;
    DWORD dwResinDither;
    LONG lOffsetVertical;
    LONG lOffsetHorizontal;
    LONG lClipMode;
    DWORD dwFeatureCaps;
    DWORD dwFeatureFlags;
    LONG lResinHeatFront[4];
    DWORD dwEncodingMode;
    RECTL rcReservedA;
    DWORD dwReservedB;
    DWORD dwPanelOption;
    WORD wLamParamA3;
    WORD wLamParamB3;
    DWORD dwReservedC;
    LONG lReservedD[2];
    DWORD dwCommandCaps;
    DWORD dwPrintAreaFlags;
    DWORD dwCustomWidth;
    DWORD dwCustomHeight;
    DWORD dwMagVerifyOption;
    LONG lOffsetReserved;
    LONG lOffsetExtra;
    DWORD dwLamOption[9];
    RECTL rcOverlayFront[5];
    RECTL rcOverlayBack[5];
    RECTL rcResinFront[5];
    RECTL rcResinBack[5];
    DWORD dwReservedE;
    DWORD dwLamSelect;
    LONG lHeatFront2[4];
    WCHAR szText1[64];
    WCHAR szText2[64];
    DWORD dwReservedF;
    DWORD dwFeatureCaps2;
    DWORD dwFeatureFlags2;
    DWORD dwReservedG;
    LONG lResinHeatBack[4];
    LONG lHeatBack2[4];
    DWORD dwReservedH;
    LONG lOverlayHeat;
    SHORT sSharpness;
    WORD wMagTrackBpi[3];
    WORD wReservedI;
    WORD wAlign4;
    DWORD dwLamTypeCode;
    WORD wLamParamA4;
    WORD wLamParamB4;
    BYTE reserved[56];
    COLORADJUSTMENT htColorAdjust;
} DevMode;

#pragma pack(pop)

#define DEVMODE_SIZE 1796
#define DEVMODE_PUBLIC_SIZE 352
#define DEVMODE_PRIVATE_SIZE 1444
#define DEVMODE_SIGNATURE 0x4F454D44u /* "DMEO" */

static_assert(sizeof(FormSelection) == 188);
static_assert(sizeof(KavriColorData) == 36);
static_assert(sizeof(DevMode) == DEVMODE_SIZE);

#define DM_AT(field, off) static_assert(offsetof(DevMode, field) == (off), #field)
DM_AT(dmDeviceName, 0); DM_AT(dmSpecVersion, 128); DM_AT(dmDriverVersion, 130); DM_AT(dmSize, 132);
DM_AT(dmDriverExtra, 134); DM_AT(dmFields, 136); DM_AT(dmOrientation, 140);
DM_AT(dmPaperSize, 142); DM_AT(dmPaperLength, 144); DM_AT(dmPaperWidth, 146);
DM_AT(dmScale, 148); DM_AT(dmCopies, 150); DM_AT(dmDefaultSource, 152);
DM_AT(dmPrintQuality, 154); DM_AT(dmColor, 156); DM_AT(dmDuplex, 158);
DM_AT(dmYResolution, 160); DM_AT(dmTTOption, 162); DM_AT(dmCollate, 164);
DM_AT(dmFormName, 168); DM_AT(dmLogPixels, 296); DM_AT(dmBitsPerPel, 300);
DM_AT(dmPelsWidth, 304); DM_AT(dmPelsHeight, 308); DM_AT(dmDisplayFlags, 312);
DM_AT(dmDisplayFrequency, 316); DM_AT(dmICMMethod, 320); DM_AT(dmICMIntent, 324);
DM_AT(dmMediaType, 328); DM_AT(dmDitherType, 332); DM_AT(dmReserved1, 336);
DM_AT(dmReserved2, 340); DM_AT(dmPanningWidth, 344); DM_AT(dmPanningHeight, 348);
DM_AT(dwSignature, 352); DM_AT(dwPageCaps, 356); DM_AT(dwPageFlags, 360);
DM_AT(lCardSize, 364); DM_AT(formSel, 368); DM_AT(formSel.dwFormFlags, 368); DM_AT(formSel.pFormName, 372);
DM_AT(formSel.szFormName, 376); DM_AT(formSel.dwFormIndex, 504);
DM_AT(formSel.szlForm, 508); DM_AT(formSel.rcFormImageable, 516);
DM_AT(formSel.szlPhysical, 532); DM_AT(formSel.rcPrintable, 540);
DM_AT(lRibbonType, 556); DM_AT(dwResolutionIndex, 560); DM_AT(sDyeSubIntensity, 564);
DM_AT(dwLamSides, 568); DM_AT(lLamType, 572); DM_AT(wLamParamA1, 576);
DM_AT(wLamParamA2, 578); DM_AT(wLamParamB1, 580); DM_AT(wLamParamB2, 582);
DM_AT(dwMagTrackFormat, 584); DM_AT(dwColorMatching, 596); DM_AT(colorData, 600);
DM_AT(colorData.sContrast, 624); DM_AT(colorData.sGamma, 626);
DM_AT(colorData.sYellowBalance, 628); DM_AT(colorData.sMagentaBalance, 630);
DM_AT(colorData.sCyanBalance, 632); DM_AT(colorData.sColorReserved, 634);
DM_AT(dwResinDither, 636); DM_AT(lOffsetVertical, 640); DM_AT(lOffsetHorizontal, 644);
DM_AT(lClipMode, 648); DM_AT(dwFeatureCaps, 652); DM_AT(dwFeatureFlags, 656);
DM_AT(lResinHeatFront, 660); DM_AT(dwEncodingMode, 676); DM_AT(rcReservedA, 680);
DM_AT(dwReservedB, 696); DM_AT(dwPanelOption, 700); DM_AT(wLamParamA3, 704);
DM_AT(wLamParamB3, 706); DM_AT(dwReservedC, 708); DM_AT(lReservedD, 712);
DM_AT(dwCommandCaps, 720); DM_AT(dwPrintAreaFlags, 724); DM_AT(dwCustomWidth, 728);
DM_AT(dwCustomHeight, 732); DM_AT(dwMagVerifyOption, 736); DM_AT(lOffsetReserved, 740);
DM_AT(lOffsetExtra, 744); DM_AT(dwLamOption, 748); DM_AT(rcOverlayFront, 784);
DM_AT(rcOverlayBack, 864); DM_AT(rcResinFront, 944); DM_AT(rcResinBack, 1024);
DM_AT(dwReservedE, 1104); DM_AT(dwLamSelect, 1108); DM_AT(lHeatFront2, 1112);
DM_AT(szText1, 1128); DM_AT(szText2, 1384); DM_AT(dwReservedF, 1640);
DM_AT(dwFeatureCaps2, 1644); DM_AT(dwFeatureFlags2, 1648); DM_AT(dwReservedG, 1652);
DM_AT(lResinHeatBack, 1656); DM_AT(lHeatBack2, 1672); DM_AT(dwReservedH, 1688);
DM_AT(lOverlayHeat, 1692); DM_AT(sSharpness, 1696); DM_AT(wMagTrackBpi, 1698);
DM_AT(wReservedI, 1704); DM_AT(dwLamTypeCode, 1708); DM_AT(wLamParamA4, 1712);
DM_AT(wLamParamB4, 1714); DM_AT(reserved, 1716); DM_AT(htColorAdjust, 1772);
#undef DM_AT

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the record with the printer's defaults and derives the dependent fields; TRUE. */
BOOL OemDevModeGetDefault(HANDLE hPrinter, DevMode *pdm, LPCWSTR pDeviceName);
/* Merges a caller's record field by field onto pdm; FALSE when either is null. */
BOOL OemDevModeMergeInput(HANDLE hPrinter, DevMode *pdm, const DevMode *pdmIn);
/* Merges the form fields (size, paper code, form name); FALSE when either is null. */
BOOL OemDevModeMergeForm(DevMode *pdm, const DevMode *pdmIn);
/* Paper, resolution and colour-management updates, in order; TRUE when all succeed. */
BOOL OemDevModeUpdateDependencies(HANDLE hPrinter, DevMode *pdm);
/* Chooses and measures the card form; TRUE when one was chosen. */
BOOL OemDevModeUpdatePaperParams(HANDLE hPrinter, DevMode *pdm);
/* Chooses the form of lCardSize over the record's earlier choice; FALSE (record unchanged) when none. */
BOOL OemDevModeUpdateCardSize(HANDLE hPrinter, DevMode *pdm);
/* Sets dmPrintQuality/dmYResolution from the resolution table; TRUE. */
BOOL OemDevModeUpdatePrintResolution(HANDLE hPrinter, DevMode *pdm);
/* Derives dmICMMethod from dwColorMatching and the ribbon; TRUE. */
BOOL OemDevModeUpdateICMMethod(HANDLE hPrinter, DevMode *pdm);
/* Default colour block; TRUE. */
BOOL OemColorKavriGetDefault(KavriColorData *pcd);
/* Takes each in-range value of the caller's colour block; TRUE. */
BOOL OemColorKavriMergeData(KavriColorData *pcd, const KavriColorData *pcdIn);
/* Default halftone colour adjustment; TRUE. */
BOOL OemGetDefaultHTColorAdjust(HANDLE hPrinter, COLORADJUSTMENT *pca);

#ifdef __cplusplus
}
#endif
