// The printer-wide settings: a table of fields under the filter's option
// names, their values per printer, the settings file and the web page.

#include "printer-app/printer_settings.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "printer-app/preview.h"

namespace {

// One field: a choice among texts, an on/off switch or a number in a range.
struct Field {
    // The same name is also the form field, the key in gValues and the key in the settings file,
    // so renaming a field makes its saved lines unknown to the loader.
    std::string name;                 // the filter's option name
    std::string label;
    std::vector<std::string> choices; // empty for a switch or a number
    bool onoff = false;
    // Both limits are inclusive and matter only for a number; valid() looks at onoff and choices
    // before it comes to them.
    int lower = 0, upper = 0;
    // The default is kept as text in the form valid() accepts, because value_of() hands it out
    // unchecked.
    std::string def;
};

// Builds the table in the order the web page shows it: 3 tracks with 5 fields each, then 2 sides
// with 5 areas of 5 fields each, 65 in all.
std::vector<Field> make_fields()
{
    std::vector<Field> fields;
    // The format of each track, with the filter's defaults.
    struct TrackParam {
        const char *key, *label;
        std::vector<std::string> choices;
        // One default per track, read with track - 1: the bit density starts at 210bpi on tracks 1
        // and 3 and at 75bpi on track 2.
        const char *defs[3];
    };
    const TrackParam params[] = {
        {"bitdensity", "Bit density", {"75bpi", "128bpi", "210bpi"}, {"210bpi", "75bpi", "210bpi"}},
        {"charsize", "Character size", {"5bits", "7bits", "8bits"}, {"7bits", "5bits", "5bits"}},
        {"asciioffset", "Character offset", {"null", "space", "zero"}, {"space", "zero", "zero"}},
        {"lrcgeneration", "LRC", {"none", "even", "odd"}, {"even", "even", "even"}},
        {"magparity", "Parity", {"none", "even", "odd"}, {"odd", "odd", "odd"}},
    };
    for (int track = 1; track <= 3; track++)
        for (const TrackParam &p : params) {
            Field f;
            // Track number and key join into one option name, so track 2 with "bitdensity" gives
            // "mag2bitdensity".
            f.name = "mag" + std::to_string(track) + p.key;
            f.label = "Track " + std::to_string(track) + " " + p.label;
            f.choices = p.choices;
            f.def = p.defs[track - 1];
            fields.push_back(f);
        }
    // The user-defined areas: area 1 carries no number in its option names.
    for (const char *side : {"Front", "Back"})
        for (int area = 1; area <= 5; area++) {
            // Front area 1 gives "FrontUserDefAreaEnabled" and "FrontUserDefXOrigin", area 2 gives
            // "FrontUserDefArea2Enabled" and "FrontUserDefXOrigin2". The label below shows the
            // number for area 1 as well.
            std::string n = area > 1 ? std::to_string(area) : "";
            std::string label = std::string(side) + " area " + std::to_string(area) + " ";
            Field on;
            on.name = std::string(side) + "UserDefArea" + n + "Enabled";
            on.label = label + "enabled";
            on.onoff = true;
            on.def = "False";
            fields.push_back(on);
            const struct {
                const char *stem, *label;
                int def;
            } numbers[] = {{"HorizontalSize", "width", 20}, {"VerticalSize", "height", 20},
                           {"XOrigin", "X origin", 0}, {"YOrigin", "Y origin", 0}};
            for (const auto &k : numbers) {
                Field f;
                f.name = std::string(side) + "UserDef" + k.stem + n;
                f.label = label + k.label + " (dots)";
                f.lower = 0;
                f.upper = 1020;
                f.def = std::to_string(k.def);
                fields.push_back(f);
            }
        }
    return fields;
}

const std::vector<Field> &fields()
{
    // Built once on the first call, which C++ makes thread-safe for a local static. The table
    // never changes afterwards, so the pointers find_field() returns stay good.
    static const std::vector<Field> table = make_fields();
    return table;
}

// Guards the four variables below. It is not recursive: value_of() and save() expect the caller to
// hold it and do not lock it themselves.
std::mutex gMutex;
// Holds only what was loaded or saved; a printer or field that is absent here takes the default
// from the table.
std::map<int, std::map<std::string, std::string>> gValues; // printer id -> field -> value
std::string gPath;
std::set<int> gPagesAdded;           // printers whose pages exist
// Names are only ever added. The elements of a std::set do not move when others are inserted, so a
// c_str() taken from one stays valid as callback data.
std::set<std::string> gPageNames;    // the names those pages look printers up by

const Field *find_field(const std::string &name)
{
    for (const Field &f : fields())
        if (f.name == name)
            return &f;
    return nullptr;
}

// 'valid()' - Whether a text is a value the field takes.
bool valid(const Field &f, const std::string &value)
{
    if (f.onoff)
        return value == "True" || value == "False";
    if (!f.choices.empty()) {
        for (const std::string &c : f.choices)
            if (c == value)
                return true;
        return false;
    }
    // The empty text must be refused before strtol, which would read it as 0 with the end pointer
    // on the terminator and let it pass. Five characters are enough for the largest limit and keep
    // the number well inside a long.
    if (value.empty() || value.size() > 5)
        return false;
    char *end = nullptr;
    long v = strtol(value.c_str(), &end, 10);
    // The whole text must be used up: "12x" stops at the x and fails, "1020" passes and "1021" is
    // over the limit.
    return *end == '\0' && v >= f.lower && v <= f.upper;
}

// The caller holds gMutex. Looking up with find() instead of the index operator matters, because a
// mere read would otherwise add an empty entry that save() writes out as a printer.
std::string value_of(int printer_id, const Field &f)
{
    auto p = gValues.find(printer_id);
    if (p != gValues.end()) {
        auto v = p->second.find(f.name);
        if (v != p->second.end())
            return v->second;
    }
    return f.def;
}

// 'save()' - Writes all printers' settings, through a temporary file so a crash leaves the old one.
bool save(void)
{
    // Before kavriAppLoadSettings() has given a path the values live in memory only, and that
    // counts as success. The caller holds gMutex, which also keeps two writers off the same
    // temporary file.
    if (gPath.empty())
        return true;
    std::string tmp = gPath + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "w");
    if (!fp)
        return false;
    for (const auto &[id, values] : gValues) {
        // The heading must come before the printer's fields, as the loader assigns each field line
        // to the last heading it has read.
        fprintf(fp, "Printer %d\n", id);
        for (const auto &[name, value] : values)
            fprintf(fp, "%s %s\n", name.c_str(), value.c_str());
    }
    // fclose() writes out what is still buffered, so a full disk may show only here. The rename
    // runs only after it succeeded, and the old file stays in place otherwise.
    bool ok = fclose(fp) == 0;
    return ok && rename(tmp.c_str(), gPath.c_str()) == 0;
}

void html_field(pappl_client_t *client, const Field &f, const std::string &value)
{
    papplClientHTMLPrintf(client, "<tr><th><label for=\"%s\">%s:</label></th><td>", f.name.c_str(), f.label.c_str());
    if (f.onoff)
        papplClientHTMLPrintf(client, "<input type=\"checkbox\" name=\"%s\" id=\"%s\"%s>", f.name.c_str(),
                              f.name.c_str(), value == "True" ? " checked" : "");
    else if (!f.choices.empty()) {
        papplClientHTMLPrintf(client, "<select name=\"%s\" id=\"%s\">", f.name.c_str(), f.name.c_str());
        for (const std::string &c : f.choices)
            papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", c.c_str(),
                                  c == value ? " selected" : "", c.c_str());
        papplClientHTMLPuts(client, "</select>");
    } else
        papplClientHTMLPrintf(client,
                              "<input type=\"number\" name=\"%s\" id=\"%s\" min=\"%d\" max=\"%d\" value=\"%s\">",
                              f.name.c_str(), f.name.c_str(), f.lower, f.upper, value.c_str());
    papplClientHTMLPuts(client, "</td></tr>\n");
}

// 'settings_page()' - Shows and sets a printer's track formats and user-defined areas.
bool settings_page(pappl_client_t *client, void *data)
{
    pappl_printer_t *printer = kavriAppPagePrinter(client, data);
    std::string status;

    if (!printer)
        return false;
    int id = papplPrinterGetID(printer);
    if (!papplClientHTMLAuthorize(client))
        return true;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t *form = nullptr;
        int num_form = papplClientGetForm(client, &form);
        // PAPPL checks the form against the session token that papplClientHTMLStartForm() puts
        // into the page further down.
        if (!papplClientIsValidForm(client, num_form, form))
            status = "Invalid form submission.";
        else {
            // The values are gathered apart and stored only when every field has passed, so one
            // bad field leaves all the others as they were.
            std::map<std::string, std::string> values;
            for (const Field &f : fields()) {
                // A missing choice or number becomes an empty text, which valid() refuses, so an
                // incomplete form changes nothing.
                const char *v = cupsGetOption(f.name.c_str(), num_form, form);
                // An unchecked box is not sent at all.
                std::string value = f.onoff ? (v ? "True" : "False") : (v ? v : "");
                if (!valid(f, value)) {
                    status = f.label + ": the value is out of range; nothing was changed.";
                    break;
                }
                values[f.name] = value;
            }
            if (status.empty()) {
                std::lock_guard<std::mutex> lock(gMutex);
                gValues[id] = values;
                status = save() ? "Changes saved." : "Unable to save the settings file.";
            }
        }
        cupsFreeOptions(num_form, form);
    }

    papplClientHTMLPrinterHeader(client, printer, "Card Settings", 0, nullptr, nullptr);
    if (!status.empty())
        papplClientHTMLPrintf(client, "<div class=\"banner\">%s</div>\n", status.c_str());
    char path[256];
    papplPrinterGetPath(printer, "kavri-settings", path, sizeof(path));
    papplClientHTMLStartForm(client, path, false);
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\"><table class=\"form\"><tbody>\n");
    {
        // The lock taken for saving has been released by now; taking it twice in one thread would
        // be undefined. The values are read back from the store, so after a refused form the page
        // shows the old settings.
        std::lock_guard<std::mutex> lock(gMutex);
        for (const Field &f : fields())
            html_field(client, f, value_of(id, f));
    }
    papplClientHTMLPuts(client, "<tr><th></th><td><input type=\"submit\" value=\"Save Changes\"></td></tr>\n"
                                "</tbody></table></form></div></div>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

} // namespace

void kavriAppLoadSettings(const std::string &path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The path is kept even when the file cannot be opened, so that the first save can create it.
    gPath = path;
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return;
    char line[512];
    // No printer yet: field lines ahead of the first heading are ignored, since a line is taken
    // only with an id of 0 or more.
    int id = -1;
    while (fgets(line, sizeof(line), fp)) {
        line[strcspn(line, "\r\n")] = '\0';
        // The scan below stops at 255 characters, which leaves room for the terminator in each
        // buffer.
        char name[256], value[256];
        if (sscanf(line, "Printer %d", &id) == 1)
            continue;
        // Lines that are not a known field with a valid value are dropped.
        if (id >= 0 && sscanf(line, "%255s %255s", name, value) == 2)
            if (const Field *f = find_field(name); f && valid(*f, value))
                gValues[id][name] = value;
    }
    fclose(fp);
}

int kavriAppAddPrinterWideOptions(int printer_id, int num_options, cups_option_t **list)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Every field is handed over, set or not, so the filter gets the whole table with defaults
    // filled in. The returned count goes with the list and must replace the caller's.
    for (const Field &f : fields())
        num_options = cupsAddOption(f.name.c_str(), value_of(printer_id, f).c_str(), num_options, list);
    return num_options;
}

namespace {

struct NameMatch {
    const char *name;
    pappl_printer_t *printer;
};

void match_name(pappl_printer_t *printer, void *data)
{
    NameMatch *m = static_cast<NameMatch *>(data);
    // PAPPL's iteration cannot be stopped early, so once a printer is found the later calls do
    // nothing and the first match stands.
    if (!m->printer && strcmp(papplPrinterGetName(printer), m->name) == 0)
        m->printer = printer;
}

} // namespace

pappl_printer_t *kavriAppPagePrinter(pappl_client_t *client, void *data)
{
    NameMatch m = {static_cast<const char *>(data), nullptr};
    papplSystemIteratePrinters(papplClientGetSystem(client), match_name, &m);
    return m.printer;
}

void kavriAppAddPrinterPages(pappl_printer_t *printer)
{
    const char *name;
    {
        // Once per printer (PAPPL drops a deleted printer's pages); the pages find the
        // printer by a copy of its name that lives as long as they do.
        std::lock_guard<std::mutex> lock(gMutex);
        // make_system() gives PAPPL this step for new printers and also runs it over all printers
        // after loading the state. The id set turns a second visit into a no-op.
        if (!gPagesAdded.insert(papplPrinterGetID(printer)).second)
            return;
        // insert() returns the element that is already there for a known name, so a printer added
        // again under that name shares the same copy.
        name = gPageNames.insert(papplPrinterGetName(printer)).first->c_str();
    }
    pappl_system_t *system = papplPrinterGetSystem(printer);
    char path[256];
    papplPrinterGetPath(printer, "kavri-settings", path, sizeof(path));
    papplSystemAddResourceCallback(system, path, "text/html", settings_page, const_cast<char *>(name));
    papplPrinterAddLink(printer, "Card Settings", path, PAPPL_LOPTIONS_CONFIGURATION | PAPPL_LOPTIONS_NAVIGATION);
    // The preview pages get the same lasting pointer; the printer's own name string could go away
    // with the printer.
    kavriAppAddPreviewPages(printer, name);
}
