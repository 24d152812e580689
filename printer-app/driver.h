// The KT450cx driver of kavri-printer-app: its name, its media and PAPPL's
// driver callback.
#pragma once

#include <pappl/pappl.h>

// The driver's name and description, as papplMainloop lists them.
extern const char kKavriDriverName[];
extern const char kKavriDriverDescription[];

// The card sizes: PWG name, the filter's PageSize text, size and margins in
// hundredths of millimetres.
struct KavriCardMedia {
    const char *pwg;
    const char *pageSize;
    int width, length;
};
constexpr KavriCardMedia kKavriCardMedia[] = {
    {"om_cr80_54.02x85.94mm", "CR80", 5402, 8594},
    {"om_cr79_52.4x84.15mm", "CR79", 5240, 8415},
};
constexpr int kKavriCardMargin = 17;

// 'kavriAppDriverCallback()' - Fills the driver data and attributes of a KT450cx printer.
bool kavriAppDriverCallback(pappl_system_t *system, const char *driver_name, const char *device_uri,
                            const char *device_id, pappl_pr_driver_data_t *data, ipp_t **attrs, void *cbdata);
