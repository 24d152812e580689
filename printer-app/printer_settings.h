// Printer-wide card settings of kavri-printer-app: the format of each
// magnetic track and the user-defined print areas, kept per printer in a file
// beside PAPPL's state file and set on a page of the web interface.
#pragma once

#include <stdio.h>

#include <functional>
#include <string>

#include <pappl/pappl.h>

// 'kavriAppLoadSettings()' - Reads the settings file; a missing file leaves the defaults.
void kavriAppLoadSettings(const std::string &path);

// 'kavriAppAddPrinterWideOptions()' - Adds a printer's settings to a filter
// option list under the filter's option names.
int kavriAppAddPrinterWideOptions(int printer_id, int num_options, cups_option_t **list);

// 'kavriAppPagePrinter()' - The printer a page of kavriAppAddPrinterPages serves (its
// data), looked up by name on every request: it may have been deleted, or deleted
// and added again.  Null when there is none.
pappl_printer_t *kavriAppPagePrinter(pappl_client_t *client, void *data);

// 'kavriAppAddPrinterPages()' - Adds the settings and preview pages of a printer to the web interface.
void kavriAppAddPrinterPages(pappl_printer_t *printer);

// 'kavriAppWriteFileWhole()' - Writes a file through a temporary file beside it
// that is renamed over it once write() has succeeded and the data is on disk:
// the file is whole or as it was.  False when anything failed.
bool kavriAppWriteFileWhole(const std::string &path, const std::function<bool(FILE *)> &write);

// 'kavriAppSaveState()' - Writes PAPPL's state file whole or not at all, with the
// printer defaults that are not sound put back first (kavriAppRepairPrinterDefaults).
bool kavriAppSaveState(pappl_system_t *system, const std::string &path);
