/*
 * The ribbon catalogue.  Every fact about a ribbon lives in one row of
 * kRibbons; the queries only pick the row, the side and the panel set.
 */
#include "rip/ribbons/ribbons.h"

#include <stdint.h>

namespace {

/* Panels of one printed side, by kind. */
struct PanelSet {
    LONG dye;         /* dye-sublimation: Y, M, C or B */
    LONG resin;       /* resin K */
    LONG fluorescent; /* F */
    LONG overlay;     /* O */
};

/* How the panel-start command names the panels of a ribbon. */
enum class PanelNaming {
    Sequential,  /* colour code + index */
    Fluorescent, /* Y M C F K: F is "6", K follows C */
    DyeBlack,    /* B is "5", its overlay "4" */
};

struct RibbonFacts {
    LONG code;
    LONG typeCode;
    LONG resinIndex; /* -1: no resin panel */
    LONG altClass;   /* 0 none, 1 split moves the K to the back, 2 a second K serves the back */
    bool halfPanels; /* Y, M and C are half panels */
    bool specialCMYKO;
    PanelNaming naming;
    PanelSet normal;     /* either side without split mode */
    PanelSet splitFront; /* split mode */
    PanelSet splitBack;
};

constexpr PanelSet kYMCKO{3, 1, 0, 1};
constexpr PanelSet kYMCFKO{3, 1, 1, 1};
constexpr PanelSet kK{0, 1, 0, 0};
constexpr PanelSet kKO{0, 1, 0, 1};
constexpr PanelSet kBO{1, 0, 0, 1};
constexpr PanelSet kYMCO{3, 0, 0, 1};
constexpr PanelSet kYMCFO{3, 0, 1, 1};

constexpr RibbonFacts kRibbons[] = {
    /* code type resin alt half special naming          normal   split front split back */
    {0, 7, 2, 1, false, true, PanelNaming::Sequential, kYMCKO, kYMCO, kKO},     /* YMCKO */
    {1, 13, 2, 1, true, true, PanelNaming::Sequential, kYMCKO, kYMCO, kKO},     /* YMCKO, half panels */
    {2, 8, 2, 2, false, false, PanelNaming::Sequential, kYMCKO, kYMCKO, kKO},   /* YMCKOK */
    {3, 1, 0, 0, false, false, PanelNaming::Sequential, kK, kK, kK},            /* K standard */
    {4, 2, 2, 0, false, false, PanelNaming::Sequential, kK, kK, kK},            /* K premium */
    {5, 3, 1, 0, false, false, PanelNaming::Sequential, kK, kK, kK},            /* coloured resin */
    {6, 4, 3, 0, false, false, PanelNaming::Sequential, kK, kK, kK},            /* metallic resin */
    {7, 5, 2, 0, false, false, PanelNaming::Sequential, kKO, kKO, kKO},         /* KO */
    {8, 9, -1, 0, false, false, PanelNaming::DyeBlack, kBO, kBO, kBO},          /* BO */
    {-1, 19, 2, 1, false, true, PanelNaming::Fluorescent, kYMCFKO, kYMCFO, kKO}, /* YMCFKO */
    {-2, 20, 2, 2, false, false, PanelNaming::Fluorescent, kYMCFKO, kYMCFKO, kKO}, /* YMCFKOK */
};

/* The resin panel of a colour side always heats with this element. */
constexpr LONG kColorResinIndex = 2;
constexpr LONG kDyeHeatBase = 26;
constexpr LONG kColorMatchingHeat = 10;
constexpr LONG kResinHeatBase = 10;
constexpr LONG kOverlayHeatBase = 11;
constexpr LONG kHeatLimit = 99;
constexpr double kHalfPanelRatio = 1.34;

const RibbonFacts *FindRibbon(LONG code) {
    for (const RibbonFacts &r : kRibbons)
        if (r.code == code)
            return &r;
    return nullptr;
}

const RibbonFacts *RibbonOf(const DevMode *pdm) { return pdm ? FindRibbon(pdm->lRibbonType) : nullptr; }

bool TwoSided(const DevMode *pdm) { return (pdm->dwFeatureCaps & 0x1) && pdm->dmDuplex != 1; }

bool SplitMode(const DevMode *pdm) { return (pdm->dwFeatureFlags & 0x4) && pdm->dmDuplex != 1; }

/* Panels of kind `kind` in one set; kinds 3, 4 and 8 are exact values, the others bit masks. */
LONG CountKind(const PanelSet &s, LONG kind) {
    switch (kind) {
    case RIBBON_KIND_ALL: return s.dye + s.resin + s.fluorescent + s.overlay;
    case RIBBON_KIND_DYE: return s.dye;
    case RIBBON_KIND_RESIN: return s.resin;
    default: break;
    }
    LONG n = 0;
    if (kind & RIBBON_KIND_IMAGE)
        n += s.dye + s.resin;
    if (kind & RIBBON_KIND_OVERLAY)
        n += s.overlay;
    if (kind & RIBBON_KIND_FLUORESCENT)
        n += s.fluorescent;
    return n;
}

/* Count on the front (back == false) or the back. */
LONG CountOnSide(const DevMode *pdm, const RibbonFacts &r, LONG kind, bool back) {
    if (back && !TwoSided(pdm))
        return 0;
    const PanelSet &set = SplitMode(pdm) ? (back ? r.splitBack : r.splitFront) : r.normal;
    return CountKind(set, kind);
}

LONG Clamp(int64_t v, LONG limit) { return (LONG)(v > limit ? limit : (v < -limit ? -limit : v)); }

} // namespace

extern "C" {

LONG OemRibbonsGetPanelCount(const DevMode *pdm, LONG kind, LONG side, DWORD page) {
    const RibbonFacts *r = RibbonOf(pdm);
    if (!r)
        return -1;
    switch (side) {
    case RIBBON_SIDE_FRONT: return CountOnSide(pdm, *r, kind, false);
    case RIBBON_SIDE_BACK: return CountOnSide(pdm, *r, kind, true);
    case RIBBON_SIDE_BOTH: return CountOnSide(pdm, *r, kind, false) + CountOnSide(pdm, *r, kind, true);
    case RIBBON_SIDE_OF_PAGE: return CountOnSide(pdm, *r, kind, (page & 1) && TwoSided(pdm));
    default: return -1;
    }
}

LONG OemRibbonsGetColorSupport(const DevMode *pdm, LONG side, DWORD page) {
    if (side == RIBBON_SIDE_BOTH)
        return OemRibbonsGetColorSupport(pdm, RIBBON_SIDE_FRONT, page) ||
               OemRibbonsGetColorSupport(pdm, RIBBON_SIDE_BACK, page);
    return OemRibbonsGetPanelCount(pdm, RIBBON_KIND_IMAGE, side, page) > 1 ? 1 : 0;
}

LONG OemRibbonsGetAltModeSupport(const DevMode *pdm) {
    const RibbonFacts *r = RibbonOf(pdm);
    return r ? r->altClass : 0;
}

LONG OemRibbonsGetHalfPanelSupport(const DevMode *pdm, LONG side, LONG panelIndex, double *pRatio) {
    if (pRatio)
        *pRatio = kHalfPanelRatio;
    const RibbonFacts *r = RibbonOf(pdm);
    if (!r || !r->halfPanels || panelIndex < 0 || panelIndex > 2)
        return 0;
    if (SplitMode(pdm) && side != RIBBON_SIDE_FRONT)
        return 0;
    return 1;
}

LONG OemRibbonsGetResinIndex(const DevMode *pdm) {
    const RibbonFacts *r = RibbonOf(pdm);
    return r ? r->resinIndex : -1;
}

LONG OemRibbonsGetPanelColorCode(const DevMode *pdm, LONG side) {
    if (!RibbonOf(pdm) || (side != RIBBON_SIDE_FRONT && side != RIBBON_SIDE_BACK))
        return -1;
    return OemRibbonsGetColorSupport(pdm, side, 0) ? 0x30 : 0x33;
}

BYTE OemRibbonsGetPanelColorCode2(LONG colorCode, LONG ribbonCode, LONG panelIndex) {
    const RibbonFacts *r = FindRibbon(ribbonCode);
    if (!r)
        return 0xFF;
    switch (r->naming) {
    case PanelNaming::DyeBlack: return panelIndex == 0 ? 0x35 : 0x34;
    case PanelNaming::Fluorescent:
        if (colorCode == 0x30 && panelIndex == 3)
            return 0x36;
        if (colorCode == 0x30 && panelIndex > 3)
            return (BYTE)(colorCode + panelIndex - 1);
        break;
    case PanelNaming::Sequential: break;
    }
    return (BYTE)(colorCode + panelIndex);
}

LONG OemRibbonsGetPanelHeatCode(const DevMode *pdm, LONG side, LONG panelType) {
    const RibbonFacts *r = RibbonOf(pdm);
    if (!r)
        return -1;
    const bool front = side == RIBBON_SIDE_FRONT;
    const LONG sideArg = front ? RIBBON_SIDE_FRONT : RIBBON_SIDE_BACK;
    const LONG *resin = front ? pdm->lResinHeatFront : pdm->lResinHeatBack;
    const LONG *resin2 = front ? pdm->lHeatFront2 : pdm->lHeatBack2;
    const LONG dye = pdm->sDyeSubIntensity + kDyeHeatBase;

    // Heats are stored unchecked from the job: add in 64 bits, then clamp.
    int64_t heat;
    if (panelType == 4) {
        heat = (int64_t)pdm->lOverlayHeat + kOverlayHeatBase;
    } else if (OemRibbonsGetColorSupport(pdm, sideArg, 0)) {
        const bool resinPanel = OemRibbonsGetPanelCount(pdm, RIBBON_KIND_RESIN, sideArg, 0) > 0;
        if (panelType >= 3 && resinPanel)
            heat = (int64_t)resin[kColorResinIndex] + kResinHeatBase;
        else
            heat = dye + (pdm->dwColorMatching == 1 ? kColorMatchingHeat : 0);
    } else if (r->resinIndex >= 0 && r->resinIndex <= 3) {
        heat = (int64_t)resin[r->resinIndex] + kResinHeatBase;
    } else if (r->resinIndex >= 4 && r->resinIndex <= 7) {
        heat = (int64_t)resin2[r->resinIndex - 4] + kResinHeatBase;
    } else {
        heat = dye;
    }
    return Clamp(heat, kHeatLimit);
}

LONG OemRibbonsGetPanelHeatRequired(void) { return 1; }

LONG OemRibbonsGetPanelStartCode(void) { return 0x86; }

LONG OemRibbonsGetPanelStartNULLs(void) { return 0; }

LONG OemRibbonsGetPrintHeat(const DevMode *pdm) {
    if (!RibbonOf(pdm))
        return -1;
    if (OemRibbonsGetPanelCount(pdm, RIBBON_KIND_DYE, RIBBON_SIDE_BOTH, 0) > 0)
        return 38;
    if (OemRibbonsGetPanelCount(pdm, RIBBON_KIND_RESIN, RIBBON_SIDE_BOTH, 0) > 0)
        return 127;
    return -1;
}

LONG OemRibbonsGetTypeCode(const DevMode *pdm) {
    const RibbonFacts *r = RibbonOf(pdm);
    return r ? r->typeCode : -1;
}

LONG OemRibbonsGetSpecialCMYKOSupport(const DevMode *pdm) {
    const RibbonFacts *r = RibbonOf(pdm);
    return r && r->specialCMYKO ? 1 : 0;
}

LONG OemRibbonsGetAltFormSupport(const DevMode *) { return 0; }

} // extern "C"
