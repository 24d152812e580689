// Interim declarations of the text entry point still being built.
#pragma once
#include "rip/core/device.h"
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
extern "C" {
BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, ULONG mix);
}
