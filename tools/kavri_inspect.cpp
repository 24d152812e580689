// kavri-inspect: lists, checks and pictures a KT4 printer stream (see kavri-inspect.1).

#include <stdio.h>

#include <string.h>

#include "tools/lib/inspect.h"

int main(int argc, char **argv)
{
    // --help is the inspector's own; --version is answered as by every program of the project.
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
        if (strcmp(argv[i], "--version") == 0) {
            printf("kavri-inspect %s\n", KAVRI_VERSION);
            return 0;
        }
    return kavriInspectMain(argc, argv, stdin, stdout, stderr);
}
