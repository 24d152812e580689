// The job flow of pdftokavri: a PDF document's pages, each card's tracks taken from
// its own escape text, rendered and ripped in one process.
#pragma once

// 'kavriPdfFilterMain()' - Runs one job (the CUPS filter arguments, the PDF from the
// file argument or standard input) and returns the exit status (0 or 1).
int kavriPdfFilterMain(int argc, char **argv);
