// OemDevModeMergeInput on an arbitrary 1796-byte settings record (a shorter input
// overlays the start of the printer's default record), then a RIP enabled with that
// record prints a two-sided card with a track: whatever the merge lets through must print.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "rip/api/kavririp.h"
#include "rip/core/devmode.h"
#include "rip/platform/platform.h"

namespace {

void print_card(const DevMode &record)
{
    HKAVRIRIP h = KavriRipEnableEx(L"Kavri Card Printer", kavrifuzz::discardPrinter, nullptr, &record, nullptr);
    KavriRipCreateSurface(h);
    KavriRipStartDoc(h);
    static DWORD line[1024];
    for (int side = 0; side < 2; side++) {
        KavriRipStartPage(h);
        KavriRipMagEncode(h, L"%B123^FUZZ?", 1);
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 1024; x++)
                line[x] = (x * 7 + y * 13) % 5 == 0 ? 0 : 0xFFFFFF - (DWORD)(x * 0x10101 % 0xFFFFFF);
            KavriRipPLine(h, line, 1024, 32);
        }
        KavriRipEndPage(h);
    }
    KavriRipEndDoc(h);
    KavriRipDeleteSurface(h);
    KavriRipDisable(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DevMode defaults = [] {
        DevMode dm = {};
        HANDLE printer = nullptr;
        if (!OpenPrinterW(L"Kavri Card Printer", &printer, nullptr) ||
            !OemDevModeGetDefault(printer, &dm, L"Kavri Card Printer"))
            abort();
        ClosePrinter(printer);
        return dm;
    }();

    DevMode input = defaults;
    memcpy(&input, data, std::min(size, sizeof(input)));

    HANDLE printer = nullptr;
    if (!OpenPrinterW(L"Kavri Card Printer", &printer, nullptr))
        abort();
    DevMode merged = defaults;
    OemDevModeMergeInput(printer, &merged, &input);
    OemDevModeMergeInput(printer, &merged, nullptr);
    ClosePrinter(printer);

    print_card(input);
    return 0;
}
