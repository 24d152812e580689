// Mends for faults of PAPPL 1.3.1 that show in its IPP answers.  PAPPL builds
// those answers inside the library, with no hook for an application, so the
// mends sit where it calls libcups: this executable defines ippAddStrings and
// ippAddInteger, which PAPPL's calls reach first, and passes every call on to
// libcups, correcting only the few attributes listed in the .cpp file.
#pragma once

#include <pappl/pappl.h>

// The languages the app's strings are registered in; the answer's
// printer-strings-languages-supported lists them.
constexpr const char *kKavriStringsLanguages[] = {"en", "de", "es", "fr", "it", "ja", "nb-NO", "pl", "tr"};
constexpr int kKavriNumStringsLanguages = sizeof(kKavriStringsLanguages) / sizeof(kKavriStringsLanguages[0]);

// 'kavriAppMendNewPrinter()' - Called from the printer-creation callback: gives a
// printer added at run time its real printer-id, and puts the one copy of
// printer-strings-languages-supported in its attributes.
void kavriAppMendNewPrinter(pappl_printer_t *printer);
