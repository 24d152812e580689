// kavri-inspect: lists, checks and pictures a KT4 printer stream (see kavri-inspect.1).

#include <stdio.h>

#include "tools/lib/inspect.h"

int main(int argc, char **argv) { return kavriInspectMain(argc, argv, stdin, stdout, stderr); }
