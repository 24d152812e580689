// Interim declarations of the device and text entry points still being built.
#pragma once
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
extern "C" {
PDEV *DrvEnablePDEV(DevMode *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                    ULONG *pdevcaps, ULONG cjDevInfo, void *pdi, HDEV hdev, LPWSTR pwszDeviceName,
                    HANDLE hDriver);
void DrvDisablePDEV(PDEV *pdev);
HSURF DrvEnableSurface(PDEV *pdev);
void DrvDisableSurface(PDEV *pdev);
BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, ULONG mix);
}
