// The card options that a job sets, as vendor attributes: registration,
// checking, the hand-over to the filter's option names and the repair of
// unsound printer defaults all walk the card option table.

#include "printer-app/vendor_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <vector>

#include "frontend/card_options.h"
#include "frontend/options.h"

namespace {

// The vendor attributes: the options of the table that a job sets, in table order.
constexpr size_t count_vendor_options()
{
    size_t n = 0;
    for (const KavriCardOption &o : kKavriCardOptions)
        n += o.app == KavriAppUse::Job;
    return n;
}
static_assert(count_vendor_options() <= PAPPL_MAX_VENDOR);

// Every choice a job option offers has its IPP keyword, and only those.
constexpr bool keywords_are_whole()
{
    for (const KavriCardOption &o : kKavriCardOptions)
        for (size_t i = 0; o.app == KavriAppUse::Job && i < o.numChoices; i++)
            if (kavriChoiceOffered(o.choices[i]) != (o.choices[i].ipp != nullptr))
                return false;
    return true;
}
static_assert(keywords_are_whole(), "a choice of a job option without its IPP keyword");

template <typename F> void for_each_vendor_option(F f)
{
    for (const KavriCardOption &o : kKavriCardOptions)
        if (o.app == KavriAppUse::Job)
            f(o);
}

// The longest track text the filter takes; a longer one is refused, never cut.
constexpr size_t kTrackTextMax = OPT_LONGTEXT_SIZE - 1;

const KavriCardChoice *find_keyword(const KavriCardOption &o, const char *value)
{
    for (size_t i = 0; value && i < o.numChoices; i++)
        if (o.choices[i].ipp && strcmp(o.choices[i].ipp, value) == 0)
            return &o.choices[i];
    return nullptr;
}

// 'check_value()' - Whether one attribute carries one value of the option's kind and range.
bool check_value(const KavriCardOption &o, ipp_attribute_t *attr, std::string &why)
{
    if (ippGetCount(attr) != 1) {
        why = "takes exactly one value";
        return false;
    }
    ipp_tag_t tag = ippGetValueTag(attr);
    switch (o.type) {
    case KavriOptionType::Keyword:
        // Clients that do not know the attribute send its value as a name or a text.
        if ((tag != IPP_TAG_KEYWORD && tag != IPP_TAG_NAME && tag != IPP_TAG_TEXT) ||
            !find_keyword(o, ippGetString(attr, 0, nullptr))) {
            why = "is not one of the supported keywords";
            return false;
        }
        return true;
    case KavriOptionType::Boolean:
        if (tag != IPP_TAG_BOOLEAN) {
            why = "is not a boolean";
            return false;
        }
        return true;
    case KavriOptionType::Integer: {
        if (tag != IPP_TAG_INTEGER) {
            why = "is not an integer";
            return false;
        }
        int v = ippGetInteger(attr, 0);
        if (v < o.lower || v > o.upper) {
            why = "is outside " + std::to_string(o.lower) + " to " + std::to_string(o.upper);
            return false;
        }
        return true;
    }
    case KavriOptionType::Track: {
        const char *s = ippGetString(attr, 0, nullptr);
        if ((tag != IPP_TAG_TEXT && tag != IPP_TAG_TEXTLANG && tag != IPP_TAG_NAME) || !s) {
            why = "is not a text";
            return false;
        }
        if (strlen(s) > kTrackTextMax) {
            why = "is longer than " + std::to_string(kTrackTextMax) + " characters";
            return false;
        }
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++)
            if (*p < 0x20 || *p == 0x7F) {
                why = "holds a control character";
                return false;
            }
        return true;
    }
    case KavriOptionType::Path:
        break;
    }
    why = "is not taken";
    return false;
}

// 'filter_value()' - The filter's text for a keyword of the option; the default's for none.
std::string filter_value(const KavriCardOption &o, const char *value)
{
    const KavriCardChoice *c = find_keyword(o, value);
    return c ? c->name : kavriDefaultChoice(o).name;
}

// 'default_value()' - The table's default as papplPrinterSetDriverDefaults takes it.
std::string default_value(const KavriCardOption &o)
{
    switch (o.type) {
    case KavriOptionType::Keyword:
        return kavriDefaultChoice(o).ipp;
    case KavriOptionType::Boolean:
        return o.defNumber ? "true" : "false";
    case KavriOptionType::Integer:
        return std::to_string(o.defNumber);
    default:
        return "";
    }
}

} // namespace

void kavriAppAddVendorAttributes(pappl_pr_driver_data_t *data, ipp_t *attrs)
{
    data->num_vendor = 0;
    for_each_vendor_option([&](const KavriCardOption &o) {
        data->vendor[data->num_vendor++] = o.ipp;
        std::string sup = std::string(o.ipp) + "-supported", def = std::string(o.ipp) + "-default";
        ippDeleteAttribute(attrs, ippFindAttribute(attrs, sup.c_str(), IPP_TAG_ZERO));
        ippDeleteAttribute(attrs, ippFindAttribute(attrs, def.c_str(), IPP_TAG_ZERO));
        switch (o.type) {
        case KavriOptionType::Keyword: {
            std::vector<const char *> values;
            for (size_t i = 0; i < o.numChoices; i++)
                if (o.choices[i].ipp)
                    values.push_back(o.choices[i].ipp);
            ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, sup.c_str(), (int)values.size(), nullptr,
                          values.data());
            ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, def.c_str(), nullptr, kavriDefaultChoice(o).ipp);
            break;
        }
        case KavriOptionType::Boolean:
            ippAddBoolean(attrs, IPP_TAG_PRINTER, sup.c_str(), 1);
            ippAddBoolean(attrs, IPP_TAG_PRINTER, def.c_str(), o.defNumber != 0);
            break;
        case KavriOptionType::Integer:
            ippAddRange(attrs, IPP_TAG_PRINTER, sup.c_str(), o.lower, o.upper);
            ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), o.defNumber);
            break;
        case KavriOptionType::Track:
        case KavriOptionType::Path:
            // A track is per job: no printer default.
            break;
        }
    });
}

namespace {

// 'JobValues' - The vendor attributes of a job, each from the job or else the printer's default.
class JobValues {
public:
    // PAPPL hands out a copy of the printer's driver attributes that the caller owns; the
    // destructor frees it. The job itself is only borrowed.
    explicit JobValues(pappl_job_t *job)
        : job_(job), defaults_(papplPrinterGetDriverAttributes(papplJobGetPrinter(job)))
    {
    }
    ~JobValues() { ippDelete(defaults_); }
    // Copying is ruled out because two objects would free the same attributes.
    JobValues(const JobValues &) = delete;
    JobValues &operator=(const JobValues &) = delete;

    // The attribute in effect and the name it carries; null when neither is set.
    ipp_attribute_t *find(const KavriCardOption &o, std::string &name) const
    {
        name = o.ipp;
        if (ipp_attribute_t *attr = papplJobGetAttribute(job_, o.ipp))
            return attr;
        // A track belongs to one card: a printer default would encode every card alike.
        if (o.type == KavriOptionType::Track)
            return nullptr;
        name += "-default";
        return defaults_ ? ippFindAttribute(defaults_, name.c_str(), IPP_TAG_ZERO) : nullptr;
    }

private:
    pappl_job_t *job_;
    ipp_t *defaults_;
};

} // namespace

bool kavriAppCheckJob(pappl_job_t *job, std::string &name, std::string &why)
{
    JobValues values(job);
    bool ok = true;
    for_each_vendor_option([&](const KavriCardOption &o) {
        if (!ok)
            return;
        if (ipp_attribute_t *attr = values.find(o, name); attr && !check_value(o, attr, why))
            ok = false;
    });
    return ok;
}

int kavriAppAddJobOptions(pappl_job_t *job, int num_options, cups_option_t **list)
{
    JobValues values(job);
    for_each_vendor_option([&](const KavriCardOption &o) {
        std::string name;
        ipp_attribute_t *attr = values.find(o, name);
        std::string value;
        switch (o.type) {
        case KavriOptionType::Keyword:
            value = filter_value(o, attr ? ippGetString(attr, 0, nullptr) : nullptr);
            break;
        case KavriOptionType::Boolean:
            value = (attr ? ippGetBoolean(attr, 0) : o.defNumber) ? "True" : "False";
            break;
        case KavriOptionType::Integer:
            value = std::to_string(attr ? ippGetInteger(attr, 0) : o.defNumber);
            break;
        case KavriOptionType::Track:
            // The text as the job gave it: the attribute's string form would escape quotes.
            if (const char *s = attr ? ippGetString(attr, 0, nullptr) : nullptr; s && *s)
                num_options = cupsAddOption(o.logName, s, num_options, list);
            return;
        case KavriOptionType::Path:
            return;
        }
        num_options = cupsAddOption(o.logName, value.c_str(), num_options, list);
    });
    return num_options;
}

namespace {

std::mutex gGoodMutex;
// The last sound printer default of each printer and attribute, to put back over an unsound one.
std::map<int, std::map<std::string, std::string>> gGoodDefaults;

// 'settable_value()' - A sound default as papplPrinterSetDriverDefaults takes it.
std::string settable_value(const KavriCardOption &o, ipp_attribute_t *attr)
{
    switch (o.type) {
    case KavriOptionType::Keyword:
        return ippGetString(attr, 0, nullptr);
    case KavriOptionType::Boolean:
        return ippGetBoolean(attr, 0) ? "true" : "false";
    case KavriOptionType::Integer:
        return std::to_string(ippGetInteger(attr, 0));
    default:
        return "";
    }
}

void repair_printer(pappl_printer_t *printer, void *data)
{
    int *repaired = static_cast<int *>(data);
    ipp_t *attrs = papplPrinterGetDriverAttributes(printer);
    if (!attrs)
        return;
    int id = papplPrinterGetID(printer);
    int num_vendor = 0;
    cups_option_t *vendor = nullptr;
    std::lock_guard<std::mutex> lock(gGoodMutex);
    for_each_vendor_option([&](const KavriCardOption &o) {
        std::string name = std::string(o.ipp) + "-default";
        ipp_attribute_t *attr = ippFindAttribute(attrs, name.c_str(), IPP_TAG_ZERO);
        if (!attr)
            return;
        std::string why;
        // A track belongs to one card: it has no printer default, so none is sound.
        if (o.type != KavriOptionType::Track && check_value(o, attr, why)) {
            gGoodDefaults[id][o.ipp] = settable_value(o, attr);
            return;
        }
        if (o.type == KavriOptionType::Track) {
            const char *text = ippGetString(attr, 0, nullptr);
            if (!text || !*text)
                return;   // the empty text put back before
            why = "is a per-job setting";
        }
        auto good = gGoodDefaults[id].find(o.ipp);
        std::string back = good != gGoodDefaults[id].end() ? good->second : default_value(o);
        char given[256];
        ippAttributeString(attr, given, sizeof(given));
        std::string shown;
        for (const char *p = given; *p; p++) {
            char hex[8];
            unsigned char ch = (unsigned char)*p;
            if (ch < 0x20 || ch == 0x7F) {
                snprintf(hex, sizeof(hex), "\\x%02X", ch);
                shown += hex;
            } else
                shown += *p;
        }
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Refused the printer default %s='%s': it %s; put back '%s'.",
                        name.c_str(), shown.c_str(), why.c_str(), back.c_str());
        num_vendor = cupsAddOption(o.ipp, back.c_str(), num_vendor, &vendor);
    });
    ippDelete(attrs);
    if (num_vendor) {
        pappl_pr_driver_data_t driver;
        if (papplPrinterGetDriverData(printer, &driver))
            papplPrinterSetDriverDefaults(printer, &driver, num_vendor, vendor);
        *repaired += num_vendor;
    }
    cupsFreeOptions(num_vendor, vendor);
}

} // namespace

int kavriAppRepairPrinterDefaults(pappl_system_t *system)
{
    int repaired = 0;
    papplSystemIteratePrinters(system, repair_printer, &repaired);
    return repaired;
}

std::string kavriAppVendorStrings(void)
{
    std::string strings;
    auto add = [&strings](const std::string &key, const char *text) {
        strings += "\"" + key + "\" = \"" + text + "\";\n";
    };
    for_each_vendor_option([&](const KavriCardOption &o) {
        add(o.ipp, o.text);
        for (size_t i = 0; i < o.numChoices; i++)
            if (o.choices[i].ipp)
                add(std::string(o.ipp) + "." + o.choices[i].ipp, o.choices[i].text);
    });
    return strings;
}
