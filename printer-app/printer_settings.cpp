// The printer-wide settings: the options of the card option table that a
// printer keeps, their values per printer, the settings file and the web page.

#include "printer-app/printer_settings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "frontend/card_options.h"
#include "printer-app/preview.h"
#include "printer-app/vendor_options.h"

namespace {

// The printer-wide options of the card option table, in table order.
std::vector<const KavriCardOption *> make_fields()
{
    std::vector<const KavriCardOption *> fields;
    for (const KavriCardOption &o : kKavriCardOptions)
        if (o.app == KavriAppUse::Printer)
            fields.push_back(&o);
    return fields;
}

const std::vector<const KavriCardOption *> &fields()
{
    static const std::vector<const KavriCardOption *> table = make_fields();
    return table;
}

std::string default_of(const KavriCardOption &f)
{
    switch (f.type) {
    case KavriOptionType::Boolean:
        return f.defNumber ? "True" : "False";
    case KavriOptionType::Integer:
        return std::to_string(f.defNumber);
    default:
        return kavriDefaultChoice(f).name;
    }
}

// The web page's heading of a field's group: the text of its PPD group.
const char *group_text(const KavriCardOption &f)
{
    const char *slash = strchr(f.group, '/');
    return slash ? slash + 1 : f.group;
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

const KavriCardOption *find_field(const std::string &name)
{
    for (const KavriCardOption *f : fields())
        if (name == f->ipp)
            return f;
    return nullptr;
}

// 'sound_value()' - The value as the field keeps it when a text is one the
// field takes (a choice in the table's spelling); "" when it is not.
std::string sound_value(const KavriCardOption &f, const std::string &value)
{
    int number;
    switch (f.type) {
    case KavriOptionType::Boolean:
        return value == "True" || value == "False" ? value : "";
    case KavriOptionType::Integer:
        return kavriParseWholeNumber(value.c_str(), f.lower, f.upper, &number) ? std::to_string(number) : "";
    case KavriOptionType::Keyword:
        if (const KavriCardChoice *c = kavriFindCardChoice(f, value.c_str()); c && kavriChoiceOffered(*c))
            return c->name;
        return "";
    default:
        return "";
    }
}

std::string value_of(int printer_id, const KavriCardOption &f)
{
    auto p = gValues.find(printer_id);
    if (p != gValues.end()) {
        auto v = p->second.find(f.ipp);
        if (v != p->second.end())
            return v->second;
    }
    return default_of(f);
}

// 'save()' - Writes all printers' settings whole or not at all.
bool save(void)
{
    if (gPath.empty())
        return true;
    std::string text;
    for (const auto &[id, values] : gValues) {
        text += "Printer " + std::to_string(id) + "\n";
        for (const auto &[name, value] : values)
            text += name + " " + value + "\n";
    }
    return kavriAppWriteFileWhole(gPath, [&text](FILE *fp) { return fputs(text.c_str(), fp) >= 0; });
}

void html_field(pappl_client_t *client, const KavriCardOption &f, const std::string &value)
{
    papplClientHTMLPrintf(client, "<tr><th><label for=\"%s\">%s:</label></th><td>", f.ipp, f.text);
    if (f.type == KavriOptionType::Boolean)
        papplClientHTMLPrintf(client, "<input type=\"checkbox\" name=\"%s\" id=\"%s\"%s>", f.ipp, f.ipp,
                              value == "True" ? " checked" : "");
    else if (f.type == KavriOptionType::Keyword) {
        papplClientHTMLPrintf(client, "<select name=\"%s\" id=\"%s\">", f.ipp, f.ipp);
        for (size_t i = 0; i < f.numChoices; i++)
            if (kavriChoiceOffered(f.choices[i]))
                papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", f.choices[i].name,
                                      value == f.choices[i].name ? " selected" : "", f.choices[i].text);
        papplClientHTMLPuts(client, "</select>");
    } else
        papplClientHTMLPrintf(client,
                              "<input type=\"number\" name=\"%s\" id=\"%s\" min=\"%d\" max=\"%d\" value=\"%s\">",
                              f.ipp, f.ipp, f.lower, f.upper, value.c_str());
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
        if (!papplClientIsValidForm(client, num_form, form))
            status = "Invalid form submission.";
        else {
            std::map<std::string, std::string> values;
            for (const KavriCardOption *f : fields()) {
                const char *v = cupsGetOption(f->ipp, num_form, form);
                // An unchecked box is not sent at all.
                std::string value = f->type == KavriOptionType::Boolean ? (v ? "True" : "False") : (v ? v : "");
                std::string sound = sound_value(*f, value);
                if (sound.empty()) {
                    status = std::string(group_text(*f)) + ", " + f->text +
                             ": the value is not one it takes; nothing was changed.";
                    break;
                }
                values[f->ipp] = sound;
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
        std::lock_guard<std::mutex> lock(gMutex);
        const char *group = nullptr;
        for (const KavriCardOption *f : fields()) {
            if (!group || strcmp(group, f->group) != 0) {
                group = f->group;
                papplClientHTMLPrintf(client, "<tr><th colspan=\"2\"><h3>%s</h3></th></tr>\n", group_text(*f));
            }
            html_field(client, *f, value_of(id, *f));
        }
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
    gPath = path;
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return;
    char line[512];
    int id = -1;
    while (fgets(line, sizeof(line), fp)) {
        line[strcspn(line, "\r\n")] = '\0';
        char name[256], value[256];
        if (sscanf(line, "Printer %d", &id) == 1)
            continue;
        // Lines that are not a known field with a value it takes are dropped.
        if (id >= 0 && sscanf(line, "%255s %255s", name, value) == 2)
            if (const KavriCardOption *f = find_field(name)) {
                if (std::string sound = sound_value(*f, value); !sound.empty())
                    gValues[id][f->ipp] = sound;
            }
    }
    fclose(fp);
}

int kavriAppAddPrinterWideOptions(int printer_id, int num_options, cups_option_t **list)
{
    std::lock_guard<std::mutex> lock(gMutex);
    for (const KavriCardOption *f : fields())
        num_options = cupsAddOption(f->logName, value_of(printer_id, *f).c_str(), num_options, list);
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

bool kavriAppWriteFileWhole(const std::string &path, const std::function<bool(FILE *)> &write)
{
    // A private name beside the file: the rename is then atomic, and nobody else's file is opened.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
    FILE *fp = fdopen(fd, "w");
    if (!fp) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    bool ok = write(fp);
    ok = fflush(fp) == 0 && ok && !ferror(fp) && fsync(fileno(fp)) == 0;
    ok = fclose(fp) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool kavriAppSaveState(pappl_system_t *system, const std::string &path)
{
    // Unsound printer defaults are put back before PAPPL writes them; one set while
    // the file is written is found by the check after it, and the file written again.
    for (int round = 0; round < 3; round++) {
        kavriAppRepairPrinterDefaults(system);
        std::string tmp = path + ".XXXXXX";
        int fd = mkstemp(tmp.data());
        if (fd < 0)
            return false;
        close(fd);
        bool ok = papplSystemSaveState(system, tmp.c_str());
        if (ok) {
            int check = open(tmp.c_str(), O_RDONLY);
            ok = check >= 0 && fsync(check) == 0;
            if (check >= 0)
                close(check);
        }
        if (!ok) {
            unlink(tmp.c_str());
            return false;
        }
        if (kavriAppRepairPrinterDefaults(system) == 0) {
            ok = rename(tmp.c_str(), path.c_str()) == 0;
            if (!ok)
                unlink(tmp.c_str());
            return ok;
        }
        unlink(tmp.c_str());
    }
    return false;
}
