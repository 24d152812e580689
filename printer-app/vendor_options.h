// The card options of kavri-printer-app that a job sets: IPP vendor
// attributes made from the card option table, each tied to the filter option
// it stands for, with its range and default.
#pragma once

#include <string>

#include <pappl/pappl.h>

// 'kavriAppAddVendorAttributes()' - Names the vendor attributes in the driver
// data and adds their -supported and -default values to the driver attributes.
void kavriAppAddVendorAttributes(pappl_pr_driver_data_t *data, ipp_t *attrs);

// 'kavriAppCheckJob()' - Tests the job's vendor attributes and the printer's
// defaults it falls back on; false with the attribute's name and what is wrong
// when a value is not one the table allows.
bool kavriAppCheckJob(pappl_job_t *job, std::string &name, std::string &why);

// 'kavriAppAddJobOptions()' - Adds the job's card options to a filter option
// list under the filter's option names: each vendor attribute from the job,
// else the printer's default.
int kavriAppAddJobOptions(pappl_job_t *job, int num_options, cups_option_t **list);

// 'kavriAppRepairPrinterDefaults()' - Puts back every printer default of a vendor
// attribute that is not sound (out of range, unknown, a control character, a
// track): PAPPL 1.3.1 stores such values from Set-Printer-Attributes and its web
// form without asking.  The last sound value returns, else the table's default;
// each is logged.  The number put back.
int kavriAppRepairPrinterDefaults(pappl_system_t *system);

// 'kavriAppVendorStrings()' - The web interface's English texts for the attributes and keywords.
std::string kavriAppVendorStrings(void);
