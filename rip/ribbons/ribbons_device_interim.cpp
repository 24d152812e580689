// Interim ribbon queries the settings record and the forms database need, until the catalogue lands.
#include "rip/ribbons/ribbons.h"

extern "C" {
LONG OemRibbonsGetColorSupport(const DevMode *pdm, LONG side, DWORD page)
{
    return OemRibbonsGetPanelCount(pdm, RIBBON_KIND_IMAGE, side, page) > 1 ? 1 : 0;
}
LONG OemRibbonsGetAltFormSupport(const DevMode *) { return 0; }
}
