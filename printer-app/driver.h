// The KT450cx driver of kavri-printer-app: its name, its media and PAPPL's
// driver callback.
#pragma once

#include <string>

#include <pappl/pappl.h>

// The driver's name and description, as papplMainloop lists them.
inline constexpr char kKavriDriverName[] = "kavri_kt450cx";
inline constexpr char kKavriDriverDescription[] = "Kavri " KAVRI_MODEL;

// The card sizes: PWG name, the filter's PageSize text, size in hundredths of
// millimetres, and the name people read.
struct KavriCardMedia {
    const char *pwg;
    const char *pageSize;
    int width, length;
    const char *label;
};
constexpr KavriCardMedia kKavriCardMedia[] = {
    {"om_cr80_54.02x85.94mm", "CR80", 5402, 8594, "CR80 (54 x 86 mm)"},
    {"om_cr79_52.4x84.15mm", "CR79", 5240, 8415, "CR79 (52.4 x 84.2 mm)"},
};

// The print-rendering-intent values, the default first: the colour stage's
// relative colorimetric intent from the document's profile.
constexpr const char *kKavriRenderingIntents[] = {"auto", "relative"};
constexpr int kKavriCardMargin = 17;

// 'kavriAppDriverStrings()' - The web interface's and the clients' names of the media.
std::string kavriAppDriverStrings(void);

// 'kavriAppAddSuppliesPage()' - Adds the page of the loaded ribbon (the page
// printer-supply-info-uri names), once per printer, and fills printer-supply.
void kavriAppAddSuppliesPage(pappl_printer_t *printer);

// 'kavriAppDriverCallback()' - Fills the driver data and attributes of a KT450cx printer.
bool kavriAppDriverCallback(pappl_system_t *system, const char *driver_name, const char *device_uri,
                            const char *device_id, pappl_pr_driver_data_t *data, ipp_t **attrs, void *cbdata);
