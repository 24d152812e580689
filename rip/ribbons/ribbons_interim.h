// Interim declarations of the ribbon queries the command stream and compression use.
#pragma once
#include "rip/core/devmode.h"
extern "C" {
// The page matters only for side 4. Compare the result with > 0, since -1 is also nonzero.
LONG OemRibbonsGetPanelCount(const DevMode *pdm, LONG kind, LONG side, DWORD page);
LONG OemRibbonsGetColorSupport(const DevMode *pdm, LONG side, DWORD page);
// The ratio is stored even when the result is 0, so only the return value tells a half panel.
LONG OemRibbonsGetHalfPanelSupport(const DevMode *pdm, LONG side, LONG panel, double *pRatio);
LONG OemRibbonsGetPanelColorCode(const DevMode *pdm, LONG side);
BYTE OemRibbonsGetPanelColorCode2(LONG colorCode, LONG ribbon, LONG panel);
LONG OemRibbonsGetPanelHeatCode(const DevMode *pdm, LONG side, LONG panelType);
LONG OemRibbonsGetPrintHeat(const DevMode *pdm);
LONG OemRibbonsGetTypeCode(const DevMode *pdm);
LONG OemRibbonsGetSpecialCMYKOSupport(const DevMode *pdm);
}
