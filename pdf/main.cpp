// pdftokavri: CUPS filter from PDF to the Kavri KT4 card printer's stream.

#include "pdf/pdftokavri.h"

int main(int argc, char **argv) { return kavriPdfFilterMain(argc, argv); }
