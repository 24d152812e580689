// rastertokavri: CUPS raster filter for Kavri KT4 card printers.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "frontend/filter.h"
#include "frontend/messages.h"

namespace {

// A standard descriptor closed at start would be taken by the next file opened (the
// copies or tee file would then receive the printer stream): /dev/null holds its place.
// Returns false when standard output was missing.
bool hold_standard_descriptors(void)
{
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            outputOpen = false;
        int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
    return outputOpen;
}

} // namespace

int main(int argc, char **argv)
{
    bool outputOpen = hold_standard_descriptors();
    // A closed output must show up as a write error, not end the filter silently.
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (!outputOpen) {
        error("Kavri%s: Standard output is not open: the printer stream has nowhere to go.\n", kavrimodel);
        return 1;
    }
    return kavriFilterMain(argc, argv);
}
