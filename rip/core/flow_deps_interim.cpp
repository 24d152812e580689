// Interim stand-ins for subsystems still being built.
#include "rip/core/flow_deps_interim.h"
extern "C" {
BOOL OemSpoolFilesReset(PDEV *) { return TRUE; }
BOOL OemErrorDifBufsReset(PDEV *) { return TRUE; }
BOOL OemHistoryBufsReset(PDEV *) { return TRUE; }
BOOL OemMagTrackBufsReset(PDEV *) { return TRUE; }
BOOL OemMetaDataBufsReset(PDEV *) { return TRUE; }
BOOL OemPassThruBufsReset(PDEV *) { return TRUE; }
BOOL OemRasterizePLine(PDEV *, DWORD *, DWORD, DWORD, DWORD, DWORD) { return TRUE; }
DWORD ripGetMarginWidth(PDEV *) { return 0; }
DWORD OemIcmColorTranslateColor(PDEV *, DWORD color) { return color; }
}
