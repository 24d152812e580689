// Interim setting access until the real one lands: every call refused, an empty name table.
#include "rip/api/setup_interim.h"
extern "C" {
int KavriRipSetupGet(HKAVRIRIP, unsigned, int *) { return 0; }
int KavriRipSetupSet(HKAVRIRIP, unsigned, unsigned) { return 0; }
int KavriRipSetupMagGet(HKAVRIRIP, unsigned, int, int *) { return 0; }
int KavriRipSetupMagSet(HKAVRIRIP, unsigned, int, int) { return 0; }
int KavriRipSetupAreaGet(HKAVRIRIP, int, int, int, int *, int *, int *, int *) { return 0; }
int KavriRipSetupAreaSet(HKAVRIRIP, int, int, int, int, int, int, int) { return 0; }
const enumtostring EnumToString[] = {{-1, 0, 0, nullptr}};
}
