// Rasterizing one CR80 card side (1011 lines of 634 pixels) through each kind of kernel, as the
// page flow hands the lines over (error-diffused resin lines diffused a batch at a time).
#include <benchmark/benchmark.h>

#include <cmath>

#include "rip/image/resin_batch.h"
#include "tests/image/image_fixture.h"

using namespace imagetest;

namespace {

// Measures how long one whole card side takes to go line by line through OemRasterizePLine. A
// synthetic picture is built once and shared by the benchmarks, which differ only in the ribbon
// and resin dither values they give to rasterizeSide. Each iteration resets the device's history
// and errors, then feeds it every line in order from the top.
constexpr DWORD kLines = 1011;

/* A photo-like side: smooth colour fields with grain, crossed by text-like black bars. */
const std::vector<DWORD> &cardSide()
{
    static const std::vector<DWORD> side = [] {
        std::vector<DWORD> px(kLines * kCr80Pixels);
        uint32_t seed = 12345;
        for (DWORD y = 0; y < kLines; y++)
            for (DWORD x = 0; x < kCr80Pixels; x++) {
                // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same grain on
                // every run.
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the grain runs from -8 to 7.
                int grain = (int)(seed >> 28) - 8;
                auto chan = [&](double f, double phase) {
                    double v = 128 + 100 * std::sin(f * x + phase) * std::cos(0.7 * f * y - phase);
                    return (DWORD)std::clamp((int)v + grain, 0, 255);
                };
                DWORD p = rgb(chan(0.011, 0.0), chan(0.017, 1.3), chan(0.007, 2.1));
                // Bars of "text" 24 lines high every 90 lines, with gaps between the words.
                if (y % 90 < 24 && x > 40 && x < 600 && (x / 18) % 4 != 3)
                    p = kBlack;
                px[y * kCr80Pixels + x] = p;
            }
        return px;
    }();
    return side;
}

// What the page flow does with a rendered line (compress and spool) is not timed here.
void emitNothing(PDEV *) {}

/* batched: the lines as the page flow hands them over; otherwise one line at a time, each rendered at once. */
void rasterizeSide(benchmark::State &state, LONG ribbon, DWORD resinDither, bool batched = true)
{
    ImageDevice dev(ribbon, resinDither);
    PDEV *pdev = dev.pdev.get();
    const std::vector<DWORD> &side = cardSide();
    std::vector<DWORD> line(kCr80Pixels);
    DWORD margin = ripGetMarginWidth(pdev);
    for (auto _ : state) {
        // Page start: cold head, no carried error, no lines held.
        std::fill(dev.history.begin(), dev.history.end(), 0);
        std::fill(dev.errors.begin(), dev.errors.begin() + 2 * RIP_ERROR_ROW_SIZE, 0);
        ripimage::ripResinBatchReset(pdev);
        for (DWORD y = 0; y < kLines; y++) {
            std::copy_n(side.data() + y * kCr80Pixels, kCr80Pixels, line.data());
            if (batched)
                ripimage::ripRasterizePLineBatched(pdev, line.data(), kCr80Pixels, margin, 0, y, emitNothing);
            else
                OemRasterizePLine(pdev, line.data(), kCr80Pixels, margin, 0, y);
        }
        ripimage::ripResinBatchFlush(pdev, emitNothing);
        benchmark::DoNotOptimize(dev.plines.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["sides/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_YMCKO(benchmark::State &s) { rasterizeSide(s, 0, 0); }
void BM_KStandardOrdered(benchmark::State &s) { rasterizeSide(s, 3, 0); }
void BM_KStandardErrDiff(benchmark::State &s) { rasterizeSide(s, 3, 1); }
// The one-line error diffusion, which the page flow uses where the processor has no wide registers.
void BM_KStandardErrDiffOneLine(benchmark::State &s) { rasterizeSide(s, 3, 1, false); }
void BM_BO(benchmark::State &s) { rasterizeSide(s, 8, 0); }

BENCHMARK(BM_YMCKO)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KStandardOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KStandardErrDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KStandardErrDiffOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BO)->Unit(benchmark::kMillisecond);

} // namespace
