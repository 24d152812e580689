// The ICC colour stage: the bytes of a transformed channel, the stage's three
// steps, the profile paths, the set-up rules of a job and whole cards printed
// through the transform.

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "frontend/colour_stage.h"
#include "tests/support/filter_run.h"
#include "tests/support/lane_widths.h"
#include "tools/profiles/stand_in_profiles.h"

namespace {

using RGB = std::array<unsigned char, 3>;

// An RGB profile of the output class with power-law curves and primaries of its own.
bool writePowerLawPrinterProfile(const std::string &path, double gamma, cmsUInt32Number headerIntent)
{
    const cmsCIExyY white = {0.3457, 0.3585, 1.0}; // D50: a white that needs adapting
    // Little CMS uses just x and y of each primary and scales the three so that together they make
    // the white.
    const cmsCIExyYTRIPLE primaries = {{0.66, 0.32, 1.0}, {0.28, 0.62, 1.0}, {0.15, 0.07, 1.0}};
    // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
    // before the result is looked at, on success and failure alike.
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!p)
        return false;
    // cmsCreateRGBProfile() makes a display profile, so the class is changed to that of a printer.
    cmsSetDeviceClass(p, cmsSigOutputClass);
    // The stage takes the destination's intent from this header field when it is added with
    // kIntentProfileDefault.
    cmsSetHeaderRenderingIntent(p, headerIntent);
    return kavriprofiles::save(p, path.c_str());
}

// A valid profile with one channel instead of three: it can be opened, but makes no transform with
// the RGB raster or the RIP's three channels. It serves both as a destination and as a source.
bool writeGrayPrinterProfile(const std::string &path)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    if (!p)
        return false;
    cmsSetDeviceClass(p, cmsSigOutputClass);
    return kavriprofiles::save(p, path.c_str());
}

bool writeBytes(const std::string &path, const std::string &bytes)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose() stands first so that the file is closed even after a short write. Its own result
    // counts as well, because buffered bytes may fail to reach the disk only then.
    return fclose(fp) == 0 && ok;
}

// Little CMS's own float transform, one call per pixel, rounded as the printer takes it:
// the nearest byte of the value limited to 0..1, halves upward.
class Reference {
public:
    // If a profile does not open or the pair makes no transform, xform_ stays null and ok() is
    // false. The source is always relative colorimetric, as the tests ask of the stage, and the
    // destination's intent is the caller's.
    Reference(const std::string &source, const std::string &destination,
              cmsUInt32Number destinationIntent = INTENT_RELATIVE_COLORIMETRIC)
    {
        cmsHPROFILE s = cmsOpenProfileFromFile(source.c_str(), "r");
        cmsHPROFILE d = cmsOpenProfileFromFile(destination.c_str(), "r");
        cmsHPROFILE both[2] = {s, d};
        // No black point compensation, and full adaptation to the white. The adaptation values
        // matter for the absolute intent, where they decide how the whites are treated.
        cmsBool bpc[2] = {FALSE, FALSE};
        cmsUInt32Number intents[2] = {INTENT_RELATIVE_COLORIMETRIC, destinationIntent};
        cmsFloat64Number adaptation[2] = {1.0, 1.0};
        if (s && d)
            xform_ = cmsCreateExtendedTransform(nullptr, 2, both, bpc, intents, adaptation, nullptr, 0, TYPE_RGB_FLT,
                                                TYPE_RGB_FLT, 0);
        // The finished transform no longer needs its profiles, so they are closed here, each by
        // itself in case just one of them opened.
        if (s)
            cmsCloseProfile(s);
        if (d)
            cmsCloseProfile(d);
    }
    ~Reference()
    {
        if (xform_)
            cmsDeleteTransform(xform_);
    }
    // To be asserted before floats() or bytes(), which pass the transform on unchecked.
    bool ok() const { return xform_ != nullptr; }
    std::array<float, 3> floats(const RGB &in) const
    {
        // Divided as double and then cut to float, just as the test of Apply makes its input, so
        // that both start from the same bits.
        float px[3] = {(float)(in[0] / 255.0), (float)(in[1] / 255.0), (float)(in[2] / 255.0)};
        // The result replaces the input, which works because the two formats have the same size.
        cmsDoTransform(xform_, px, px, 1);
        return {px[0], px[1], px[2]};
    }
    RGB bytes(const RGB &in) const
    {
        std::array<float, 3> f = floats(in);
        RGB out;
        for (int c = 0; c < 3; c++) {
            // The float transform does not limit its results, so a colour outside the printer's
            // range can come out below 0 or above 1. Cast without this it would not give a usable
            // byte.
            float v = f[c] < 0 ? 0.0f : f[c] > 1 ? 1.0f : f[c];
            // Adding a half and cutting rounds halves upward: 0.5 x 255 = 127.5 becomes 128.
            out[c] = (unsigned char)(int)(v * 255.0 + 0.5);
        }
        return out;
    }

private:
    cmsHTRANSFORM xform_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// A transformed channel to a byte.

struct ByteCase {
    // Becomes part of the test's name, so labels must be unique and made of letters, digits and
    // underscores.
    const char *label;
    float value;
    int byte;
};

// GoogleTest finds this by its argument type and shows the case in words. Without it a failure
// would show the bytes of the struct.
void PrintTo(const ByteCase &c, std::ostream *os) { *os << c.label << " (" << c.value << " -> " << c.byte << ")"; }

class ColourByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ColourByte, IsTheNearestByteOfTheClippedValue)
{
    EXPECT_EQ(kavriColourByte(GetParam().value), GetParam().byte);
}

// 127.5 + 0.5 = 128; 1/255 x 255 = 1 (+0.5 cut away); 254.4 + 0.5 = 254.9.
const ByteCase kByteCases[] = {
    {"AboveOne", 1.2f, 255},
    {"BelowZero", -0.1f, 0},
    {"Half", 0.5f, 128},
    {"Zero", 0.0f, 0},
    {"One", 1.0f, 255},
    {"OneStep", 1.0f / 255.0f, 1},
    {"JustBelowAHalfStepUp", 254.4f / 255.0f, 254},
    {"Infinity", std::numeric_limits<float>::infinity(), 255},
    {"MinusInfinity", -std::numeric_limits<float>::infinity(), 0},
    {"NotANumberIsZero", std::numeric_limits<float>::quiet_NaN(), 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColourByte, ::testing::ValuesIn(kByteCases),
                         [](const ::testing::TestParamInfo<ByteCase> &i) { return std::string(i.param.label); });

// NaN is the case to watch: it compares false with everything, so a clip that just asks "below 0?"
// and "above 1?" would let it through. Here it must become 0, as in the byte conversion.
TEST(UnitClip, LimitsToZeroAndOne)
{
    EXPECT_EQ(UnitClip(-0.5f), 0.0f);
    EXPECT_EQ(UnitClip(0.25f), 0.25f);
    EXPECT_EQ(UnitClip(1.5f), 1.0f);
    EXPECT_EQ(UnitClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// ---------------------------------------------------------------------------------------
// The stage on its own, against Little CMS's per-pixel float result.

struct ProfileCase {
    const char *label;
    // A plain function pointer that takes just the path, which is why writers with more parameters
    // or a C string path have small wrappers below.
    bool (*write)(const std::string &path);
    bool (*writeSource)(const std::string &path);
    cmsUInt32Number headerIntent = INTENT_RELATIVE_COLORIMETRIC; // of the destination
    bool exactTables = false; // the pair is one the stage's exact tables take
};

void PrintTo(const ProfileCase &c, std::ostream *os) { *os << c.label; }

bool writeStandIn(const std::string &path) { return kavriWriteStandInPrinterProfile(path.c_str()); }
bool writeSrgb(const std::string &path) { return kavriWriteSrgbProfile(path.c_str()); }

// A printer profile on a yellowish card stock (its media white), absolute colorimetric in its
// header: colours are then printed as measured, relative to no white, unlike relative colorimetric.
bool writeYellowStockAbsolute(const std::string &path)
{
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!p)
        return false;
    // Z is clearly below the 0.82 of D50, so the stock reflects less blue and looks yellowish.
    const cmsCIEXYZ stock = {0.90, 0.93, 0.70};
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetHeaderRenderingIntent(p, INTENT_ABSOLUTE_COLORIMETRIC);
    // Replaces the D50 media white set on creation. Relative colorimetric leaves this tag out of
    // the result and absolute uses it, so it is what sets the two intents apart.
    bool ok = cmsWriteTag(p, cmsSigMediaWhitePointTag, &stock);
    // save() stands first, so the profile is handed over even if the tag could not be written.
    return kavriprofiles::save(p, path.c_str()) && ok;
}

bool writePowerLaw(const std::string &path) { return writePowerLawPrinterProfile(path, 1.8, INTENT_RELATIVE_COLORIMETRIC); }

class StageAgainstLittleCms : public ::testing::TestWithParam<ProfileCase> {};

// Lines of the colours a card has: greys, a colour cube, pseudo-random colours, runs of one
// colour, and lines seen before (so that repeats and the colour cache both have their turn).
std::vector<std::vector<RGB>> testLines()
{
    // The list grows to 256 greys + 343 + 4096 + 3000 = 7695 colours before it is cut into lines.
    std::vector<RGB> colours;
    for (int v = 0; v < 256; v++)
        colours.push_back({(unsigned char)v, (unsigned char)v, (unsigned char)v});
    // Seven steps per channel, 0, 42, 85, 127, 170, 212 and 255, give 343 colours.
    for (int r = 0; r < 7; r++)
        for (int g = 0; g < 7; g++)
            for (int b = 0; b < 7; b++)
                colours.push_back({(unsigned char)(r * 255 / 6), (unsigned char)(g * 255 / 6), (unsigned char)(b * 255 / 6)});
    // The multiples of 17 run from 0 to 255 exactly, 16 per channel, so both ends of the range are
    // met.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                colours.push_back({(unsigned char)r, (unsigned char)g, (unsigned char)b});
    // A fixed start makes the colours the same in every run, so a failure can be repeated. The
    // unsigned product wraps, which is well defined.
    uint32_t seed = 7;
    for (int i = 0; i < 3000; i++) {
        seed = seed * 1664525u + 1013904223u;
        // Taken from the top three bytes, because the low bits of such a generator repeat after a
        // few steps.
        colours.push_back({(unsigned char)(seed >> 24), (unsigned char)(seed >> 16), (unsigned char)(seed >> 8)});
    }
    std::vector<std::vector<RGB>> lines;
    const size_t width = 634;
    // Each pass moves on by 317 colours. A full line takes 297 of them twice, 594 pixels, and the
    // run of 40 makes 634. The 25th and last starts with 87 colours left and has 2 x 87 + 40 = 214
    // pixels.
    for (size_t at = 0; at < colours.size(); at += width / 2) {
        std::vector<RGB> line;
        // Half new colours, each twice, then a run: a batch is flushed in the middle of a run.
        for (size_t i = at; i < colours.size() && line.size() < width - 40; i++) {
            line.push_back(colours[i]);
            line.push_back(colours[i]);
        }
        // The run has the line's first colour, not its latest, so it comes back after many others
        // have passed.
        line.insert(line.end(), 40, colours[at]);
        lines.push_back(line);
    }
    // A line seen long before, then an empty one, then a single pixel. push_back() may be given an
    // element of the same vector, even when the vector has to grow.
    lines.push_back(lines[1]);
    lines.push_back({});
    lines.push_back({{12, 200, 99}});
    return lines;
}

// Writes the pair of profiles, then sends the same lines through the stage and through Little CMS
// one pixel at a time. The bytes must be equal, with no tolerance, whichever way the stage takes
// to get them.
TEST_P(StageAgainstLittleCms, LinesGiveThePerPixelFloatResultRounded)
{
    TempDir dir;
    std::string src = dir.file("sRGB.icm"), dst = dir.file("printer.icm");
    ASSERT_TRUE(GetParam().writeSource(src));
    ASSERT_TRUE(GetParam().write(dst));
    // Given the header's intent outright, while the stage has to find it in the profile by itself.
    Reference ref(src, dst, GetParam().headerIntent);
    ASSERT_TRUE(ref.ok());
    // For the absolute profile, first makes sure that the intent changes a mid grey. If it did
    // not, a stage that ignored the header would pass as well.
    if (GetParam().headerIntent != INTENT_RELATIVE_COLORIMETRIC) {
        Reference relative(src, dst);
        EXPECT_NE(ref.bytes({128, 128, 128}), relative.bytes({128, 128, 128}))
            << "the header's intent makes no difference";
    }

    KavriColourStage stage;
    // The order counts: the source goes in first, the destination second, and Begin() then builds
    // the transform from both.
    ASSERT_EQ(stage.AddXform(src.c_str(), kIntentRelativeColorimetric), kCmmOk);
    ASSERT_EQ(stage.AddXform(dst.c_str(), kIntentProfileDefault), kCmmOk);
    ASSERT_EQ(stage.Begin(), kCmmOk);
    EXPECT_EQ(stage.exact(), GetParam().exactTables);

    size_t changed = 0, checked = 0;
    for (const std::vector<RGB> &line : testLines()) {
        // The buffer has one pixel more than the line and starts as 0xAA, so a fourth byte that
        // was never set and a write past the end both show.
        std::vector<unsigned char> raster, pixels(4 * line.size() + 4, 0xAA);
        for (const RGB &p : line)
            raster.insert(raster.end(), p.begin(), p.end());
        stage.convertLine(raster.data(), pixels.data(), (unsigned)line.size());
        for (size_t x = 0; x < line.size(); x++) {
            RGB want = ref.bytes(line[x]);
            RGB got = {pixels[4 * x], pixels[4 * x + 1], pixels[4 * x + 2]};
            ASSERT_EQ(got, want) << "pixel " << x << " of colour " << (int)line[x][0] << "," << (int)line[x][1]
                                 << "," << (int)line[x][2];
            ASSERT_EQ(pixels[4 * x + 3], 0) << "byte 3 of pixel " << x;
            changed += got != line[x];
            checked++;
        }
        EXPECT_EQ(pixels[4 * line.size()], 0xAA) << "written past the line";
    }
    // Guards the test itself: with a pair that hardly changes a colour, a stage that merely copied
    // its input could come close to passing.
    EXPECT_GT(changed, checked / 2) << "the transform should change most colours";

    // One pixel record through Apply: the same floats as Little CMS's own call, byte 3 left 0.
    for (RGB c : {RGB{255, 255, 255}, RGB{0, 0, 0}, RGB{200, 30, 90}}) {
        float px[4] = {(float)(c[0] / 255.0), (float)(c[1] / 255.0), (float)(c[2] / 255.0), 0.0f};
        stage.Apply(px);
        std::array<float, 3> want = ref.floats(c);
        // The floats are compared exactly, unrounded, which is stricter than the byte comparison
        // above.
        EXPECT_EQ(px[0], want[0]);
        EXPECT_EQ(px[1], want[1]);
        EXPECT_EQ(px[2], want[2]);
        EXPECT_EQ(px[3], 0.0f);
    }
}

// The power-law case leaves out the last two fields and the yellow stock the last one, so they
// take the defaults: relative colorimetric and no exact tables.
INSTANTIATE_TEST_SUITE_P(Profiles, StageAgainstLittleCms,
                         ::testing::Values(ProfileCase{"StandInPrinterProfile", writeStandIn, writeSrgb,
                                                       INTENT_RELATIVE_COLORIMETRIC, true},
                                           ProfileCase{"PowerLawD50Profile", writePowerLaw, writeSrgb},
                                           ProfileCase{"AbsoluteHeaderYellowStock", writeYellowStockAbsolute, writeSrgb,
                                                       INTENT_ABSOLUTE_COLORIMETRIC}),
                         [](const ::testing::TestParamInfo<ProfileCase> &i) { return std::string(i.param.label); });

// Each block has a stage of its own, so what one refuses cannot affect the next. Together they
// show which step reports what: AddXform() a file that is no profile, Begin() a set of profiles
// that makes no transform.
TEST(ColourStage, StepsRefuseWhatMakesNoTransform)
{
    TempDir dir;
    std::string src = dir.file("sRGB.icm"), dst = dir.file("printer.icm"), gray = dir.file("gray.icm");
    std::string junk = dir.file("junk.icm");
    ASSERT_TRUE(kavriWriteSrgbProfile(src.c_str()));
    ASSERT_TRUE(kavriWriteStandInPrinterProfile(dst.c_str()));
    ASSERT_TRUE(writeGrayPrinterProfile(gray));
    // 200 bytes are more than the 128 of an ICC header, so the file has to be refused for its
    // content, not for being too short.
    ASSERT_TRUE(writeBytes(junk, std::string(200, 'x')));

    {
        KavriColourStage s; // nothing added
        EXPECT_EQ(s.Begin(), kCmmBadXform);
    }
    {
        KavriColourStage s; // no path, a folder, a missing file, not a profile
        EXPECT_EQ(s.AddXform(nullptr, kIntentRelativeColorimetric), kCmmBadProfile);
        EXPECT_EQ(s.AddXform(dir.path.c_str(), kIntentRelativeColorimetric), kCmmBadProfile);
        EXPECT_EQ(s.AddXform(dir.file("none.icm").c_str(), kIntentRelativeColorimetric), kCmmBadProfile);
        EXPECT_EQ(s.AddXform(junk.c_str(), kIntentRelativeColorimetric), kCmmBadProfile);
        // The refused calls added nothing, so this is the same answer as for an empty stage.
        EXPECT_EQ(s.Begin(), kCmmBadXform);
    }
    {
        KavriColourStage s; // a source alone is no transform; a third profile is refused
        ASSERT_EQ(s.AddXform(src.c_str(), kIntentRelativeColorimetric), kCmmOk);
        EXPECT_EQ(s.Begin(), kCmmBadXform);
        // A failed Begin() does not spoil the stage: the missing destination can still be added.
        // The refused third profile likewise leaves the first two in place, and the last Begin()
        // succeeds.
        ASSERT_EQ(s.AddXform(dst.c_str(), kIntentProfileDefault), kCmmOk);
        EXPECT_EQ(s.AddXform(dst.c_str(), kIntentProfileDefault), kCmmTooManyXforms);
        EXPECT_EQ(s.Begin(), kCmmOk);
    }
    {
        KavriColourStage s; // a one-channel printer profile cannot feed the RIP's three
        ASSERT_EQ(s.AddXform(src.c_str(), kIntentRelativeColorimetric), kCmmOk);
        // Accepted at this point, because the file is a proper profile. The channel count comes up
        // in Begin(), so a job with such a printer profile reports just the failed Begin().
        ASSERT_EQ(s.AddXform(gray.c_str(), kIntentProfileDefault), kCmmOk);
        EXPECT_EQ(s.Begin(), kCmmBadXform);
    }
    {
        KavriColourStage s; // a gray source cannot take the RGB raster
        ASSERT_EQ(s.AddXform(gray.c_str(), kIntentRelativeColorimetric), kCmmOk);
        ASSERT_EQ(s.AddXform(dst.c_str(), kIntentProfileDefault), kCmmOk);
        EXPECT_EQ(s.Begin(), kCmmBadXform);
    }
}

// The stand-in printer profile: an RGB output profile, relative colorimetric in its header,
// whose primaries lie inside sRGB's (both as the profiles store them, adapted to D50).
TEST(StandInProfile, IsAnOutputProfileInsideSrgb)
{
    TempDir dir;
    std::string path = dir.file("KT450cxCLR_O.icm");
    ASSERT_TRUE(kavriWriteStandInPrinterProfile(path.c_str()));
    cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(p && srgb);
    EXPECT_EQ(cmsGetDeviceClass(p), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
    EXPECT_EQ(cmsChannelsOf(cmsGetColorSpace(p)), 3u);
    EXPECT_EQ(cmsGetHeaderRenderingIntent(p), (cmsUInt32Number)INTENT_RELATIVE_COLORIMETRIC);
    // Starts empty, so a description that cannot be read fails the search below and leaves no
    // stray bytes to search.
    char text[128] = "";
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof(text));
    EXPECT_NE(std::string(text).find("stand-in"), std::string::npos) << text;

    // Turns a stored XYZ colour into x and y by dividing by the sum. A missing tag gives (0, 0),
    // which lies outside sRGB's triangle and so fails the test. The pointer belongs to the profile
    // and is not freed.
    auto xy = [](cmsHPROFILE h, cmsTagSignature tag) {
        const cmsCIEXYZ *c = static_cast<const cmsCIEXYZ *>(cmsReadTag(h, tag));
        double sum = c ? c->X + c->Y + c->Z : 1;
        return std::array<double, 2>{c ? c->X / sum : 0, c ? c->Y / sum : 0};
    };
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    std::array<double, 2> outer[3];
    for (int i = 0; i < 3; i++)
        outer[i] = xy(srgb, tags[i]);
    // Inside: on the same side of each edge of sRGB's triangle as its third corner, with a margin.
    auto side = [](std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> q) {
        // The cross product of the edge a-b and the way from a to q: its sign tells on which side
        // of the edge q lies, and it is 0 on the edge itself.
        return (b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]);
    };
    for (int i = 0; i < 3; i++) {
        std::array<double, 2> q = xy(p, tags[i]);
        SCOPED_TRACE(i);
        for (int e = 0; e < 3; e++) {
            // Edge e runs from corner e to the next, and the remaining corner shows which side is
            // inside: for e = 2 the edge is blue to red and the third corner green. A product
            // above 0 means the same side, so a point on the edge fails.
            std::array<double, 2> a = outer[e], b = outer[(e + 1) % 3], c = outer[(e + 2) % 3];
            EXPECT_GT(side(a, b, q) * side(a, b, c), 0.0);
        }
        EXPECT_GT(std::hypot(q[0] - outer[i][0], q[1] - outer[i][1]), 0.005) << "not inside, on sRGB's corner";
    }
    cmsCloseProfile(p);
    cmsCloseProfile(srgb);
}

// ---------------------------------------------------------------------------------------
// The profile paths.

class DataDirEnv : public ::testing::Test {
protected:
    // Keeps a copy of the text, because the pointer from getenv() need not survive the setenv()
    // calls of the test. hadOld_ tells a variable that was unset from one that was empty.
    void SetUp() override
    {
        const char *old = getenv("CUPS_DATADIR");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
    }
    // Runs after a failed ASSERT too, so the later tests of this process find the variable as it
    // was.
    void TearDown() override
    {
        if (hadOld_)
            setenv("CUPS_DATADIR", old_.c_str(), 1);
        else
            unsetenv("CUPS_DATADIR");
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

using ProfilePath = DataDirEnv;

TEST_F(ProfilePath, FromTheDataDirectoryAndNeverCut)
{
    // One byte goes to the closing NUL, which leaves 255 characters for the path.
    char buffer[256];
    unsetenv("CUPS_DATADIR");
    // With the variable unset, the path falls back to the usual CUPS data folder.
    EXPECT_STREQ(kavriProfilePath(buffer, "sRGB.icm"), "/usr/share/cups/profiles/sRGB.icm");
    EXPECT_STREQ(kavriProfilePath(buffer, "KT450cxCLR_O.icm"), "/usr/share/cups/profiles/KT450cxCLR_O.icm");
    setenv("CUPS_DATADIR", "/srv/cups", 1);
    EXPECT_STREQ(kavriProfilePath(buffer, "KT450cxCLR_O.icm"), "/srv/cups/profiles/KT450cxCLR_O.icm");

    // "/profiles/" and "KT450cxCLR_O.icm" are 26 characters: 229 + 26 fill the 255 of the buffer.
    std::string fits = "/" + std::string(228, 'd');
    setenv("CUPS_DATADIR", fits.c_str(), 1);
    ASSERT_NE(kavriProfilePath(buffer, "KT450cxCLR_O.icm"), nullptr);
    EXPECT_EQ(strlen(buffer), 255u);
    // One character more makes 256, which no longer fits with its NUL: the answer is null and not
    // a shortened path, which could name another file.
    setenv("CUPS_DATADIR", (fits + "d").c_str(), 1);
    EXPECT_EQ(kavriProfilePath(buffer, "KT450cxCLR_O.icm"), nullptr);
    // The same folder still works for the shorter name: 230 + 10 + 8 = 248 characters.
    EXPECT_NE(kavriProfilePath(buffer, "sRGB.icm"), nullptr);
}

// ---------------------------------------------------------------------------------------
// The set-up rules of a job, through the filter.

enum class Prof { Good, Missing, Broken, Gray };

struct SetUpCase {
    const char *label;
    // Passed to the filter as its option string, while the two profile kinds decide what is put in
    // the data folder before it runs.
    const char *options;
    Prof source, destination;
    std::vector<std::string> messages; // the colour stage's lines, in order
    const char *colourMatching;       // the value the RIP got, as the read-back names it
    bool transformed;
    // Last and off by default, so that just the row about the path length has to name it.
    bool longDataDir = false;
};

void PrintTo(const SetUpCase &c, std::ostream *os) { *os << c.label << " [" << c.options << "]"; }

// Compared with whole lines of the filter's messages, so the prefix and each character count.
const char kOn[] = "DEBUG: Perform ICC colormanagement = 1";
const char kOff[] = "DEBUG: Perform ICC colormanagement = 0";
const char kBadSource[] = "DEBUG: Invalid source color profile!";
const char kBadDestination[] = "DEBUG: Invalid destination color profile!";
const char kBadBegin[] = "DEBUG: Invalid profile--Begin() failed!";
// Expected with ICC as well: the stage has then transformed the colours already, and the RIP must
// not match them a second time. The rows whose profiles fail expect it too.
const char kNone[] = "eKR_color_matching_none";

const SetUpCase kSetUpCases[] = {
    {"SystemInAnyCase", "ColorMatching=sYsTeM", Prof::Good, Prof::Good, {kOn}, kNone, true},
    {"Icc", "ColorMatching=icc", Prof::Good, Prof::Good, {kOn}, kNone, true},
    {"NoneIsTheDefault", "", Prof::Good, Prof::Good, {kOff}, kNone, false},
    {"MonitorIsNoIcc", "ColorMatching=Monitor", Prof::Good, Prof::Good, {kOff}, "eKR_color_matching_monitor", false},
    {"AlgebraicIsTheRipsOwn", "ColorMatching=Algebraic", Prof::Good, Prof::Good, {kOff},
     "eKR_color_matching_algebraic", false},
    // Profiles that would fail are never opened.
    {"DisableCMMOpensNoProfile", "ColorMatching=System DisableCMM=True", Prof::Broken, Prof::Broken, {kOff}, kNone,
     false},
    // The destination is not opened after a failed source, so its fault goes unreported.
    {"MissingSource", "ColorMatching=System", Prof::Missing, Prof::Broken, {kBadSource, kBadBegin, kOff}, kNone, false},
    {"BrokenSource", "ColorMatching=System", Prof::Broken, Prof::Good, {kBadSource, kBadBegin, kOff}, kNone, false},
    {"MissingDestination", "ColorMatching=System", Prof::Good, Prof::Missing, {kBadDestination, kBadBegin, kOff},
     kNone, false},
    {"BrokenDestination", "ColorMatching=System", Prof::Good, Prof::Broken, {kBadDestination, kBadBegin, kOff}, kNone,
     false},
    {"GrayDestinationFailsBegin", "ColorMatching=System", Prof::Good, Prof::Gray, {kBadBegin, kOff}, kNone, false},
    {"DataDirectoryTooLongForThePath", "ColorMatching=System", Prof::Good, Prof::Good, {kBadSource, kBadBegin, kOff},
     kNone, false, true},
};

// source picks which good profile is written, and the other kinds are the same for both places.
// The result tells whether the set-up worked, not whether the profile can be used.
bool writeProfile(Prof kind, const std::string &path, bool source)
{
    switch (kind) {
    case Prof::Good:
        return source ? kavriWriteSrgbProfile(path.c_str()) : kavriWriteStandInPrinterProfile(path.c_str());
    case Prof::Missing:
        // Success without a file: its absence is what the case needs.
        return true;
    case Prof::Broken:
        // An ICC header's first bytes and then nothing: no profile can be read from it.
        return writeBytes(path, std::string("\0\0\x02\x30lcms", 8) + std::string(120, '\0'));
    case Prof::Gray:
        return writeGrayPrinterProfile(path);
    }
    // Reached just by a value outside the enum, as each named kind returns above.
    return false;
}

// A white card with bars of colour, grey and black.
KavriRasterPage colourCard()
{
    // The card needs real colours: on black and white alone a transformed card equals an
    // untransformed one, and the transformed cases could not be told from the others.
    KavriRasterPage p;
    p.bars = {{20, 120, 200, 30, 40}, {150, 250, 40, 160, 60}, {300, 380, 90, 90, 220},
              {400, 460, 128, 128, 128}, {500, 560, 0, 0, 0}, {580, 620, 255, 220, 180, 100, 600}};
    return p;
}

// Takes the parameter interface and not TestWithParam, which would bring in a second
// ::testing::Test beside the one of DataDirEnv.
class SetUpRules : public DataDirEnv, public ::testing::WithParamInterface<SetUpCase> {};

// Prepares a data folder with the profiles of the case, runs one card and checks three things: the
// colour stage's messages, the colour matching the RIP got, and whether the pixels were changed.
TEST_P(SetUpRules, MessagesColourMatchingAndPixels)
{
    const SetUpCase &c = GetParam();
    TempDir dir;
    // 250 characters are still allowed for one folder name, but with "/profiles/sRGB.icm" the path
    // passes 255. The source therefore fails although both files are good.
    std::string data = c.longDataDir ? dir.file(std::string(250, 'd')) : dir.file("data");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/profiles").c_str(), 0755), 0);
    ASSERT_TRUE(writeProfile(c.source, data + "/profiles/sRGB.icm", true));
    ASSERT_TRUE(writeProfile(c.destination, data + "/profiles/KT450cxCLR_O.icm", false));
    // Set before the filter is run, because it finds its profiles through this variable.
    setenv("CUPS_DATADIR", data.c_str(), 1);

    FilterRun run = runFilterOnPages(dir, {colourCard()}, c.options);
    ASSERT_EQ(run.status, 0) << run.messages;
    // Picks out the five known lines in the order they came and compares the list as a whole, so a
    // missing, extra or misplaced message fails while other messages do not matter.
    std::vector<std::string> got;
    for (const std::string &line : run.lines())
        for (const char *m : {kOn, kOff, kBadSource, kBadDestination, kBadBegin})
            if (line == m)
                got.push_back(line);
    EXPECT_EQ(got, c.messages) << run.messages;
    EXPECT_TRUE(run.hasLine(std::string("DEBUG: KavriRipSetupGet: eKR_color_matching = ") + c.colourMatching))
        << run.messages;

    // Without a transform the RIP gets the raster's pixels: the same card as with None, or as
    // the same colour matching without ICC.
    std::string plain = std::string(c.options).find("Algebraic") != std::string::npos ? "ColorMatching=Algebraic"
                        : std::string(c.options).find("Monitor") != std::string::npos ? "ColorMatching=Monitor"
                                                                                        : "ColorMatching=None";
    // Uses the same card and data folder. Its options ask for no ICC, so whatever profiles the
    // case has put there play no part.
    FilterRun untransformed = runFilterOnPages(dir, {colourCard()}, plain);
    ASSERT_EQ(untransformed.status, 0);
    if (c.transformed)
        EXPECT_NE(run.out, untransformed.out);
    else
        EXPECT_EQ(run.out, untransformed.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetUpRules, ::testing::ValuesIn(kSetUpCases),
                         [](const ::testing::TestParamInfo<SetUpCase> &i) { return std::string(i.param.label); });

// ---------------------------------------------------------------------------------------
// Whole cards: the card printed with ICC is the card whose colours Little CMS transformed,
// printed without.

using IccCard = DataDirEnv;

TEST_F(IccCard, IsTheCardOfTheTransformedColours)
{
    TempDir dir;
    std::string data = dir.file("data");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/profiles").c_str(), 0755), 0);
    std::string src = data + "/profiles/sRGB.icm", dst = data + "/profiles/KT450cxCLR_O.icm";
    ASSERT_TRUE(kavriWriteSrgbProfile(src.c_str()));
    ASSERT_TRUE(kavriWriteStandInPrinterProfile(dst.c_str()));
    setenv("CUPS_DATADIR", data.c_str(), 1);
    Reference ref(src, dst);
    ASSERT_TRUE(ref.ok());

    KavriRasterPage card = colourCard();
    KavriRasterPage expected = card;
    // The card's background has to come out unchanged, because the loop below replaces the colours
    // of the bars and nothing else.
    RGB white = ref.bytes({card.r, card.g, card.b});
    EXPECT_EQ(white, (RGB{255, 255, 255})) << "white stays white under relative colorimetric";
    // Each bar gets the bytes Little CMS computes for it, so this card already holds the colours
    // that the filter should arrive at.
    for (KavriRasterBar &b : expected.bars) {
        RGB t = ref.bytes({b.r, b.g, b.b});
        b.r = t[0];
        b.g = t[1];
        b.b = t[2];
    }
    FilterRun icc = runFilterOnPages(dir, {card}, "ColorMatching=System");
    FilterRun none = runFilterOnPages(dir, {card}, "ColorMatching=None");
    // The colours transformed beforehand and printed without ICC, which must give the same stream
    // as the ICC run.
    FilterRun pre = runFilterOnPages(dir, {expected}, "ColorMatching=None");
    ASSERT_EQ(icc.status, 0) << icc.messages;
    ASSERT_TRUE(icc.hasLine(kOn)) << icc.messages;
    // Equal to the last byte, so the stage changes the pixels and nothing else in the job, such as
    // heat settings or commands.
    EXPECT_EQ(icc.out, pre.out) << "the ICC card is not the card of the transformed colours";
    EXPECT_NE(icc.out, none.out);

    // A card of white and black only is not changed by the transform.
    KavriRasterPage plain;
    // Black and white both map to themselves with this pair, so here the two streams must be the
    // same.
    plain.bars = {{100, 200, 0, 0, 0}};
    EXPECT_EQ(ref.bytes({0, 0, 0}), (RGB{0, 0, 0}));
    EXPECT_EQ(runFilterOnPages(dir, {plain}, "ColorMatching=System").out,
              runFilterOnPages(dir, {plain}, "ColorMatching=None").out);
}

// Without a transform the line is its pixels as they are, byte 3 zero, at every width the
// conversion has, on lines of whole steps, parts of one and ragged ends; nothing is written past the line.
class PlainConversion : public ::testing::TestWithParam<kavritest::LaneWidth> {};

TEST_P(PlainConversion, CopiesEachPixelAndWritesNothingPastTheLine)
{
    kavritest::LaneCap cap(GetParam().bits);
    KAVRI_SKIP_UNLESS_LANES(cap, GetParam());
    KavriColourStage idle;
    // Widths just below, at and just above 16, 32 and 64 leave no rest, a rest of one or a rest of
    // all but one pixel. 638 is a card's full width.
    for (unsigned width : {1u, 2u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 63u, 64u, 65u, 637u, 638u, 1001u}) {
        SCOPED_TRACE(width);
        std::vector<unsigned char> raster(3 * (size_t)width);
        // Neighbouring bytes differ, so swapped channels or a shifted pixel show: the first pixel
        // is 11, 48, 85 and the second 123, 160, 197.
        for (size_t i = 0; i < raster.size(); i++)
            raster[i] = (unsigned char)(i * 37 + 11 + i / 3);
        // 64 bytes past the line are as much as one 512-bit store, so even a whole vector written
        // too far is seen.
        std::vector<unsigned char> pixels(4 * (size_t)width + 64, 0xA5);
        // The 0 asks for no transform, and the stage was given no profiles and no Begin(), so the
        // line must come out right without one.
        kavriConvertLine(idle, 0, raster.data(), pixels.data(), width);
        for (unsigned x = 0; x < width; x++) {
            const unsigned char expected[4] = {raster[3 * x], raster[3 * x + 1], raster[3 * x + 2], 0};
            ASSERT_EQ(memcmp(&pixels[4 * x], expected, 4), 0) << "pixel " << x;
        }
        for (size_t i = 4 * (size_t)width; i < pixels.size(); i++)
            ASSERT_EQ(pixels[i], 0xA5) << "byte " << i << " past the line";
    }
}

// Runs the test once for each lane width, so the narrower conversions are tried even on a machine
// that would pick a wider one.
INSTANTIATE_TEST_SUITE_P(Widths, PlainConversion, ::testing::ValuesIn(kavritest::kLaneWidths), kavritest::laneWidthName);

} // namespace
