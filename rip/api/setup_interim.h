// Interim declarations of the setting access until the real one lands.
#pragma once
#include "rip/api/kavririp.h"
#ifdef __cplusplus
extern "C" {
#endif
// Declares handle-based getters and setters for general settings by key, magnetic-track settings
// by key and track, and rectangles by kind, area and side. The name table is declared only when
// rip/api/kavririp_keys.h cannot be found.
int KavriRipSetupGet(HKAVRIRIP h, unsigned key, int *value);
int KavriRipSetupSet(HKAVRIRIP h, unsigned key, unsigned value);
int KavriRipSetupMagGet(HKAVRIRIP h, unsigned key, int track, int *value);
int KavriRipSetupMagSet(HKAVRIRIP h, unsigned key, int track, int value);
int KavriRipSetupAreaGet(HKAVRIRIP h, int kind, int area, int side, int *x, int *y, int *width, int *height);
int KavriRipSetupAreaSet(HKAVRIRIP h, int kind, int area, int side, int x, int y, int width, int height);
#if !__has_include("rip/api/kavririp_keys.h")
typedef struct enumtostring {
    int type;
    int parent;
    int value;
    const char *str;
} enumtostring;
// The array has no length here, so sizeof cannot give its row count.
extern const enumtostring EnumToString[];
#endif
#ifdef __cplusplus
}
#endif
