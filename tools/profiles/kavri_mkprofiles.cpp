// kavri_mkprofiles DIR: writes DIR/sRGB.icm and DIR/KT450cxCLR_O.icm, the two
// colour profiles of the filter's ICC stage.

#include <stdio.h>

#include <string>

#include "tools/profiles/stand_in_profiles.h"
#include "tools/standard_options.h"

int main(int argc, char **argv)
{
    const char usage[] = "usage: kavri_mkprofiles output-directory\n       kavri_mkprofiles --help | --version\n";
    // Runs before the count check because "--help" alone also makes argc 2 and would otherwise be
    // taken as the output directory.
    if (kavriStandardOption(argc, argv, "kavri_mkprofiles", usage))
        return 0;
    if (argc != 2) {
        fputs(usage, stderr);
        return 1;
    }
    std::string dir = argv[1];
    // The directory must already exist, as nothing here creates it.
    std::string srgb = dir + "/sRGB.icm", printer = dir + "/KT450cxCLR_O.icm";
    if (!kavriWriteSrgbProfile(srgb.c_str())) {
        fprintf(stderr, "cannot write %s\n", srgb.c_str());
        return 1;
    }
    // Reached only once sRGB.icm is written; a failure here returns 1 and leaves that file in
    // place.
    if (!kavriWriteStandInPrinterProfile(printer.c_str())) {
        fprintf(stderr, "cannot write %s\n", printer.c_str());
        return 1;
    }
    return 0;
}
