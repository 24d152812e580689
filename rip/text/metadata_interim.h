// Interim declaration of the metadata comment of the card sequence.
#pragma once
#include "rip/core/pdev.h"
extern "C" {
BOOL OemSendMetaData(PDEV *pdev);
}
