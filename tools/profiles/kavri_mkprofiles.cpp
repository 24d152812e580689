// kavri_mkprofiles DIR: writes DIR/sRGB.icm and DIR/KT450cxCLR_O.icm, the two
// colour profiles of the filter's ICC stage.

#include <stdio.h>

#include <string>

#include "tools/profiles/stand_in_profiles.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s output-directory\n", argc > 0 ? argv[0] : "kavri_mkprofiles");
        return 1;
    }
    std::string dir = argv[1];
    std::string srgb = dir + "/sRGB.icm", printer = dir + "/KT450cxCLR_O.icm";
    if (!kavriWriteSrgbProfile(srgb.c_str())) {
        fprintf(stderr, "cannot write %s\n", srgb.c_str());
        return 1;
    }
    if (!kavriWriteStandInPrinterProfile(printer.c_str())) {
        fprintf(stderr, "cannot write %s\n", printer.c_str());
        return 1;
    }
    return 0;
}
