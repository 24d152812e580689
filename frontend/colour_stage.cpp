// The ICC colour stage over Little CMS: the profiles, the set-up rules of a
// job, and the line conversion through the transform.

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <array>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <lcms2_plugin.h>

#include "frontend/colour_stage.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "rip/image/lane_width.h"

namespace {

// Pixel records: three floats and a fourth that the transform leaves alone. The input must be
// RGB; the output takes any colour space of three channels, as the printer profile decides.
constexpr cmsUInt32Number kInputFormat = TYPE_RGBA_FLT;
constexpr cmsUInt32Number kOutputFormat = FLOAT_SH(1) | EXTRA_SH(1) | CHANNELS_SH(3) | BYTES_SH(4);

// A raster byte as the transform takes it: byte / 255.0, as a float.
constexpr std::array<float, 256> kUnitOfByte = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; i++)
        t[i] = (float)(i / 255.0);
    return t;
}();

// Little CMS reports through a logger; the set-up messages say what the job needs to know.
void quiet_logger(cmsContext, cmsUInt32Number, const char *) {}

inline uint32_t pixel_key(const unsigned char *rgb)
{
    return 0x01000000u | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

} // namespace

namespace {

inline float unit_clip(float v)
{
    // Not-a-number compares false both ways: it must not reach the conversion to a byte.
    if (!(v >= 0.0f))
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

inline unsigned char colour_byte(float v) { return (unsigned char)(unit_clip(v) * 255.0 + 0.5); }

} // namespace

float UnitClip(float v) { return unit_clip(v); }

unsigned char kavriColourByte(float v) { return colour_byte(v); }

// Sees the transform's pipeline after Little CMS's own simplifications, as it will be evaluated.
static cmsPluginOptimization gCapturePlugin = {
    {cmsPluginMagicNumber, 2080, cmsPluginOptimizationSig, nullptr}, nullptr};

KavriColourStage::KavriColourStage()
{
    gCapturePlugin.OptimizePtr = capturePipeline;
    ctx_ = cmsCreateContext(&gCapturePlugin, this);
    if (ctx_)
        cmsSetLogErrorHandlerTHR(ctx_, quiet_logger);
}

KavriColourStage::~KavriColourStage()
{
    if (xform_)
        cmsDeleteTransform(xform_);
    if (captured_)
        cmsPipelineFree(captured_);
    if (rest_)
        cmsPipelineFree(rest_);
    for (cmsHPROFILE &p : profiles_)
        if (p)
            cmsCloseProfile(p);
    free(cache_);
    free(exact_);
    if (ctx_)
        cmsDeleteContext(ctx_);
}

KavriCmmStatus KavriColourStage::AddXform(const char *path, unsigned intent)
{
    if (count_ >= 2)
        return kCmmTooManyXforms;
    if (!path || !ctx_)
        return kCmmBadProfile;
    cmsHPROFILE profile = cmsOpenProfileFromFileTHR(ctx_, path, "r");
    if (!profile)
        return kCmmBadProfile;
    cmsUInt32Number used = intent == kIntentProfileDefault ? cmsGetHeaderRenderingIntent(profile) : intent;
    // The source turns device colour into the connection space, the destination the reverse.
    if (!cmsIsIntentSupported(profile, used, count_ == 0 ? LCMS_USED_AS_INPUT : LCMS_USED_AS_OUTPUT)) {
        cmsCloseProfile(profile);
        return kCmmBadProfile;
    }
    profiles_[count_] = profile;
    intents_[count_] = used;
    count_++;
    return kCmmOk;
}

KavriCmmStatus KavriColourStage::Begin()
{
    if (xform_)
        return kCmmOk;
    // A transform needs both ends; the RIP takes three channels.
    if (count_ != 2 || cmsChannelsOf(cmsGetColorSpace(profiles_[1])) != 3)
        return kCmmBadXform;
    cmsBool bpc[2] = {FALSE, FALSE};
    cmsFloat64Number adaptation[2] = {1.0, 1.0};
    xform_ = cmsCreateExtendedTransform(ctx_, 2, profiles_, bpc, intents_, adaptation, nullptr, 0, kInputFormat,
                                        kOutputFormat, cmsFLAGS_NOCACHE);
    if (!xform_)
        return kCmmBadXform;
    splitPipeline();
    buildExactTables();
    cache_ = static_cast<CacheEntry *>(calloc((size_t)1 << kCacheBits, sizeof(CacheEntry)));
    if (!cache_) {
        cmsDeleteTransform(xform_);
        xform_ = nullptr;
        return kCmmBadXform;
    }
    return kCmmOk;
}

cmsBool KavriColourStage::capturePipeline(cmsPipeline **lut, cmsUInt32Number, cmsUInt32Number *inputFormat,
                                          cmsUInt32Number *outputFormat, cmsUInt32Number *)
{
    // Little CMS builds transforms of its own on the way (black points): only the pixel
    // formats of the stage mark its transform, which is built last.
    auto *self = static_cast<KavriColourStage *>(cmsGetContextUserData(cmsGetPipelineContextID(*lut)));
    if (self && *inputFormat == kInputFormat && *outputFormat == kOutputFormat) {
        if (self->captured_)
            cmsPipelineFree(self->captured_);
        self->captured_ = cmsPipelineDup(*lut);
    }
    return FALSE; // nothing changed: the search goes on as without the hook
}

void KavriColourStage::splitPipeline()
{
    // A float pipeline is evaluated stage by stage on float vectors, so evaluating the first
    // stage and then the rest gives the same numbers; per-channel curves on 256 raster values
    // are a table.  Anything else stays with the whole transform.
    if (!captured_ || cmsPipelineInputChannels(captured_) != 3 || cmsPipelineOutputChannels(captured_) != 3 ||
        cmsPipelineStageCount(captured_) < 2)
        return;
    cmsStage *first = cmsPipelineGetPtrToFirstStage(captured_);
    if (cmsStageType(first) != cmsSigCurveSetElemType || cmsStageInputChannels(first) != 3 ||
        cmsStageOutputChannels(first) != 3)
        return;
    cmsPipeline *head = cmsPipelineAlloc(ctx_, 3, 3);
    cmsPipeline *rest = cmsPipelineDup(captured_);
    cmsStage *firstCopy = cmsStageDup(first);
    bool ok = head && rest && firstCopy && cmsPipelineInsertStage(head, cmsAT_END, firstCopy);
    if (!ok && firstCopy && head)
        cmsStageFree(firstCopy);
    if (ok) {
        for (int v = 0; v < 256; v++) {
            float in[3] = {kUnitOfByte[v], kUnitOfByte[v], kUnitOfByte[v]}, out[3];
            cmsPipelineEvalFloat(in, out, head);
            for (int c = 0; c < 3; c++)
                firstStage_[c][v] = out[c];
        }
        cmsStage *unlinked = nullptr;
        cmsPipelineUnlinkStage(rest, cmsAT_BEGIN, &unlinked);
        if (unlinked)
            cmsStageFree(unlinked);
        ok = cmsPipelineInputChannels(rest) == 3 && cmsPipelineOutputChannels(rest) == 3;
    }
    if (head)
        cmsPipelineFree(head);
    if (ok)
        rest_ = rest;
    else if (rest)
        cmsPipelineFree(rest);
    // The split must be the transform: a grid of colours through both ways, float for float.
    for (int i = 0; rest_ && i < 6 * 6 * 6; i++) {
        int v[3] = {i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51};
        float whole[4] = {kUnitOfByte[v[0]], kUnitOfByte[v[1]], kUnitOfByte[v[2]], 0.0f};
        float in[3] = {firstStage_[0][v[0]], firstStage_[1][v[1]], firstStage_[2][v[2]]}, split[3];
        cmsDoTransform(xform_, whole, whole, 1);
        cmsPipelineEvalFloat(in, split, rest_);
        if (memcmp(whole, split, sizeof(split)) != 0) {
            cmsPipelineFree(rest_);
            rest_ = nullptr;
        }
    }
}

namespace {

// The 16-bit step that Little CMS's float evaluation of a tabulated curve takes its input
// to: v x 65535 + 0.5, saturated, then floored the library's fast way (through the 16.16
// fixed-point form of a double).  Any difference from the library shows in the check.
inline unsigned curve_step(float v)
{
    double d = v * 65535.0 + 0.5;
    if (d <= 0)
        return 0;
    if (d >= 65535.0)
        return 0xFFFF;
    double fixed = d - 32767.0 + 68719476736.0 * 1.5;
    uint64_t bits;
    memcpy(&bits, &fixed, sizeof(bits));
    int32_t low = (int32_t)(uint32_t)bits;
    return (uint16_t)((uint16_t)(low >> 16) + 32767);
}

} // namespace

void KavriColourStage::buildExactTables()
{
    // The pipeline of two matrix-shaper profiles: curves, one matrix, curves.
    if (!rest_ || cmsPipelineStageCount(captured_) != 3)
        return;
    cmsStage *matrix = cmsStageNext(cmsPipelineGetPtrToFirstStage(captured_));
    cmsStage *last = cmsStageNext(matrix);
    if (cmsStageType(matrix) != cmsSigMatrixElemType || cmsStageInputChannels(matrix) != 3 ||
        cmsStageOutputChannels(matrix) != 3 || cmsStageType(last) != cmsSigCurveSetElemType ||
        cmsStageInputChannels(last) != 3 || cmsStageOutputChannels(last) != 3)
        return;
    const auto *m = static_cast<const _cmsStageMatrixData *>(cmsStageData(matrix));
    const auto *curves = static_cast<const _cmsStageToneCurvesData *>(cmsStageData(last));
    if (!m || !m->Double || !curves || curves->nCurves != 3)
        return;
    ExactTables *t = static_cast<ExactTables *>(malloc(sizeof(ExactTables)));
    if (!t)
        return;

    // The matrix as the library evaluates it: each input float times a double, summed from
    // 0 in input order, plus the offset, to float.  The products depend on one raster byte.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            for (int v = 0; v < 256; v++)
                t->product[i][j][v] = firstStage_[j][v] * m->Double[i * 3 + j];
        t->offset[i] = m->Offset ? m->Offset[i] : 0.0;
    }
    t->hasOffset = m->Offset != nullptr;

    // A trailing curve evaluated in float quantizes its input to a 16-bit step, so its byte
    // is a table of the step, if every float of a step gives the same byte: the first and
    // the last float of each step are checked (the curve's output moves one way inside a step).
    auto curve_byte = [&](int c, float x) { return colour_byte(cmsEvalToneCurveFloat(curves->TheCurves[c], x)); };
    bool ok = true;
    float first = -FLT_MAX;
    for (unsigned step = 0; step <= 0xFFFF && ok; step++) {
        float next = FLT_MAX; // the first float of the next step
        if (step < 0xFFFF) {
            next = (float)((step + 0.5) / 65535.0);
            while (curve_step(next) > step)
                next = nextafterf(next, -FLT_MAX);
            while (curve_step(next) <= step)
                next = nextafterf(next, FLT_MAX);
        }
        float lastOfStep = step < 0xFFFF ? nextafterf(next, -FLT_MAX) : FLT_MAX;
        if (curve_step(first) != step || curve_step(lastOfStep) != step)
            ok = false;
        for (int c = 0; c < 3 && ok; c++) {
            t->byteOfStep[c][step] = curve_byte(c, first);
            ok = curve_byte(c, lastOfStep) == t->byteOfStep[c][step];
        }
        first = next;
    }
    exact_ = ok ? t : nullptr;

    // The tables must be the transform: a grid and a scatter of colours through both ways.
    uint32_t seed = 1;
    for (int i = 0; exact_ && i < 6 * 6 * 6 + 1024; i++) {
        unsigned char rgb[3] = {(unsigned char)(i / 36 * 51), (unsigned char)(i / 6 % 6 * 51), (unsigned char)(i % 6 * 51)};
        if (i >= 6 * 6 * 6) {
            seed = seed * 1664525u + 1013904223u;
            rgb[0] = (unsigned char)(seed >> 24), rgb[1] = (unsigned char)(seed >> 16), rgb[2] = (unsigned char)(seed >> 8);
        }
        float whole[4] = {kUnitOfByte[rgb[0]], kUnitOfByte[rgb[1]], kUnitOfByte[rgb[2]], 0.0f};
        cmsDoTransform(xform_, whole, whole, 1);
        unsigned char tabled[4];
        convertLineExact(rgb, tabled, 1);
        for (int c = 0; c < 3; c++)
            if (tabled[c] != colour_byte(whole[c]))
                exact_ = nullptr;
    }
    if (!exact_)
        free(t);
}

void KavriColourStage::convertLineExact(const unsigned char *raster, unsigned char *pixels, unsigned width) const
{
    const ExactTables &t = *exact_;
    uint32_t previous = 0;
    for (unsigned x = 0; x < width; x++) {
        const unsigned char *s = raster + 3 * (size_t)x;
        unsigned char *d = pixels + 4 * (size_t)x;
        uint32_t key = pixel_key(s);
        if (key == previous) {
            memcpy(d, d - 4, 4);
            continue;
        }
        previous = key;
        for (int i = 0; i < 3; i++) {
            double v = 0.0;
            v += t.product[i][0][s[0]];
            v += t.product[i][1][s[1]];
            v += t.product[i][2][s[2]];
            if (t.hasOffset)
                v += t.offset[i];
            d[i] = t.byteOfStep[i][curve_step((float)v)];
        }
        d[3] = 0;
    }
}

void KavriColourStage::Apply(float pixel[4])
{
    if (xform_)
        cmsDoTransform(xform_, pixel, pixel, 1);
}

namespace {

inline unsigned cache_slot(uint32_t key, unsigned bits) { return (key * 2654435761u) >> (32 - bits); }

} // namespace

void KavriColourStage::flushBatch(unsigned char *pixels)
{
    if (rest_) {
        for (unsigned i = 0; i < batchCount_; i++) {
            uint32_t k = batchKey_[i];
            float in[3] = {firstStage_[0][(k >> 16) & 0xFF], firstStage_[1][(k >> 8) & 0xFF], firstStage_[2][k & 0xFF]};
            cmsPipelineEvalFloat(in, batchIn_[i], rest_);
        }
    } else {
        // Little CMS evaluates a float transform pixel by pixel, with nothing carried from one
        // pixel to the next: one call for the batch gives the numbers of one call per pixel.
        cmsDoTransform(xform_, batchIn_, batchIn_, batchCount_);
    }
    for (unsigned i = 0; i < batchCount_; i++) {
        unsigned char *d = pixels + 4 * (size_t)batchAt_[i];
        CacheEntry &e = cache_[cache_slot(batchKey_[i], kCacheBits)];
        for (int c = 0; c < 3; c++)
            d[c] = e.rgb[c] = colour_byte(batchIn_[i][c]);
        e.key = batchKey_[i];
    }
    batchCount_ = 0;
}

void KavriColourStage::convertLine(const unsigned char *raster, unsigned char *pixels, unsigned width)
{
    if (!xform_) {
        for (unsigned x = 0; x < width; x++) {
            memcpy(pixels + 4 * (size_t)x, raster + 3 * (size_t)x, 3);
            pixels[4 * (size_t)x + 3] = 0;
        }
        return;
    }
    if (exact_) {
        convertLineExact(raster, pixels, width);
        return;
    }
    // Each colour goes through the transform once: a pixel equal to the one before is copied
    // (after the batches are done when that one is still queued), one seen before comes from
    // the cache, the rest are batched.
    uint32_t previous = 0;
    bool previousQueued = false, repeatsQueued = false;
    for (unsigned x = 0; x < width; x++) {
        const unsigned char *s = raster + 3 * (size_t)x;
        unsigned char *d = pixels + 4 * (size_t)x;
        d[3] = 0;
        uint32_t key = pixel_key(s);
        if (key == previous) {
            if (previousQueued)
                repeatsQueued = true;
            else
                memcpy(d, d - 4, 3);
            continue;
        }
        previous = key;
        const CacheEntry &e = cache_[cache_slot(key, kCacheBits)];
        if (e.key == key) {
            memcpy(d, e.rgb, 3);
            previousQueued = false;
            continue;
        }
        previousQueued = true;
        float *in = batchIn_[batchCount_];
        in[0] = kUnitOfByte[s[0]];
        in[1] = kUnitOfByte[s[1]];
        in[2] = kUnitOfByte[s[2]];
        in[3] = 0.0f;
        batchKey_[batchCount_] = key;
        batchAt_[batchCount_] = x;
        if (++batchCount_ == kBatch)
            flushBatch(pixels);
    }
    if (batchCount_)
        flushBatch(pixels);
    if (!repeatsQueued)
        return;
    for (unsigned x = 1; x < width; x++)
        if (memcmp(raster + 3 * (size_t)x, raster + 3 * (size_t)x - 3, 3) == 0)
            memcpy(pixels + 4 * (size_t)x, pixels + 4 * (size_t)x - 4, 3);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels a step with byte shuffles, where the processor has them; returns the pixels done.
__attribute__((target("ssse3"))) unsigned copy_line_ssse3(const unsigned char *raster, unsigned char *pixels,
                                                             unsigned width)
{
    // Output byte i of a group of four pixels takes source byte 3 * (i / 4) + i % 4, byte 3 of each pixel 0.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    unsigned x = 0;
    // Each 16-byte load reads 12 bytes of pixels: stop where the last one would pass the line.
    for (; (uint64_t)3 * x + 52 <= (uint64_t)3 * width; x += 16) {
        const unsigned char *src = raster + 3 * x;
        unsigned char *dst = pixels + 4 * x;
        for (int g = 0; g < 4; g++) {
            __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 12 * g));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * g), _mm_shuffle_epi8(in, spread));
        }
    }
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The whole line sixteen pixels a step with one byte permute each, where the processor has
// 512-bit ones; the last pixels are read and written through masks, so no byte past the line is.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void copy_line_512(const unsigned char *raster,
                                                                         unsigned char *pixels, unsigned width)
{
    // Output byte i takes source byte 3 * (i / 4) + i % 4; the mask leaves byte 3 of each pixel 0.
    static constexpr auto kSpread = [] {
        std::array<unsigned char, 64> t{};
        for (int i = 0; i < 64; i++)
            t[i] = (unsigned char)(3 * (i / 4) + i % 4);
        return t;
    }();
    __m512i spread;
    memcpy(&spread, kSpread.data(), sizeof(spread));
    const __mmask64 colour = 0x7777777777777777ull;
    unsigned x = 0;
    for (; x + 16 <= width; x += 16) {
        __m512i in = _mm512_maskz_loadu_epi8((1ull << 48) - 1, raster + 3 * (size_t)x);
        _mm512_storeu_si512(pixels + 4 * (size_t)x, _mm512_maskz_permutexvar_epi8(colour, spread, in));
    }
    if (x < width) {
        const unsigned rest = width - x; // 1 to 15 pixels
        __m512i in = _mm512_maskz_loadu_epi8((1ull << (3 * rest)) - 1, raster + 3 * (size_t)x);
        _mm512_mask_storeu_epi8(pixels + 4 * (size_t)x, (1ull << (4 * rest)) - 1,
                                _mm512_maskz_permutexvar_epi8(colour, spread, in));
    }
}
#endif

// The line as it is: RGB to 32-bit pixels with byte 3 zero.
void copy_line(const unsigned char *raster, unsigned char *pixels, unsigned width)
{
    unsigned x = 0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    static const bool widest = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    if (widest && ripimage::laneCap() >= 512)
        return copy_line_512(raster, pixels, width);
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        x = copy_line_ssse3(raster, pixels, width);
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four pixels from three words: RGBR GBRG BRGB become RGB0 RGB0 RGB0 RGB0.
    for (; x + 4 <= width; x += 4) {
        uint32_t w[3], p[4];
        memcpy(w, raster + 3 * x, sizeof(w));
        p[0] = w[0] & 0xFFFFFF;
        p[1] = (w[0] >> 24) | ((w[1] & 0xFFFF) << 8);
        p[2] = (w[1] >> 16) | ((w[2] & 0xFF) << 16);
        p[3] = w[2] >> 8;
        memcpy(pixels + 4 * x, p, sizeof(p));
    }
#endif
    for (; x < width; x++) {
        pixels[4 * x + 0] = raster[3 * x + 0];
        pixels[4 * x + 1] = raster[3 * x + 1];
        pixels[4 * x + 2] = raster[3 * x + 2];
        pixels[4 * x + 3] = 0;
    }
}

} // namespace

void kavriConvertLine(KavriColourStage &cmm, int performcmm, const unsigned char *raster, unsigned char *pixels,
                      unsigned width)
{
    if (performcmm)
        cmm.convertLine(raster, pixels, width);
    else
        copy_line(raster, pixels, width);
}

const char *kavriProfilePath(char (&buffer)[256], const char *name)
{
    // cupsd sets CUPS_DATADIR for every filter; without it the data directory of CUPS on Debian.
    const char *dir = getenv("CUPS_DATADIR");
    int n = snprintf(buffer, sizeof(buffer), "%s/profiles/%s", dir ? dir : "/usr/share/cups", name);
    return n > 0 && (size_t)n < sizeof(buffer) ? buffer : nullptr;
}

int kavriSetUpColourTransform(KavriColourStage &cmm)
{
    bool wanted = !Opt_DisableCMM &&
                  (strcasecmp(Opt_colormatching, "ICC") == 0 || strcasecmp(Opt_colormatching, "System") == 0);
    if (!wanted)
        return 0;

    int performcmm = 0;
    char source[256], destination[256];
    if (cmm.AddXform(kavriProfilePath(source, "sRGB.icm"), kIntentRelativeColorimetric) != kCmmOk)
        debug("Invalid source color profile!\n");
    else if (cmm.AddXform(kavriProfilePath(destination, "KT450cxCLR_O.icm"), kIntentProfileDefault) != kCmmOk)
        debug("Invalid destination color profile!\n");
    else
        performcmm = 1;
    if (cmm.Begin() != kCmmOk) {
        debug("Invalid profile--Begin() failed!\n");
        performcmm = 0;
    }
    return performcmm;
}
