// pdftokavri: CUPS filter from PDF to the Kavri KT4 card printer's stream.

#include "frontend/filter.h"
#include "pdf/pdftokavri.h"

int main(int argc, char **argv) { return kavriFilterProgram(argc, argv, kavriPdfFilterMain); }
