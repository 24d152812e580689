// kavri-printer-app: an IPP Everywhere Printer Application for the Kavri KT4
// card printers, on PAPPL.  papplMainloop gives the sub-commands (server, add,
// submit, ...); this file creates the system with the card printer's pages.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <pappl/pappl.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "printer-app/card_job.h"
#include "printer-app/dnssd.h"
#include "printer-app/driver.h"
#include "printer-app/image_route.h"
#include "printer-app/instance.h"
#include "printer-app/pappl_workarounds.h"
#include "printer-app/printer_settings.h"
#include "printer-app/usb_autoadd.h"
#include "printer-app/vendor_options.h"

namespace {

const char kAppName[] = "kavri-printer-app";
const char kVersion[] = KAVRI_VERSION;

pappl_pr_driver_t gDrivers[] = {{kKavriDriverName, kKavriDriverDescription, nullptr, nullptr}};

std::string gStateFile;

// 'state_file()' - Where the state lives: as papplMainloop's own servers keep it.
std::string state_file(void)
{
    const char *dir = getenv("SNAP_COMMON");
    if (dir && *dir)
        return std::string(dir) + "/" + kAppName + ".state";
    if ((dir = getenv("XDG_CONFIG_HOME")) && *dir)
        return std::string(dir) + "/" + kAppName + ".state";
    if (getuid() != 0 && (dir = getenv("HOME")) && *dir) {
        std::string config = std::string(dir) + "/.config";
        mkdir(config.c_str(), 0700);
        return config + "/" + kAppName + ".state";
    }
    return std::string("/var/lib/") + kAppName + ".state";
}

// 'sibling_file()' - A file of ours beside the state file: its name with the suffix.
std::string sibling_file(const char *suffix)
{
    std::string s = gStateFile;
    if (s.size() > 6 && s.compare(s.size() - 6, 6, ".state") == 0)
        s.resize(s.size() - 6);
    return s + suffix;
}

// 'settings_file()' - The printer-wide card settings, beside the state file.
std::string settings_file(void) { return sibling_file("-cards.state"); }

bool save_state(pappl_system_t *system, void *)
{
    return kavriAppSaveState(system, gStateFile);
}

// 'repair_defaults()' - PAPPL 1.3.1 stores any vendor default that Set-Printer-Attributes
// or its web form gives; an unsound one is put back within a second of being set.
bool repair_defaults(pappl_system_t *system, void *)
{
    kavriAppRepairPrinterDefaults(system);
    return true;
}

// 'add_pages()' - The creation callback (and once more for each printer loaded
// from the state): PAPPL's attributes mended, the app's pages added.
void add_pages(pappl_printer_t *printer, void *)
{
    kavriAppMendNewPrinter(printer);
    kavriAppAddPrinterPages(printer);
    kavriAppAddSuppliesPage(printer);
}

pappl_loglevel_t log_level(const char *value)
{
    static const struct {
        const char *name;
        pappl_loglevel_t level;
    } levels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL}, {"error", PAPPL_LOGLEVEL_ERROR}, {"warn", PAPPL_LOGLEVEL_WARN},
                  {"info", PAPPL_LOGLEVEL_INFO},   {"debug", PAPPL_LOGLEVEL_DEBUG}};
    for (const auto &l : levels)
        if (value && strcmp(value, l.name) == 0)
            return l.level;
    return PAPPL_LOGLEVEL_WARN;
}

// 'make_system()' - The server's system: options as papplMainloop documents
// them, the card driver, the PDF route, the state and the card pages.
pappl_system_t *make_system(int num_options, cups_option_t *options, void *)
{
    pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    if (const char *val = cupsGetOption("server-options", num_options, options)) {
        static const struct {
            const char *name;
            pappl_soptions_t bit;
        } known[] = {{"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST}, {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET},
                     {"web-log", PAPPL_SOPTIONS_WEB_LOG},       {"web-network", PAPPL_SOPTIONS_WEB_NETWORK},
                     {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE}, {"web-security", PAPPL_SOPTIONS_WEB_SECURITY},
                     {"web-tls", PAPPL_SOPTIONS_WEB_TLS},       {"no-tls", PAPPL_SOPTIONS_NO_TLS}};
        for (const auto &k : known)
            if (strstr(val, k.name))
                soptions |= k.bit;
    }
    const char *port = cupsGetOption("server-port", num_options, options);
    const char *name = cupsGetOption("system-name", num_options, options);
    // Two servers must not share a state, nor the default server's socket.
    gStateFile = state_file();
    std::string why;
    if (!kavriAppClaimInstance(sibling_file(".lock"), port == nullptr, why)) {
        fprintf(stderr, "%s: %s\n", kAppName, why.c_str());
        return nullptr;
    }
    // The printer URIs carry the port: a fixed one per user unless one is asked for.
    int portNumber = port ? atoi(port) : 8000 + (int)(getuid() % 1000);
    pappl_system_t *system = papplSystemCreate(
        soptions, name ? name : "Kavri Card Printers", portNumber, "_print,_universal",
        cupsGetOption("spool-directory", num_options, options), cupsGetOption("log-file", num_options, options),
        log_level(cupsGetOption("log-level", num_options, options)),
        cupsGetOption("auth-service", num_options, options), false);
    if (!system)
        return nullptr;

    if (!papplSystemAddListeners(system, cupsGetOption("listen-hostname", num_options, options))) {
        fprintf(stderr, "%s: cannot listen on port %d: is another server running?\n", kAppName, portNumber);
        papplSystemDelete(system);
        return nullptr;
    }
    if (const char *host = cupsGetOption("server-hostname", num_options, options))
        papplSystemSetHostName(system, host);
    papplSystemSetPrinterDrivers(system, 1, gDrivers, kavriAppAutoAdd, add_pages, kavriAppDriverCallback, nullptr);
    // PAPPL's page footer must be set: its web pages do not expect none.
    papplSystemSetFooterHTML(system, "Kavri KT4 card printers");
    // The app's texts are English only; registered for every language PAPPL
    // itself speaks, a page in another language shows them rather than the keywords.
    static const std::string strings = kavriAppVendorStrings() + kavriAppDriverStrings();
    static std::string paths[kKavriNumStringsLanguages];
    for (int i = 0; i < kKavriNumStringsLanguages; i++) {
        paths[i] = std::string("/") + kKavriStringsLanguages[i] + ".strings";
        papplSystemAddStringsData(system, paths[i].c_str(), kKavriStringsLanguages[i], strings.c_str());
    }
    pappl_version_t version = {};
    snprintf(version.name, sizeof(version.name), "%s", kAppName);
    snprintf(version.sversion, sizeof(version.sversion), "%s", kVersion);
    sscanf(kVersion, "%hu.%hu.%hu.%hu", &version.version[0], &version.version[1], &version.version[2],
           &version.version[3]);
    papplSystemSetVersions(system, 1, &version);
    kavriAppAddImageFilters(system);
    if (!kavriAppAddPDFFilter(system))
        papplLog(system, PAPPL_LOGLEVEL_INFO, "Ghostscript is not installed: PDF documents are not taken.");

    gStateFile = state_file();
    kavriAppLoadSettings(settings_file());
    std::string journal = sibling_file("-jobs.state");
    kavriAppRecoverState(gStateFile, journal);
    papplSystemLoadState(system, gStateFile.c_str());
    kavriAppStartJobs(system, journal);
    kavriAppRepairPrinterDefaults(system);
    papplSystemSetSaveCallback(system, save_state, nullptr);
    papplSystemAddTimerCallback(system, 0, 1, repair_defaults, nullptr);
    papplSystemIteratePrinters(system, add_pages, nullptr);
    // A KT450cx on USB gets a printer at start, as the autoadd sub-command would give it.
    kavriAppAddUSBPrinters(system);
    kavriAppStartDNSSD(system);
    return system;
}

} // namespace

int main(int argc, char *argv[])
{
    // The image stage of a job's child processes (printer-app/image_route.h).
    if (argc > 1 && strcmp(argv[1], kKavriImageStage) == 0)
        return kavriImageStageMain(argc - 1, argv + 1);
#if defined(__SANITIZE_ADDRESS__)
    // PAPPL 1.3.1's papplMainloop never frees the options it parses for a client
    // sub-command (add, printers ...); its stack ends in libcups, which has no frame
    // pointers, so no suppression can name it: in the sanitizer build the leak check
    // is off for the short-lived clients, and stays on for the server.
    if (argc > 1 && argv[1][0] != '-' && strcmp(argv[1], "server") != 0)
        __lsan_disable();
#endif
    return papplMainloop(argc, argv, kVersion, nullptr, 1, gDrivers, kavriAppAutoAdd, kavriAppDriverCallback, nullptr,
                         nullptr, make_system, nullptr, nullptr);
}
