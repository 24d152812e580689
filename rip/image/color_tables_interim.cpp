// Interim colour resources until the colour-adjustment tables land.
#include "rip/platform/resources.h"
extern "C" {
const BYTE gFAColor[364] = {};
const BYTE gCurveTable[512] = {};
}
