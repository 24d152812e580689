// The RIP's side of a card job: enable, settings, surface and document; the end.

#include "frontend/rip_session.h"

#include "frontend/filter.h"
#include "frontend/properties.h"

void kavriRipBegin(KAVRIWRITEPROC write, void *param)
{
    hKavriRip = KavriRipEnable(L"Kavri Card Printer", write, param);
    PrinterProperties(hKavriRip);
    PrintPrinterProperties(hKavriRip);
    KavriRipCreateSurface(hKavriRip);
    KavriRipStartDoc(hKavriRip);
}

void kavriRipEnd(void)
{
    KavriRipEndDoc(hKavriRip);
    KavriRipDeleteSurface(hKavriRip);
    KavriRipDisable(hKavriRip);
}
