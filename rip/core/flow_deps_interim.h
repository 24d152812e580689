// Interim declarations of what the page flow calls in subsystems still being built.
#pragma once
#include "rip/core/pdev.h"
#include "rip/core/buffer_families.h"
#include "rip/core/memory_file.h"
#include "rip/ribbons/ribbons.h"
extern "C" {
BOOL OemCompressInitialize(PDEV *pdev);
BOOL OemCompressPLine(PDEV *pdev);
BOOL OemSpoolPLineData(PDEV *pdev);
BOOL OemCompressFinalize(PDEV *pdev);
BOOL OemRasterizePLine(PDEV *pdev, DWORD *pixels, DWORD count, DWORD margin, DWORD x0, DWORD line);
DWORD ripGetMarginWidth(PDEV *pdev);
DWORD OemIcmColorTranslateColor(PDEV *pdev, DWORD color);
BOOL OemSendPage(SURFOBJ *pso);
}
