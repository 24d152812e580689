// Interim settings default until the settings record lands.
#include <string.h>
#include "rip/core/devmode.h"
extern "C" BOOL OemDevModeGetDefault(HANDLE, DevMode *pdm, LPCWSTR)
{
    memset(pdm, 0, sizeof(*pdm));
    return TRUE;
}
