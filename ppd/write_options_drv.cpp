// Writes the card options of the queue's PPD as driver information for ppdc,
// from the option table: kavri_options_drv <output file>.

#include <stdio.h>
#include <string.h>

#include "frontend/card_options.h"
#include "tools/standard_options.h"

namespace {

void write_option(FILE *fp, const KavriCardOption &o)
{
    bool boolean = o.type == KavriOptionType::Boolean;
    fprintf(fp, "\nOption \"%s/%s\" %s AnySetup 10\n", o.keyword, o.text, boolean ? "Boolean" : "PickOne");
    switch (o.type) {
    case KavriOptionType::Boolean:
        fprintf(fp, "  %sChoice \"False/Off\" \"\"\n  %sChoice \"True/On\" \"\"\n", o.defNumber ? "" : "*",
                o.defNumber ? "*" : "");
        break;
    case KavriOptionType::Integer:
        for (int v = o.lower; v <= o.upper; v += o.step)
            fprintf(fp, "  %sChoice \"%d\" \"\"\n", v == o.defNumber ? "*" : "", v);
        break;
    case KavriOptionType::Keyword: {
        const KavriCardChoice &def = kavriDefaultChoice(o);
        for (size_t i = 0; i < o.numChoices; i++)
            if (kavriChoiceOffered(o.choices[i]))
                fprintf(fp, "  %sChoice \"%s/%s\" \"\"\n", &o.choices[i] == &def ? "*" : "", o.choices[i].name,
                        o.choices[i].text);
        break;
    }
    case KavriOptionType::Track:
    case KavriOptionType::Path:
        break;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char usage[] = "usage: kavri_options_drv output.drv\n       kavri_options_drv --help | --version\n";
    if (kavriStandardOption(argc, argv, "kavri_options_drv", usage))
        return 0;
    if (argc != 2) {
        fputs(usage, stderr);
        return 1;
    }
    FILE *fp = fopen(argv[1], "w");
    if (!fp) {
        perror(argv[1]);
        return 1;
    }
    fputs("// Written by the build from the card option table; do not edit.\n", fp);
    for (const char *group : kKavriPpdGroups) {
        fprintf(fp, "\nGroup \"%s\"\n", group);
        for (const KavriCardOption &o : kKavriCardOptions)
            if (kavriInPpd(o) && strcmp(o.group, group) == 0)
                write_option(fp, o);
    }
    return fclose(fp) == 0 ? 0 : 1;
}
