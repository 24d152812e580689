// The PPD the build compiles and the filter agree with the card option table on
// every option: its keyword, its choices and its default.

#include <string.h>
#include <strings.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/card_options.h"
#include "frontend/options.h"
#include "tests/frontend/option_harness.h"

namespace {

struct BuiltPpd {
    ppd_file_t *ppd = ppdOpenFile(KAVRI_BUILD_PPD);
    ~BuiltPpd()
    {
        if (ppd)
            ppdClose(ppd);
    }
};

// What the table says the PPD offers for an option, in order.
std::vector<std::string> tableChoices(const KavriCardOption &o)
{
    std::vector<std::string> names;
    switch (o.type) {
    case KavriOptionType::Boolean:
        return {"False", "True"};
    case KavriOptionType::Integer:
        for (int v = o.lower; v <= o.upper; v += o.step)
            names.push_back(std::to_string(v));
        break;
    case KavriOptionType::Keyword:
        for (size_t i = 0; i < o.numChoices; i++)
            if (kavriChoiceOffered(o.choices[i]))
                names.push_back(o.choices[i].name);
        break;
    default:
        break;
    }
    return names;
}

std::string tableDefault(const KavriCardOption &o)
{
    switch (o.type) {
    case KavriOptionType::Boolean:
        return o.defNumber ? "True" : "False";
    case KavriOptionType::Integer:
        return std::to_string(o.defNumber);
    default:
        return kavriDefaultChoice(o).name;
    }
}

bool pageSize(const KavriCardOption &o) { return strcmp(o.keyword, "PageSize") == 0; }

TEST(OptionAgreement, ThePpdOffersWhatTheTableHolds)
{
    BuiltPpd f;
    ASSERT_NE(f.ppd, nullptr) << KAVRI_BUILD_PPD;
    std::set<std::string> fromTable;
    for (const KavriCardOption &o : kKavriCardOptions) {
        SCOPED_TRACE(o.keyword);
        ppd_option_t *opt = ppdFindOption(f.ppd, o.keyword);
        if (!kavriInPpd(o) && !pageSize(o)) {
            EXPECT_EQ(opt, nullptr);
            continue;
        }
        ASSERT_NE(opt, nullptr);
        fromTable.insert(opt->keyword);
        std::vector<std::string> choices;
        for (int i = 0; i < opt->num_choices; i++)
            choices.push_back(opt->choices[i].choice);
        EXPECT_EQ(choices, tableChoices(o));
        EXPECT_EQ(opt->defchoice, tableDefault(o));
        if (o.type == KavriOptionType::Keyword) {
            for (int i = 0; i < opt->num_choices; i++)
                EXPECT_STREQ(opt->choices[i].text, kavriFindCardChoice(o, opt->choices[i].choice)->text);
        }
        if (kavriInPpd(o)) {
            EXPECT_STREQ(opt->text, o.text);
        }
    }
    // Nothing in the PPD that the table does not know, but the raster's own settings
    // and the page region that goes with the media.
    ppd_option_t *opt = ppdFirstOption(f.ppd);
    for (; opt; opt = ppdNextOption(f.ppd)) {
        if (strcmp(opt->keyword, "ColorModel") && strcmp(opt->keyword, "Resolution") && strcmp(opt->keyword, "PageRegion")) {
            EXPECT_TRUE(fromTable.count(opt->keyword)) << opt->keyword;
        }
    }
}

// Every choice of the PPD is a value the filter knows, with no warning, and it
// reaches the RIP as the table's value.
TEST(OptionAgreement, TheFilterTakesEveryChoiceOfThePpd)
{
    BuiltPpd f;
    ASSERT_NE(f.ppd, nullptr);
    for (const KavriCardOption &o : kKavriCardOptions) {
        ppd_option_t *opt = ppdFindOption(f.ppd, o.keyword);
        for (int i = 0; opt && i < opt->num_choices; i++) {
            std::string option = std::string(o.logName) + "=" + opt->choices[i].choice;
            SCOPED_TRACE(option);
            MessageCapture messages;
            resolveOptions(option.c_str(), f.ppd);
            EXPECT_FALSE(messages.anyLineStarts("WARNING:"));
            EXPECT_TRUE(messages.hasLine("DEBUG: " + std::string(o.logName) + "='" + opt->choices[i].choice + "'"));
            int expected = o.type == KavriOptionType::Keyword ? kavriFindCardChoice(o, opt->choices[i].choice)->rip
                           : o.type == KavriOptionType::Boolean ? strcmp(opt->choices[i].choice, "True") == 0
                                                                : atoi(opt->choices[i].choice);
            EXPECT_EQ(kavriOptionRipValue(o), expected);
        }
    }
}

// With the queue's PPD and no job option, every option comes from the PPD
// without a word against it and holds the built-in default.
TEST(OptionAgreement, ThePpdDefaultsAreTheFiltersOwn)
{
    BuiltPpd f;
    ASSERT_NE(f.ppd, nullptr);
    std::vector<int> builtIn, fromPpd;
    {
        MessageCapture quiet;
        resolveOptions("");
        for (const KavriCardOption &o : kKavriCardOptions)
            if (kavriInPpd(o) || pageSize(o))
                builtIn.push_back(kavriOptionRipValue(o));
    }
    MessageCapture messages;
    resolveOptions("", f.ppd);
    for (const KavriCardOption &o : kKavriCardOptions)
        if (kavriInPpd(o) || pageSize(o)) {
            fromPpd.push_back(kavriOptionRipValue(o));
            EXPECT_TRUE(messages.hasLine("DEBUG: From ppd file: " + std::string(o.logName) + "='" + tableDefault(o) +
                                         "'"))
                << o.keyword;
        }
    EXPECT_EQ(fromPpd, builtIn);
    EXPECT_FALSE(messages.anyLineStarts("WARNING:"));
}

// The help text names only values the filter knows.
TEST(OptionAgreement, TheHelpTextListsKnownValues)
{
    std::string text = usage_string;
    for (const char *name : kKavriHelpOrder) {
        if (!*name)
            continue;
        const KavriCardOption *o = kavriFindCardOption(name);
        ASSERT_NE(o, nullptr) << name;
        size_t at = text.find("\n  " + std::string(o->keyword) + " ");
        ASSERT_NE(at, std::string::npos) << name;
        if (o->type != KavriOptionType::Keyword)
            continue;
        size_t open = text.find('<', at), close = text.find('>', at);
        std::string list = text.substr(open + 1, close - open - 1);
        for (char *save = nullptr, *tok = strtok_r(list.data(), " |\n", &save); tok;
             tok = strtok_r(nullptr, " |\n", &save))
            EXPECT_NE(kavriFindCardChoice(*o, tok), nullptr) << name << ": " << tok;
    }
}

} // namespace
