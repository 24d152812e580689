// Interim stand-in for the device query: no K-panel text.
#include "rip/core/device_interim.h"
extern "C" BOOL OemTextKPanelSupported(PDEV *) { return FALSE; }
