// USB printers found by their IEEE 1284 device ID: PAPPL's auto-add callback
// (the autoadd sub-command, a printer created with the driver "auto") and the
// printers the server adds for itself at start.
#pragma once

#include <pappl/pappl.h>

// The device ID a KT450cx reports; the PPD's *1284DeviceID is the same text.
// CMD names the printer's own packet-framed command stream, "KT4".
extern const char kKavriDeviceID[];

// 'kavriAppMatchesDeviceID()' - Whether a device ID is a KT450cx's: its
// manufacturer (MFG or MANUFACTURER) and model (MDL or MODEL), case aside.
bool kavriAppMatchesDeviceID(const char *device_id);

// 'kavriAppAutoAdd()' - PAPPL's auto-add callback: the driver's name for a
// matching device, NULL for any other.
const char *kavriAppAutoAdd(const char *device_info, const char *device_uri, const char *device_id, void *data);

// 'kavriAppAddUSBPrinters()' - Adds a printer for every matching USB device that no
// printer of the system uses yet; returns how many were added.
int kavriAppAddUSBPrinters(pappl_system_t *system);
