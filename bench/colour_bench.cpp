// One CR80 card side through the whole filter, with and without the ICC colour
// stage (ColorMatching=System against None), for a flat card and a photo card;
// and the colour stage's line conversion on its own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <cups/raster.h>

#include "frontend/colour_stage.h"
#include "frontend/filter.h"
#include "frontend/messages.h"
#include "tests/support/filter_run.h"
#include "tools/profiles/stand_in_profiles.h"

namespace {

constexpr unsigned kWidth = 638, kHeight = 1013;

// White with black text lines: 12-line bars every 40 lines, broken into words.
KavriRasterPage flatCard()
{
    KavriRasterPage p;
    for (unsigned y = 60; y + 12 < kHeight - 60; y += 40)
        for (unsigned x = 40; x + 60 < kWidth - 40; x += 90)
            p.bars.push_back({x, x + 70, 0, 0, 0, y, y + 12});
    return p;
}

// A photo: smooth colour fields with grain over the whole side, as raster bytes.
std::vector<unsigned char> photoRaster()
{
    std::vector<unsigned char> px(3 * (size_t)kWidth * kHeight);
    uint32_t seed = 12345;
    for (unsigned y = 0; y < kHeight; y++)
        for (unsigned x = 0; x < kWidth; x++) {
            seed = seed * 1664525u + 1013904223u;
            int grain = (int)(seed >> 28) - 8;
            auto chan = [&](double f, double phase) {
                double v = 128 + 100 * std::sin(f * x + phase) * std::cos(0.7 * f * y - phase);
                return (unsigned char)std::clamp((int)v + grain, 0, 255);
            };
            unsigned char *p = px.data() + 3 * ((size_t)y * kWidth + x);
            p[0] = chan(0.011, 0.0);
            p[1] = chan(0.017, 1.3);
            p[2] = chan(0.007, 2.1);
        }
    return px;
}

// The photo as a CUPS raster file, written line by line with the CUPS library.
bool writePhotoRaster(const std::string &path)
{
    std::vector<unsigned char> px = photoRaster();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t *ras = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_WRITE) : nullptr;
    bool ok = ras != nullptr;
    if (ras) {
        cups_page_header2_t h;
        memset(&h, 0, sizeof(h));
        h.HWResolution[0] = h.HWResolution[1] = 300;
        h.PageSize[0] = 153;
        h.PageSize[1] = 243;
        h.NumCopies = 1;
        h.cupsWidth = kWidth;
        h.cupsHeight = kHeight;
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 24;
        h.cupsColorSpace = CUPS_CSPACE_RGB;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsNumColors = 3;
        h.cupsBytesPerLine = 3 * kWidth;
        ok = cupsRasterWriteHeader2(ras, &h) && cupsRasterWritePixels(ras, px.data(), (unsigned)px.size()) == px.size();
        cupsRasterClose(ras);
    }
    if (fd >= 0)
        close(fd);
    return ok;
}

// The job files and the profiles, made once for the whole run.
struct Fixture {
    TempDir dir;
    std::string flat, photo;
    Fixture()
    {
        std::string data = dir.file("data");
        mkdir(data.c_str(), 0755);
        mkdir((data + "/profiles").c_str(), 0755);
        kavriWriteSrgbProfile((data + "/profiles/sRGB.icm").c_str());
        kavriWriteStandInPrinterProfile((data + "/profiles/KT450cxCLR_O.icm").c_str());
        setenv("CUPS_DATADIR", data.c_str(), 1);
        setenv("PPD", projectPPD().c_str(), 1);
        flat = dir.file("flat.ras");
        photo = dir.file("photo.ras");
        kavriWriteRasterFile(flat, {flatCard()});
        writePhotoRaster(photo);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void runCard(benchmark::State &state, const std::string &raster, const char *options)
{
    FILE *sink = fopen("/dev/null", "w");
    kavriSetOutputStream(sink);
    kavriSetMessageStream(sink);
    std::string args[] = {"rastertokavri", "1", "user", "title", "1", options, raster};
    char *argv[8];
    for (int i = 0; i < 7; i++)
        argv[i] = args[i].data();
    argv[7] = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(kavriFilterMain(7, argv));
    kavriSetOutputStream(nullptr);
    kavriSetMessageStream(nullptr);
    fclose(sink);
    state.counters["sides/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FlatCardNone(benchmark::State &s) { runCard(s, fixture().flat, "ColorMatching=None"); }
void BM_FlatCardIcc(benchmark::State &s) { runCard(s, fixture().flat, "ColorMatching=System"); }
void BM_PhotoCardNone(benchmark::State &s) { runCard(s, fixture().photo, "ColorMatching=None"); }
void BM_PhotoCardIcc(benchmark::State &s) { runCard(s, fixture().photo, "ColorMatching=System"); }

BENCHMARK(BM_FlatCardNone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatCardIcc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoCardNone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoCardIcc)->Unit(benchmark::kMillisecond);

// The photo side through the stage alone: a new stage each time, so its colour cache starts
// empty as in a job. "Uncached" is one Little CMS call per pixel, the bound of an exact method
// without the cache.
void BM_PhotoSideStage(benchmark::State &state)
{
    std::string data = fixture().dir.file("data/profiles/");
    std::vector<unsigned char> raster = photoRaster();
    std::vector<unsigned char> pixels(4 * kWidth);
    for (auto _ : state) {
        KavriColourStage stage;
        stage.AddXform((data + "sRGB.icm").c_str(), kIntentRelativeColorimetric);
        stage.AddXform((data + "KT450cxCLR_O.icm").c_str(), kIntentProfileDefault);
        stage.Begin();
        for (unsigned y = 0; y < kHeight; y++)
            stage.convertLine(raster.data() + 3 * (size_t)y * kWidth, pixels.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_PhotoSideApplyPerPixel(benchmark::State &state)
{
    std::string data = fixture().dir.file("data/profiles/");
    std::vector<unsigned char> raster = photoRaster();
    std::vector<unsigned char> pixels(4 * kWidth);
    KavriColourStage stage;
    stage.AddXform((data + "sRGB.icm").c_str(), kIntentRelativeColorimetric);
    stage.AddXform((data + "KT450cxCLR_O.icm").c_str(), kIntentProfileDefault);
    stage.Begin();
    for (auto _ : state) {
        for (unsigned y = 0; y < kHeight; y++)
            for (unsigned x = 0; x < kWidth; x++) {
                const unsigned char *s = raster.data() + 3 * ((size_t)y * kWidth + x);
                float px[4] = {(float)(s[0] / 255.0), (float)(s[1] / 255.0), (float)(s[2] / 255.0), 0.0f};
                stage.Apply(px);
                for (int c = 0; c < 3; c++)
                    pixels[4 * x + c] = kavriColourByte(px[c]);
                pixels[4 * x + 3] = 0;
            }
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_PhotoSideStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoSideApplyPerPixel)->Unit(benchmark::kMillisecond);

} // namespace
