// Built-in resources handed out by EngFindResource.
#pragma once

#include "rip/platform/windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Card forms: width, height, imageable left, top, right, bottom (micrometres). */
extern const LONG gFormData[2][6];
/* Names of the built-in card forms, in the order of gFormData. */
extern const WCHAR *const gFormName[2];

/* Colour-adjustment records (resource 600, 364 bytes) and curve table (700, 512 bytes). */
extern const BYTE gFAColor[];
extern const BYTE gCurveTable[];

#ifdef __cplusplus
}
#endif
