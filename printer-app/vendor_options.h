// The card options of kavri-printer-app: one table of IPP vendor attributes,
// each tied to the filter option it stands for, with its range and default.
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

// 'kavriAppVendorStrings()' - The web interface's English texts for the attributes and keywords.
std::string kavriAppVendorStrings(void);
