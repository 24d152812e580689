/*
 * K-panel extraction: which pixels' black goes to the resin K panel.
 */
#include "rip/image/image.h"

extern "C" void ripDoKPanelGraphics(PDEV *, DWORD *, DWORD, DWORD, DWORD)
{
    // No pixel is marked yet; the automatic-black rule of the four-colour kernel still applies.
}
