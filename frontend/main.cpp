// rastertokavri: CUPS raster filter for Kavri KT4 card printers.

#include <signal.h>
#include <stdio.h>

#include "frontend/filter.h"

int main(int argc, char **argv)
{
    // A closed output must show up as a write error, not end the filter silently.
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stderr, nullptr, _IONBF, 0);
    return kavriFilterMain(argc, argv);
}
