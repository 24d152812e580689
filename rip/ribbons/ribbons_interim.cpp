/*
 * Stand-in for the ribbon catalogue's resin index until the catalogue lands.
 */
#include "rip/core/devmode.h"

namespace {

struct RibbonResin {
    LONG code;
    LONG resinIndex;
};

constexpr RibbonResin kRibbonResins[] = {
    {0, 2}, {1, 2}, {2, 2}, {3, 0}, {4, 2}, {5, 1}, {6, 3}, {7, 2}, {8, -1}, {-1, 2}, {-2, 2},
};

} // namespace

/* Resin index of the current ribbon (element of the resin heat arrays); -1 for none or an unknown code. */
extern "C" LONG OemRibbonsGetResinIndex(const DevMode *pdm)
{
    for (const RibbonResin &r : kRibbonResins)
        if (r.code == pdm->lRibbonType)
            return r.resinIndex;
    return -1;
}

/* Colour support of a side: 1 when it has more than one image panel (the colour ribbons). */
extern "C" LONG OemRibbonsGetColorSupport(const DevMode *pdm, LONG side, DWORD page)
{
    LONG r = pdm->lRibbonType;
    bool colourRibbon = r == 0 || r == 1 || r == 2 || r == -1 || r == -2;
    bool twoSided = (pdm->dwFeatureCaps & 0x1) && pdm->dmDuplex != 1;
    bool split = (pdm->dwFeatureFlags & 0x4) && pdm->dmDuplex != 1;
    if (side == 4)
        side = (twoSided && (page & 1)) ? 2 : 1;
    bool front = colourRibbon;
    bool back = colourRibbon && twoSided && !split;
    switch (side) {
    case 1: return front;
    case 2: return back;
    case 3: return front || back;
    default: return 0;
    }
}
