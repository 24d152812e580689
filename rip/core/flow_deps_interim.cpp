// Interim stand-ins for subsystems still being built.
#include "rip/core/flow_deps_interim.h"
extern "C" {
BOOL OemRasterizePLine(PDEV *, DWORD *, DWORD, DWORD, DWORD, DWORD) { return TRUE; }
DWORD ripGetMarginWidth(PDEV *) { return 0; }
DWORD OemIcmColorTranslateColor(PDEV *, DWORD color) { return color; }
}
