// Interim declaration of the magnetic block hook of the card sequence.
#pragma once
#include "rip/core/pdev.h"
extern "C" {
BOOL OemSendMagnetics(PDEV *pdev);
}
