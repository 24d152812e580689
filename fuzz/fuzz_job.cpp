// The whole job flow in-process: an arbitrary raster stream, headers included, printed
// two-sided with magnetic tracks and a K panel, the printer stream thrown away.  Besides
// the sanitizers, every message must stay a whole CUPS message line.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "fuzz/fuzz_support.h"

namespace {

char kOptions[] = "PrintBothSides=True Ribbon=YMCKOK KPanelAreaFront=FullCard "
                  "MagTrack1=%25B4111%5EFUZZ%3F MagTrack2=%3B1234%3D56%3F MagTrack3=%3B789%3F";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("PPD", kavrifuzz::projectPPD(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *printer = fopen("/dev/null", "w");
    static kavrifuzz::Messages messages;
    static int raster = memfd_create("raster", MFD_CLOEXEC);
    if (!printer || raster < 0 || ftruncate(raster, 0) != 0 || pwrite(raster, data, size, 0) != (ssize_t)size)
        abort();

    // The raster named as the job's file, as CUPS hands a spooled one.
    char path[32];
    snprintf(path, sizeof(path), "/dev/fd/%d", raster);
    char prog[] = "rastertokavri", id[] = "1", user[] = "fuzz", title[] = "job", copies[] = "1";
    char *argv[] = {prog, id, user, title, copies, kOptions, path, nullptr};
    kavriSetOutputStream(printer);
    kavriSetMessageStream(messages.stream());
    kavriFilterMain(7, argv);
    kavriSetOutputStream(nullptr);
    kavriSetMessageStream(nullptr);
    messages.checkAndClear();
    return 0;
}
