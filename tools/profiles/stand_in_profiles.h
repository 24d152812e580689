// The colour profiles the filter reads, written with Little CMS: the standard
// sRGB source and a stand-in for the KT450cx's measured printer profile.
#pragma once

#include <math.h>

#include <initializer_list>
#include <utility>

#include <lcms2.h>

namespace kavriprofiles {

// Sets the profile's description and copyright texts.
inline bool describe(cmsHPROFILE profile, const char *description, const char *copyright)
{
    bool ok = true;
    for (auto [tag, text] : {std::pair{cmsSigProfileDescriptionTag, description}, std::pair{cmsSigCopyrightTag, copyright}}) {
        cmsMLU *mlu = cmsMLUalloc(cmsGetProfileContextID(profile), 1);
        ok = ok && mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
        if (mlu)
            cmsMLUfree(mlu);
    }
    return ok;
}

inline bool save(cmsHPROFILE profile, const char *path)
{
    bool ok = profile && cmsSaveProfileToFile(profile, path);
    if (profile)
        cmsCloseProfile(profile);
    return ok;
}

} // namespace kavriprofiles

// 'kavriWriteSrgbProfile()' - Writes the standard sRGB profile to path; true on success.
inline bool kavriWriteSrgbProfile(const char *path)
{
    return kavriprofiles::save(cmsCreate_sRGBProfile(), path);
}

// 'kavriWriteStandInPrinterProfile()' - Writes the stand-in printer profile to path: an
// output-class RGB matrix-shaper profile with relative colorimetric as its header intent,
// D65 white, primaries a little inside sRGB's (dye-sublimation colours are less pure), and
// tabulated tone curves a little steeper than sRGB's, steepest for blue; true on success.
// It makes the ICC path work end to end; a measured profile of the printer replaces it.
inline bool kavriWriteStandInPrinterProfile(const char *path)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.620, 0.335, 1.0}, {0.310, 0.570, 1.0}, {0.160, 0.085, 1.0}};
    const double gamma[3] = {2.00, 2.05, 2.15};
    cmsToneCurve *curves[3] = {};
    bool ok = true;
    for (int c = 0; c < 3 && ok; c++) {
        // A device curve of 256 steps: a power law with a slight lift in the shadows.
        cmsUInt16Number table[256];
        for (int i = 0; i < 256; i++) {
            double x = i / 255.0;
            double y = 0.97 * pow(x, gamma[c]) + 0.03 * x;
            table[i] = (cmsUInt16Number)floor(y * 65535.0 + 0.5);
        }
        curves[c] = cmsBuildTabulatedToneCurve16(nullptr, 256, table);
        ok = curves[c] != nullptr;
    }
    cmsHPROFILE profile = ok ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    for (cmsToneCurve *c : curves)
        if (c)
            cmsFreeToneCurve(c);
    if (!profile)
        return false;
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetHeaderRenderingIntent(profile, INTENT_RELATIVE_COLORIMETRIC);
    ok = kavriprofiles::describe(profile, "Kavri KT450cx stand-in printer profile (not measured)",
                                 "No copyright, use freely");
    return kavriprofiles::save(profile, path) && ok;
}
