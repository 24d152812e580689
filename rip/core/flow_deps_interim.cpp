// Interim stand-ins for subsystems still being built.
#include "rip/core/flow_deps_interim.h"
extern "C" {
BOOL OemCompressInitialize(PDEV *) { return TRUE; }
BOOL OemCompressPLine(PDEV *) { return TRUE; }
BOOL OemSpoolPLineData(PDEV *) { return TRUE; }
BOOL OemCompressFinalize(PDEV *) { return TRUE; }
BOOL OemRasterizePLine(PDEV *, DWORD *, DWORD, DWORD, DWORD, DWORD) { return TRUE; }
DWORD ripGetMarginWidth(PDEV *) { return 0; }
DWORD OemIcmColorTranslateColor(PDEV *, DWORD color) { return color; }
BOOL OemSendPage(SURFOBJ *) { return TRUE; }
}
