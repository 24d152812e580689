// The KT450cx as PAPPL sees it: the driver's name, media, resolution and
// attributes, and the test card.

#include "printer-app/driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "printer-app/card_job.h"
#include "printer-app/icons.h"
#include "printer-app/printer_settings.h"
#include "printer-app/vendor_options.h"
#include "tools/lib/card_preview.h"

namespace {

// 'test_card()' - The test card: colour bands, grey steps and a black bar, as a PNG
// written afresh into the temporary directory (renamed into place, so a job
// still reading the last one keeps it).
const char *test_card(pappl_printer_t *, char *buffer, size_t bufsize)
{
    KavriImage image;
    image.width = 638;
    image.height = 1015;
    image.channels = 3;
    image.pixels.assign((size_t)image.width * image.height * 3, 255);
    for (unsigned y = 0; y < image.height; y++)
        for (unsigned x = 0; x < image.width; x++) {
            unsigned char *p = image.at(x, y);
            if (y >= 100 && y < 400) { // bands of red, green, blue, cyan, magenta, yellow
                static const unsigned char bands[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                                          {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
                const unsigned char *c = bands[x * 6 / image.width];
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            } else if (y >= 500 && y < 700) { // eight grey steps
                p[0] = p[1] = p[2] = (unsigned char)(255 - (x * 8 / image.width) * 255 / 7);
            } else if (y >= 800 && y < 900 && x >= 100 && x < 538) {
                p[0] = p[1] = p[2] = 0;
            }
        }
    const char *dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kavri-test-card-" + std::to_string(getpid());
    std::vector<unsigned char> png;
    if (!kavriEncodePng(image, png))
        return nullptr;
    std::string tmp = path + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "wb");
    if (!fp)
        return nullptr;
    bool ok = fwrite(png.data(), 1, png.size(), fp) == png.size();
    ok = fclose(fp) == 0 && ok;
    path += ".png";
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0 || path.size() >= bufsize)
        return nullptr;
    snprintf(buffer, bufsize, "%s", path.c_str());
    return buffer;
}

// How long an Identify-Printer shows on the printer's page.
constexpr time_t kIdentifySeconds = 30;

// The notice of an Identify-Printer: a button on the printer's page, until a time.
struct IdentifyNotice {
    std::string label;
    time_t until = 0;
};
std::mutex gIdentifyMutex;
std::map<int, IdentifyNotice> gIdentify;   // printer id -> its notice

// 'identify()' - The printer has no light, sound or panel of its own: the app is its
// display.  The message goes to the printer's log and stands on the printer's page
// for a while.  (PAPPL 1.3.1 drops the whole printer-state-reasons attribute when
// identify-printer-requested is set, so that reason is not used.)
void identify(pappl_printer_t *printer, pappl_identify_actions_t, const char *message)
{
    std::string text = message && *message ? message : "Identify-Printer";
    for (char &c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    if (text.size() > 80)
        text.resize(80);
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify: %s", text.c_str());
    char path[256];
    papplPrinterGetPath(printer, "", path, sizeof(path));
    std::lock_guard<std::mutex> lock(gIdentifyMutex);
    IdentifyNotice &notice = gIdentify[papplPrinterGetID(printer)];
    if (!notice.label.empty())
        papplPrinterRemoveLink(printer, notice.label.c_str());
    notice.label = "Identify: " + text;
    notice.until = time(nullptr) + kIdentifySeconds;
    papplPrinterAddLink(printer, notice.label.c_str(), path, PAPPL_LOPTIONS_STATUS);
}

// The colourant of each ribbon as printer-supply names it; a ribbon not listed is black.
struct RibbonColour {
    const char *keyword;
    pappl_supply_color_t colour;
};
constexpr RibbonColour kRibbonColours[] = {
    {"ymcko", PAPPL_SUPPLY_COLOR_MULTIPLE},        {"ymcko-half", PAPPL_SUPPLY_COLOR_MULTIPLE},
    {"ymckok", PAPPL_SUPPLY_COLOR_MULTIPLE},       {"colored-resin", PAPPL_SUPPLY_COLOR_MULTIPLE},
    {"metallic-resin", PAPPL_SUPPLY_COLOR_MULTIPLE},
};

// 'loaded_ribbon()' - The ribbon the printer is set up with (its default), as printer-supply reports it.
pappl_supply_t loaded_ribbon(pappl_printer_t *printer)
{
    pappl_supply_t supply;
    memset(&supply, 0, sizeof(supply));
    std::string keyword = "ymcko";
    if (ipp_t *defaults = papplPrinterGetDriverAttributes(printer)) {
        if (const char *k = ippGetString(ippFindAttribute(defaults, "kavri-ribbon-default", IPP_TAG_KEYWORD), 0, nullptr))
            keyword = k;
        ippDelete(defaults);
    }
    std::string key = "kavri-ribbon." + keyword;
    const char *label = papplLocGetString(papplSystemFindLoc(papplPrinterGetSystem(printer), "en"), key.c_str());
    snprintf(supply.description, sizeof(supply.description), "Ribbon: %s",
             label && key != label ? label : keyword.c_str());
    supply.color = PAPPL_SUPPLY_COLOR_BLACK;
    for (const RibbonColour &r : kRibbonColours)
        if (keyword == r.keyword)
            supply.color = r.colour;
    supply.type = PAPPL_SUPPLY_TYPE_INK_RIBBON;
    supply.is_consumed = true;
    supply.level = -2; // unknown: the printer does not report what is left
    return supply;
}

// 'status()' - Brought up to date before PAPPL answers for the printer: the
// loaded ribbon follows the printer's default, the identify notice ends.
bool status(pappl_printer_t *printer)
{
    pappl_supply_t now = loaded_ribbon(printer), had;
    if (papplPrinterGetSupplies(printer, 1, &had) != 1 || memcmp(&now, &had, sizeof(now)) != 0)
        papplPrinterSetSupplies(printer, 1, &now);
    std::lock_guard<std::mutex> lock(gIdentifyMutex);
    auto it = gIdentify.find(papplPrinterGetID(printer));
    if (it != gIdentify.end() && it->second.until <= time(nullptr)) {
        papplPrinterRemoveLink(printer, it->second.label.c_str());
        gIdentify.erase(it);
    }
    return true;
}

// 'supplies_page()' - The page printer-supply-info-uri names: the loaded ribbon.
bool supplies_page(pappl_client_t *client, void *data)
{
    pappl_printer_t *printer = kavriAppPagePrinter(client, data);
    if (!printer)
        return false;
    status(printer);
    pappl_supply_t supply;
    papplClientHTMLPrinterHeader(client, printer, "Supplies", 0, nullptr, nullptr);
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\"><table class=\"form\"><tbody>\n");
    if (papplPrinterGetSupplies(printer, 1, &supply) == 1) {
        papplClientHTMLPuts(client, "<tr><th>Loaded</th><td>");
        papplClientHTMLEscape(client, supply.description, 0);
        papplClientHTMLPuts(client, "</td></tr>\n<tr><th>Level</th><td>Not reported by the printer</td></tr>\n");
    }
    papplClientHTMLPuts(client, "</tbody></table>\n<p>The loaded ribbon is the printer's default ribbon: "
                                "change it on the Printing Defaults page.</p></div></div>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

} // namespace

bool kavriAppDriverCallback(pappl_system_t *, const char *driver_name, const char *, const char *,
                            pappl_pr_driver_data_t *data, ipp_t **attrs, void *)
{
    if (strcmp(driver_name, kKavriDriverName) != 0)
        return false;

    kavriAppSetJobCallbacks(data);
    data->testpage_cb = test_card;
    kavriAppSetIcons(data);
    data->identify_cb = identify;
    data->identify_default = data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->status_cb = status;
    // The supplies page is the app's own (PAPPL's draws a level the printer never reports).
    data->has_supplies = false;
    data->format = "application/vnd.kavri-kt4";
    snprintf(data->make_and_model, sizeof(data->make_and_model), "%s", kKavriDriverDescription);
    data->ppm = 2;
    data->ppm_color = 2;
    data->kind = PAPPL_KIND_PHOTO;
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_COLOR;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->duplex = PAPPL_DUPLEX_NORMAL;
    // A short-edge card has its back turned half a turn (printer-app/job_attributes.h).
    data->sides_supported = PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_FILL;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = 300;
    data->x_default = data->y_default = 300;
    data->left_right = data->bottom_top = kKavriCardMargin;

    data->num_media = 0;
    for (const KavriCardMedia &m : kKavriCardMedia)
        data->media[data->num_media++] = m.pwg;
    data->num_source = 1;
    data->source[0] = "main";
    pappl_media_col_t &ready = data->media_ready[0];
    memset(&ready, 0, sizeof(ready));
    snprintf(ready.size_name, sizeof(ready.size_name), "%s", kKavriCardMedia[0].pwg);
    snprintf(ready.source, sizeof(ready.source), "main");
    snprintf(ready.type, sizeof(ready.type), "stationery");
    ready.size_width = kKavriCardMedia[0].width;
    ready.size_length = kKavriCardMedia[0].length;
    ready.left_margin = ready.right_margin = ready.top_margin = ready.bottom_margin = kKavriCardMargin;
    data->media_default = ready;
    data->num_type = 1;
    data->type[0] = "stationery";

    if (!*attrs)
        *attrs = ippNew();
    kavriAppAddVendorAttributes(data, *attrs);

    // What IPP Everywhere clients look for; the job attributes map them to the card.
    static const char *const overrides[] = {"document-number", "pages"};
    ippDeleteAttribute(*attrs, ippFindAttribute(*attrs, "overrides-supported", IPP_TAG_ZERO));
    ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr, overrides);
    ippDeleteAttribute(*attrs, ippFindAttribute(*attrs, "preferred-attributes-supported", IPP_TAG_ZERO));
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippDeleteAttribute(*attrs, ippFindAttribute(*attrs, "print-rendering-intent-supported", IPP_TAG_ZERO));
    ippDeleteAttribute(*attrs, ippFindAttribute(*attrs, "print-rendering-intent-default", IPP_TAG_ZERO));
    ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                  (int)(sizeof(kKavriRenderingIntents) / sizeof(kKavriRenderingIntents[0])), nullptr,
                  kKavriRenderingIntents);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 kKavriRenderingIntents[0]);
    return true;
}

std::string kavriAppDriverStrings(void)
{
    std::string strings;
    for (const KavriCardMedia &m : kKavriCardMedia)
        strings += std::string("\"media.") + m.pwg + "\" = \"" + m.label + "\";\n";
    return strings;
}

void kavriAppAddSuppliesPage(pappl_printer_t *printer)
{
    // Once per printer; the page finds its printer by a copy of the name that lives as long as it does.
    static std::mutex mutex;
    static std::set<int> added;
    static std::set<std::string> names;
    const char *name;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!added.insert(papplPrinterGetID(printer)).second)
            return;
        name = names.insert(papplPrinterGetName(printer)).first->c_str();
    }
    char path[256];
    papplPrinterGetPath(printer, "supplies", path, sizeof(path));
    papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", supplies_page,
                                   const_cast<char *>(name));
    papplPrinterAddLink(printer, "Supplies", path, PAPPL_LOPTIONS_STATUS);
    status(printer);
}

