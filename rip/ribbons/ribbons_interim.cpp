// Interim ribbon catalogue: the least of the queries, until the catalogue lands.
#include "rip/ribbons/ribbons_interim.h"

namespace {

// Panels of one card side. In each row of the table image equals dye plus resin, so the kinds
// overlap and must not be added together.
struct SidePanels {
    LONG image, overlay, fluor, dye, resin;
};
// plain serves both sides of the card until split mode is on; then splitFront and splitBack take
// its place. resinIndex picks the resin heat element and is -1 for a ribbon without resin.
struct Ribbon {
    LONG code, typeCode, resinIndex;
    SidePanels plain, splitFront, splitBack;
};

// The back printed in split mode has one resin panel as its only image panel, which leaves it
// without colour support.
constexpr SidePanels kSplitBack = {1, 1, 0, 0, 1};
// Codes 0, 1 and -1 give up their front resin panel in split mode, while 2 and -2 keep it and have
// another for the back.
constexpr Ribbon kRibbons[] = {
    {0, 7, 2, {4, 1, 0, 3, 1}, {3, 1, 0, 3, 0}, kSplitBack},
    {1, 13, 2, {4, 1, 0, 3, 1}, {3, 1, 0, 3, 0}, kSplitBack},
    {2, 8, 2, {4, 1, 0, 3, 1}, {4, 1, 0, 3, 1}, kSplitBack},
    {3, 1, 0, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}},
    {4, 2, 2, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}},
    {5, 3, 1, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}},
    {6, 4, 3, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}},
    {7, 5, 2, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 1}},
    {8, 9, -1, {1, 1, 0, 1, 0}, {1, 1, 0, 1, 0}, {1, 1, 0, 1, 0}},
    {-1, 19, 2, {4, 1, 1, 3, 1}, {3, 1, 1, 3, 0}, kSplitBack},
    {-2, 20, 2, {4, 1, 1, 3, 1}, {4, 1, 1, 3, 1}, kSplitBack},
};

const Ribbon *find(LONG code)
{
    for (const Ribbon &r : kRibbons)
        if (r.code == code)
            return &r;
    return nullptr;
}

bool duplex(const DevMode *pdm) { return (pdm->dwFeatureCaps & 0x1) && pdm->dmDuplex != 1; }
// Doesn't look at the capability bit that duplex() needs: splitFront can be in use while the back
// still counts 0 panels.
bool split(const DevMode *pdm) { return (pdm->dwFeatureFlags & 0x4) && pdm->dmDuplex != 1; }

// Kinds 4 and 8 are matched as whole values; the rest are bit masks whose counts add up.
LONG count_kind(const SidePanels &s, LONG kind)
{
    if (kind == 4)
        return s.dye;
    if (kind == 8)
        return s.resin;
    if (kind == 192)
        kind = 64;
    if (kind == 193)
        kind = 65;
    LONG n = 0;
    if (kind & 0x1)
        n += s.image;
    if (kind & 0x2)
        n += s.overlay;
    // Kind 3 lacks bit 0x40 but means all panels. For ribbon -1 outside split mode it gives 4 + 1
    // + 1 = 6, and kind 65 gives 4 + 1 = 5.
    if ((kind & 0x40) || kind == 3)
        n += s.fluor;
    return n;
}

LONG count_side(const DevMode *pdm, const Ribbon &r, LONG kind, bool back)
{
    if (back && !duplex(pdm))
        return 0;
    const SidePanels &s = split(pdm) ? (back ? r.splitBack : r.splitFront) : r.plain;
    return count_kind(s, kind);
}

} // namespace

extern "C" {

LONG OemRibbonsGetPanelCount(const DevMode *pdm, LONG kind, LONG side, DWORD page)
{
    const Ribbon *r = find(pdm->lRibbonType);
    if (!r)
        return -1;
    switch (side) {
    case 1: return count_side(pdm, *r, kind, false);
    case 2: return count_side(pdm, *r, kind, true);
    case 3: return count_side(pdm, *r, kind, false) + count_side(pdm, *r, kind, true);
    // Pages count from 0, so odd ones are backs; without duplex every page is a front.
    case 4: return count_side(pdm, *r, kind, (page & 1) && duplex(pdm));
    default: return -1;
    }
}

LONG OemRibbonsGetColorSupport(const DevMode *pdm, LONG side, DWORD page)
{
    // Each side is asked by itself because a sum would mislead: ribbon 3 printed on both sides has
    // 1 + 1 = 2 image panels but no colour.
    if (side == 3)
        return OemRibbonsGetColorSupport(pdm, 1, page) || OemRibbonsGetColorSupport(pdm, 2, page);
    return OemRibbonsGetPanelCount(pdm, 1, side, page) > 1;
}

LONG OemRibbonsGetHalfPanelSupport(const DevMode *pdm, LONG side, LONG panel, double *pRatio)
{
    if (pRatio)
        *pRatio = 1.34;
    if (pdm->lRibbonType != 1 || panel < 0 || panel > 2)
        return 0;
    // In split mode the back has just the single resin panel, so only the front has half panels.
    return !split(pdm) || side == 1;
}

LONG OemRibbonsGetPanelColorCode(const DevMode *pdm, LONG side)
{
    if (side != 1 && side != 2)
        return -1;
    return OemRibbonsGetColorSupport(pdm, side, 0) ? 0x30 : 0x33;
}

BYTE OemRibbonsGetPanelColorCode2(LONG colorCode, LONG ribbon, LONG panel)
{
    if (ribbon == 8)
        return panel == 0 ? 0x35 : 0x34;
    // The fluorescent panel sits at index 3 and pushes later panels up by one. From 0x30, panels 0
    // to 4 become 0x30, 0x31, 0x32, 0x36 and 0x33.
    if ((ribbon == -1 || ribbon == -2) && colorCode == 0x30 && panel >= 3)
        return panel == 3 ? 0x36 : (BYTE)(colorCode + panel - 1);
    return (BYTE)(colorCode + panel);
}

LONG OemRibbonsGetPanelHeatCode(const DevMode *pdm, LONG side, LONG panelType)
{
    bool back = side != 1;
    LONG heat;
    if (panelType == 4) {
        heat = pdm->lOverlayHeat + 11;
    } else if (OemRibbonsGetColorSupport(pdm, back ? 2 : 1, 0)) {
        // Type 3 takes the resin heat only if this side has a resin panel. Element 2 is fixed here
        // and agrees with the resinIndex of every ribbon in the table that has colour.
        if (panelType <= 2 || OemRibbonsGetPanelCount(pdm, 8, back ? 2 : 1, 0) == 0)
            heat = pdm->sDyeSubIntensity + 26 + (pdm->dwColorMatching == 1 ? 10 : 0);
        else
            heat = (back ? pdm->lResinHeatBack[2] : pdm->lResinHeatFront[2]) + 10;
    } else {
        // Sides without colour use the ribbon's own resin element. Ribbon 8 has none and falls
        // through to the dye intensity, without the 10 added for colour matching.
        const Ribbon *r = find(pdm->lRibbonType);
        LONG ri = r ? r->resinIndex : -1;
        if (ri >= 0 && ri <= 3)
            heat = (back ? pdm->lResinHeatBack[ri] : pdm->lResinHeatFront[ri]) + 10;
        else if (ri >= 4 && ri <= 7)
            heat = (back ? pdm->lHeatBack2[ri - 4] : pdm->lHeatFront2[ri - 4]) + 10;
        else
            heat = pdm->sDyeSubIntensity + 26;
    }
    return heat > 99 ? 99 : heat < -99 ? -99 : heat;
}

LONG OemRibbonsGetPrintHeat(const DevMode *pdm)
{
    // Dye is tested first, since ribbons such as 0 hold both kinds and would otherwise get the
    // resin heat.
    if (OemRibbonsGetPanelCount(pdm, 4, 3, 0) > 0)
        return 38;
    if (OemRibbonsGetPanelCount(pdm, 8, 3, 0) > 0)
        return 127;
    return -1;
}

LONG OemRibbonsGetTypeCode(const DevMode *pdm)
{
    const Ribbon *r = find(pdm->lRibbonType);
    return r ? r->typeCode : -1;
}

LONG OemRibbonsGetSpecialCMYKOSupport(const DevMode *pdm)
{
    LONG c = pdm->lRibbonType;
    // These are the ribbons whose front loses its resin panel in split mode; keep the list in step
    // with the table.
    return c == 0 || c == 1 || c == -1;
}
}
