// The KT450cx driver of kavri-printer-app: PAPPL's raster callbacks over the
// RIP, one job at a time, and the printer stream of each printer's last card.
#pragma once

#include <vector>

#include <pappl/pappl.h>

// The driver's name and description, as papplMainloop lists them.
extern const char kKavriDriverName[];
extern const char kKavriDriverDescription[];

// 'kavriAppDriverCallback()' - Fills the driver data and attributes of a KT450cx printer.
bool kavriAppDriverCallback(pappl_system_t *system, const char *driver_name, const char *device_uri,
                            const char *device_id, pappl_pr_driver_data_t *data, ipp_t **attrs, void *cbdata);

// 'kavriAppAddPDFFilter()' - Takes PDF documents when Ghostscript is installed; false when it is not.
bool kavriAppAddPDFFilter(pappl_system_t *system);

// 'kavriAppLastCard()' - The printer stream of the last job a printer printed; empty when none.
std::vector<unsigned char> kavriAppLastCard(int printer_id);
