// The jobs of kavri-printer-app: PAPPL's raster callbacks over the RIP, one
// job at a time, and the printer stream of each printer's last card.
#pragma once

#include <vector>

#include <pappl/pappl.h>

// 'kavriAppSetJobCallbacks()' - Puts the job callbacks (raster and print file) into the driver data.
void kavriAppSetJobCallbacks(pappl_pr_driver_data_t *data);

// 'kavriAppAddPDFFilter()' - Takes PDF documents when Ghostscript is installed; false when it is not.
bool kavriAppAddPDFFilter(pappl_system_t *system);

// 'kavriAppLastCard()' - The printer stream of the last job a printer printed; empty when none.
std::vector<unsigned char> kavriAppLastCard(int printer_id);
