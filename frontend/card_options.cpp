// Lookups over the card option table and the help text made from it.

#include "frontend/card_options.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

namespace {

constexpr bool same_text(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// A name the PPD can carry as a keyword or choice: no blank, slash, colon or quote.
constexpr bool ppd_name(const char *s)
{
    if (!*s)
        return false;
    for (; *s; s++)
        if (*s <= ' ' || *s == '/' || *s == ':' || *s == '"' || *s > '~')
            return false;
    return true;
}

// A text the PPD and the web page carry as it is: no quote, backslash, angle
// bracket or control byte.  (Groups are arrays whose address a constant
// expression may not test, so the caller tests the texts that may be null.)
constexpr bool plain_text(const char *s)
{
    for (; *s; s++)
        if (*s < ' ' || *s == '"' || *s == '\\' || *s == '<' || *s == '>' || *s == '&')
            return false;
    return true;
}

// Every keyword option's default is one of its choices, every PPD group is in
// the PPD's order, names and texts are ones the PPD and the web page carry as
// they are, and no two options share a keyword.
constexpr bool table_is_sound()
{
    for (size_t i = 0; i < kKavriCardOptionCount; i++) {
        const KavriCardOption &o = kKavriCardOptions[i];
        if (!ppd_name(o.keyword) || !ppd_name(o.logName) || (o.text && !plain_text(o.text)) || !plain_text(o.group))
            return false;
        for (size_t c = 0; c < o.numChoices; c++)
            if (!ppd_name(o.choices[c].name) || (o.choices[c].text && !plain_text(o.choices[c].text)) ||
                (o.choices[c].ipp && !ppd_name(o.choices[c].ipp)))
                return false;
        if (o.type == KavriOptionType::Keyword) {
            bool found = false;
            for (size_t c = 0; c < o.numChoices; c++)
                found = found || same_text(o.choices[c].name, o.defText);
            if (!found)
                return false;
        }
        if (o.type == KavriOptionType::Integer && (o.defNumber < o.lower || o.defNumber > o.upper))
            return false;
        bool grouped = !kavriInPpd(o);
        for (const char *g : kKavriPpdGroups)
            grouped = grouped || same_text(g, o.group);
        if (!grouped)
            return false;
        for (size_t j = i + 1; j < kKavriCardOptionCount; j++)
            if (same_text(o.keyword, kKavriCardOptions[j].keyword))
                return false;
    }
    return true;
}
static_assert(table_is_sound(), "a default outside its option, a group the PPD does not order, or a keyword twice");

// The back's print areas are the front's first ones, row by row.
constexpr bool back_areas_are_the_fronts()
{
    using namespace kavri_card_options_detail;
    for (size_t i = 0; i < sizeof(kPrintAreasBack) / sizeof(kPrintAreasBack[0]); i++) {
        const KavriCardChoice &b = kPrintAreasBack[i], &f = kPrintAreasFront[i];
        if (!same_text(b.name, f.name) || !same_text(b.text, f.text) || !same_text(b.ipp, f.ipp) || b.rip != f.rip)
            return false;
    }
    return true;
}
static_assert(back_areas_are_the_fronts(), "a back print area that is not the front's of the same row");

const char kUsageHead[] =
    "\n"
    "Supported options for the Kavri KT4 CUPS driver are listed below.  Note that\n"
    "the default value of each option is listed first, and that the default value\n"
    "of an integer option is listed in parentheses.  Some examples with the 'lpr'\n"
    "command follow.\n"
    "\n"
    "\n"
    "To print both sides and encode a test string onto magnetic track 1 (URL\n"
    "encoding avoids blanks in the option string):\n"
    "  $ lpr -o \"PrintBothSides=True Magtrack1=%25THIS%20IS%20A%20TEST%3F\" card.jpg\n"
    "\n"
    "It is not required to specify \"=True\" for boolean options.\n"
    "  $ lpr -o \"PrintBothSides Magtrack1=%25THIS%20IS%20A%20TEST%3F\" card.jpg\n"
    "\n"
    "Integer options take a number:\n"
    "  $ lpr -o \"OverlayHeat=3\" card.jpg\n"
    "\n"
    "Options are case insensitive:\n"
    "  $ lpr -o \"overlayheat=3 printbothsides=true coercivity=low\" card.jpg\n"
    "\n"
    "\n"
    "Supported options:\n"
    "\n"
    "  --version                   # Prints driver version and exits\n"
    "  -h or --help                # Prints this usage info\n"
    "\n";

// Values start in column 30, continuation lines of a choice list in column 31.
constexpr int kNameColumn = 28;

std::string help_values(const KavriCardOption &o)
{
    if (o.helpText)
        return o.helpText;
    switch (o.type) {
    case KavriOptionType::Boolean:
        return "<False | True>";
    case KavriOptionType::Integer:
        return "<integer> (" + std::to_string(o.defNumber) + ")";
    case KavriOptionType::Keyword: {
        std::string s = "<";
        const char *pending = nullptr;   // what ends the line before the next listed name
        for (size_t i = 0; i < o.numChoices; i++) {
            const KavriCardChoice &c = o.choices[i];
            if (c.help == KavriHelp::Hidden)
                continue;
            if (pending)
                s += pending;
            s += c.name;
            pending = c.help == KavriHelp::ListedThenBreak        ? " | \n"
                      : c.help == KavriHelp::ListedThenTightBreak ? " |\n"
                                                                  : " | ";
        }
        // Continuation lines start in the column of the first value.
        std::string out;
        for (char ch : s + ">") {
            out += ch;
            if (ch == '\n')
                out.append(2 + kNameColumn + 1, ' ');
        }
        return out;
    }
    case KavriOptionType::Track:
    case KavriOptionType::Path:
        break;
    }
    return "";
}

std::string make_usage(void)
{
    std::string text = kUsageHead;
    for (const char *name : kKavriHelpOrder) {
        const KavriCardOption *o = *name ? kavriFindCardOption(name) : nullptr;
        if (o) {
            std::string line = "  " + std::string(o->keyword);
            line.resize(2 + kNameColumn, ' ');
            text += line + help_values(*o) + (o->helpNote ? o->helpNote : "");
        }
        text += "\n";
    }
    return text + "\n\n\n";
}

} // namespace

const KavriCardOption *kavriFindCardOption(const char *keyword)
{
    for (const KavriCardOption &o : kKavriCardOptions)
        if (strcasecmp(o.keyword, keyword) == 0)
            return &o;
    return nullptr;
}

const KavriCardChoice *kavriFindCardChoice(const KavriCardOption &o, const char *text)
{
    for (size_t i = 0; text && i < o.numChoices; i++)
        if (strcasecmp(o.choices[i].name, text) == 0)
            return &o.choices[i];
    return nullptr;
}

const KavriCardChoice &kavriDefaultChoice(const KavriCardOption &o)
{
    // The table's static check makes sure there is one.
    return *kavriFindCardChoice(o, o.defText);
}

bool kavriParseWholeNumber(const char *text, int lower, int upper, int *value)
{
    const char *p = text;
    if (*p == '+' || *p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno == ERANGE || *end != '\0' || v < lower || v > upper)
        return false;
    *value = (int)v;
    return true;
}

const char *kavriUsageText(void)
{
    static const std::string text = make_usage();
    return text.c_str();
}
