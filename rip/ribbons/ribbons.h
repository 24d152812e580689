/*
 * The ribbon catalogue: what each ribbon consists of on each side of the
 * card, and the panel counts, codes and heats the rest of the RIP asks of
 * it.  Pure queries over the settings record: no state, no allocation.
 */
#pragma once

#include "rip/core/devmode.h"
#include "rip/platform/windef.h"

/* Panel kinds of OemRibbonsGetPanelCount. */
#define RIBBON_KIND_IMAGE 0x01
#define RIBBON_KIND_OVERLAY 0x02
#define RIBBON_KIND_ALL 3
#define RIBBON_KIND_DYE 4
#define RIBBON_KIND_RESIN 8
#define RIBBON_KIND_FLUORESCENT 0x40
#define RIBBON_KIND_SPOOLED 65

/* Sides of the queries. */
#define RIBBON_SIDE_FRONT 1
#define RIBBON_SIDE_BACK 2
#define RIBBON_SIDE_BOTH 3
#define RIBBON_SIDE_OF_PAGE 4

#ifdef __cplusplus
extern "C" {
#endif

/* Counts the panels of a kind on a side (4: the side of page); -1 for an unknown ribbon or side. */
LONG OemRibbonsGetPanelCount(const DevMode *pdm, LONG kind, LONG side, DWORD page);
/* 1 when the side has more than one image panel (side 3: either side has), else 0. */
LONG OemRibbonsGetColorSupport(const DevMode *pdm, LONG side, DWORD page);
/* Alternate-mode class of the ribbon: 1 resin panel moved by split mode, 2 second resin panel, else 0. */
LONG OemRibbonsGetAltModeSupport(const DevMode *pdm);
/* 1 when the panel (0..2) is a half panel of the side; stores the size ratio 1.34 when pRatio is given. */
LONG OemRibbonsGetHalfPanelSupport(const DevMode *pdm, LONG side, LONG panelIndex, double *pRatio);
/* Element of the resin heat arrays the ribbon uses (0..3); -1 for none or an unknown ribbon. */
LONG OemRibbonsGetResinIndex(const DevMode *pdm);
/* Colour code of side 1 or 2: 0x30 with colour support, else 0x33; -1 for another side or ribbon. */
LONG OemRibbonsGetPanelColorCode(const DevMode *pdm, LONG side);
/* Byte naming a panel of the ribbon in the panel-start command; 0xFF for an unknown ribbon. */
BYTE OemRibbonsGetPanelColorCode2(LONG colorCode, LONG ribbonCode, LONG panelIndex);
/* Heat value sent with a panel of type 0..4 on side 1 (front) or another (back), -99..99; -1 for an unknown ribbon. */
LONG OemRibbonsGetPanelHeatCode(const DevMode *pdm, LONG side, LONG panelType);
/* 1: every panel-start command carries a heat value. */
LONG OemRibbonsGetPanelHeatRequired(void);
/* Command byte of the panel-start command (0x86). */
LONG OemRibbonsGetPanelStartCode(void);
/* Number of NUL bytes sent ahead of each panel (0). */
LONG OemRibbonsGetPanelStartNULLs(void);
/* Print heat of the start-of-graphics command: 38 with dye panels, 127 with resin only, else -1. */
LONG OemRibbonsGetPrintHeat(const DevMode *pdm);
/* Type code announcing the ribbon to the printer; -1 for an unknown ribbon. */
LONG OemRibbonsGetTypeCode(const DevMode *pdm);
/* 1 for the ribbons finished with the special overlay sequence (codes 0, 1, -1), else 0. */
LONG OemRibbonsGetSpecialCMYKOSupport(const DevMode *pdm);
/* 0: no ribbon has an alternate form list. */
LONG OemRibbonsGetAltFormSupport(const DevMode *pdm);

#ifdef __cplusplus
}
#endif
