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
