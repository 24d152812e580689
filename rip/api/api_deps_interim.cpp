// Interim text entry point until text output lands.
#include "rip/api/api_deps_interim.h"
extern "C" {
BOOL DrvTextOut(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *, POINTL *, ULONG) { return FALSE; }
}
