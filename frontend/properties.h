// The hand-over of the resolved job options to the RIP as numbered settings,
// their read-back log, and the magnetic-track texts sent at every page start.
#pragma once

#include <wchar.h>

#include "rip/api/kavririp.h"

// 'PrinterProperties()' - Writes every setting of the job into the RIP, in its fixed order.
void PrinterProperties(HKAVRIRIP h);

// 'check_and_setup_front_user_def_area()' - Hands front area 1..5, when enabled,
// to hKavriRip as both the overlay and the resin area of that number.
void check_and_setup_front_user_def_area(int area);
// 'check_and_setup_back_user_def_area()' - The same for the back.
void check_and_setup_back_user_def_area(int area);

// 'PrintPrinterProperties()' - Reads every setting back and logs it by name; returns 0.
int PrintPrinterProperties(HKAVRIRIP h);
// 'KavriGetandPrint()' - Reads one general setting into *value and logs it; the setup result.
int KavriGetandPrint(HKAVRIRIP h, int key, int *value);
// 'KavriGetMagandPrint()' - Reads one track-format setting into *value and logs it; the setup result.
int KavriGetMagandPrint(HKAVRIRIP h, int key, int track, int *value);
// 'KavriRipSetupAreaPrint()' - Reads one area rectangle and logs it; the setup result.
int KavriRipSetupAreaPrint(HKAVRIRIP h, int kind, int side, int area);

// 'lenum2str()' - Name of a key of a group; "?? (key)" when unknown.  Valid until the next call.
const char *lenum2str(int type, int key);
// 'renum2str()' - Name of a key's value, the number itself for a numeric key,
// "?? (value)" when unknown.  Valid until the next call.
const char *renum2str(int type, int key, int value);

// 'check_for_magnetic_encoding_request()' - Sends every track the job gives to
// the RIP; the result of the last KavriRipMagEncode, or 0 when no track is set.
int check_for_magnetic_encoding_request(void);
// 'prepare_mag_encoding_string()' - Decoded track text as a heap wide text
// (free() it); null when out of memory.
wchar_t *prepare_mag_encoding_string(const char *text);
