// The preview page of kavri-printer-app: what the last card of a printer sent.
#pragma once

#include <pappl/pappl.h>

// 'kavriAppAddPreviewPages()' - Adds the preview page of a printer and its link; data
// names the printer for kavriAppPagePrinter.
void kavriAppAddPreviewPages(pappl_printer_t *printer, const char *data);
