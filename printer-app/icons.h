// The app's printer icon at PAPPL's three sizes (48, 128 and 512 pixels), as the
// build renders it from printer-app/icons/kavri-printer.svg.
#pragma once

#include <pappl/pappl.h>

// 'kavriAppSetIcons()' - Gives a printer's driver data the app's icons; false
// (PAPPL's default icon stays) when the build had no renderer.
bool kavriAppSetIcons(pappl_pr_driver_data_t *data);
