// The two options every program of the project answers the same way: --help
// prints its usage and --version its version, both on standard output, and the
// program then ends with status 0.
#pragma once

#include <stdio.h>
#include <string.h>

// 'kavriStandardOption()' - Whether the command line asks for --help or
// --version (after printing the answer); the caller then returns 0.
inline bool kavriStandardOption(int argc, char **argv, const char *program, const char *usage)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0)
            break;
        if (strcmp(argv[i], "--help") == 0) {
            fputs(usage, stdout);
            return true;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("%s %s\n", program, KAVRI_VERSION);
            return true;
        }
    }
    return false;
}
