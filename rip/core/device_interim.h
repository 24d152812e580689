// Interim declaration of the device query the buffer families need.
#pragma once
#include "rip/core/pdev.h"
#ifdef __cplusplus
extern "C" {
#endif
/* TRUE when the device prints text on the K panel of the current page's side. */
BOOL OemTextKPanelSupported(PDEV *pdev);
#ifdef __cplusplus
}
#endif
