// The job's option string against the project's PPD: parsing, resolution with the PPD's
// defaults, the decoding of the track texts, and the hand-over of every setting to the
// RIP.  Every message must stay a whole CUPS message line.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "frontend/messages.h"
#include "frontend/options.h"
#include "frontend/properties.h"
#include "frontend/urldecode.h"
#include "fuzz/fuzz_support.h"
#include "rip/api/kavririp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ppd_file_t *ppd = ppdOpenFile(kavrifuzz::projectPPD());
    static HKAVRIRIP rip = KavriRipEnable(L"Kavri Card Printer", kavrifuzz::discardPrinter, nullptr);
    static kavrifuzz::Messages messages;
    if (!ppd || !rip)
        abort();

    std::string text(reinterpret_cast<const char *>(data), size);
    kavriSetMessageStream(messages.stream());
    cups_option_t *options = nullptr;
    int num_options = cupsParseOptions(text.c_str(), 0, &options);
    kavriResolveOptions(ppd, num_options, options);
    for (const char *track : {Opt_magtrack1, Opt_magtrack2, Opt_magtrack3}) {
        wchar_t *decoded = prepare_mag_encoding_string(track);
        if (decoded && wcslen(decoded) >= URLDECODE_SIZE)
            abort();
        free(decoded);
    }
    // The whole option string as a track text too: the decoder sees every byte.
    convert_url_encoded_string(text.c_str());
    PrinterProperties(rip);
    cupsFreeOptions(num_options, options);
    kavriSetMessageStream(nullptr);
    messages.checkAndClear();
    return 0;
}
