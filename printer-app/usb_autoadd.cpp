// USB printers found by their IEEE 1284 device ID.

#include "printer-app/usb_autoadd.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "printer-app/driver.h"

// Turns the USB device listing into printers. kavriAppAddUSBPrinters first gathers the matching
// devices into a vector through collect, then creates a printer for each one whose URI no existing
// printer holds. kavriAppMatchesDeviceID is the single test of a device, shared with the auto-add
// callback. The search structs carry a question into papplSystemIteratePrinters and bring the
// answer back, as its callbacks return nothing.
const char kKavriDeviceID[] = "MFG:Kavri;MDL:" KAVRI_MODEL ";CMD:KT4;";

namespace {

// 'id_value()' - The value of the first of two keys in parsed device ID pairs, or NULL.
const char *id_value(int num, cups_option_t *pairs, const char *key, const char *alias)
{
    // The result points into the pairs, so it must not be used once they are freed.
    const char *v = cupsGetOption(key, num, pairs);
    return v ? v : cupsGetOption(alias, num, pairs);
}

struct Found {
    std::string info, uri, id;
};

bool collect(const char *device_info, const char *device_uri, const char *device_id, void *data)
{
    // A match implies a device ID that is not null, so only the description needs a fallback.
    if (kavriAppMatchesDeviceID(device_id))
        static_cast<std::vector<Found> *>(data)->push_back({device_info ? device_info : "", device_uri, device_id});
    return false; // go on listing
}

void device_error(const char *message, void *data)
{
    papplLog(static_cast<pappl_system_t *>(data), PAPPL_LOGLEVEL_DEBUG, "USB devices: %s", message);
}

struct UriSearch {
    const char *uri;
    bool used;
};

void uri_in_use(pappl_printer_t *printer, void *data)
{
    auto *search = static_cast<UriSearch *>(data);
    const char *uri = papplPrinterGetDeviceURI(printer);
    // The flag is only ever set, so later printers in the iteration cannot undo a hit.
    if (uri && strcmp(uri, search->uri) == 0)
        search->used = true;
}

struct NameSearch {
    const char *name;
    bool used;
};

void name_in_use(pappl_printer_t *printer, void *data)
{
    auto *search = static_cast<NameSearch *>(data);
    if (strcasecmp(papplPrinterGetName(printer), search->name) == 0)
        search->used = true;
}

// 'printer_name()' - A free name for a new printer: the device's description,
// else the model, with " 2", " 3" ... when it is taken.
std::string printer_name(pappl_system_t *system, const std::string &info)
{
    std::string base = info.empty() ? kKavriDriverDescription : info;
    // With "Card" and "card 2" taken, n = 1 and n = 2 fail and n = 3 gives "Card 3".
    for (int n = 1; n < 100; n++) {
        std::string name = n == 1 ? base : base + " " + std::to_string(n);
        NameSearch search{name.c_str(), false};
        papplSystemIteratePrinters(system, name_in_use, &search);
        if (!search.used)
            return name;
    }
    return base;
}

} // namespace

bool kavriAppMatchesDeviceID(const char *device_id)
{
    if (!device_id || !*device_id)
        return false;
    cups_option_t *pairs = nullptr;
    int num = papplDeviceParseID(device_id, &pairs);
    const char *mfg = id_value(num, pairs, "MFG", "MANUFACTURER");
    const char *mdl = id_value(num, pairs, "MDL", "MODEL");
    // Compared before cupsFreeOptions, since mfg and mdl point into the pairs.
    bool match = mfg && mdl && strcasecmp(mfg, "Kavri") == 0 && strcasecmp(mdl, KAVRI_MODEL) == 0;
    cupsFreeOptions(num, pairs);
    return match;
}

const char *kavriAppAutoAdd(const char *, const char *, const char *device_id, void *)
{
    return kavriAppMatchesDeviceID(device_id) ? kKavriDriverName : nullptr;
}

int kavriAppAddUSBPrinters(pappl_system_t *system)
{
    std::vector<Found> found;
    papplDeviceList(PAPPL_DEVTYPE_USB, collect, &found, device_error, system);
    int added = 0;
    for (const Found &f : found) {
        // Searched afresh for each device, so printers added earlier in this loop count too: a URI
        // listed twice gives one printer.
        UriSearch search{f.uri.c_str(), false};
        papplSystemIteratePrinters(system, uri_in_use, &search);
        if (search.used)
            continue;
        std::string name = printer_name(system, f.info);
        // ID 0 lets PAPPL assign the printer's ID.
        if (papplPrinterCreate(system, 0, name.c_str(), kKavriDriverName, f.id.c_str(), f.uri.c_str())) {
            papplLog(system, PAPPL_LOGLEVEL_INFO, "Added the USB printer '%s' (%s).", name.c_str(), f.uri.c_str());
            added++;
        } else {
            // A failure is logged and the loop goes on to the next device.
            papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to add the USB printer %s: %s", f.uri.c_str(),
                     strerror(errno));
        }
    }
    return added;
}
