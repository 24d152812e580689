// rastertokavri: CUPS raster filter for Kavri KT4 card printers.

#include "frontend/filter.h"

int main(int argc, char **argv) { return kavriFilterProgram(argc, argv, kavriFilterMain); }
