// The ICC colour stage of the filter: every raster pixel from sRGB to the
// printer's colour space, on Little CMS, before the line reaches the RIP.
#pragma once

#include <stdint.h>

#include <lcms2.h>

// Rendering intents of KavriColourStage::AddXform.
constexpr unsigned kIntentRelativeColorimetric = 1;
constexpr unsigned kIntentProfileDefault = 0x3F3F3F3F; // the intent in the profile's header

// Status results of the stage's steps; 0 is success.
enum KavriCmmStatus {
    kCmmOk = 0,
    kCmmBadProfile = 1,   // the profile cannot be opened or cannot take its place in the chain
    kCmmBadXform = 2,     // the profiles added do not make a transform
    kCmmTooManyXforms = 3 // a source and a destination are all the stage takes
};

// 'UnitClip()' - v limited to 0..1; not-a-number counts as 0.
float UnitClip(float v);
// 'kavriColourByte()' - The byte of a transformed channel: integer part of UnitClip(v) x 255.0 + 0.5.
unsigned char kavriColourByte(float v);

// A two-profile transform with the three steps of a colour-management module:
// add the profiles with their intents, begin, apply to one pixel record in place.
// One object per job; nothing is allocated after Begin.
class KavriColourStage {
public:
    KavriColourStage();
    ~KavriColourStage();
    KavriColourStage(const KavriColourStage &) = delete;
    KavriColourStage &operator=(const KavriColourStage &) = delete;

    // 'AddXform()' - Opens the profile at path (null: a path that could not be formed) as the
    // source (first call) or the destination (second), with its intent; kCmmOk or the failure.
    KavriCmmStatus AddXform(const char *path, unsigned intent);
    // 'Begin()' - Builds the transform from the profiles added; kCmmOk or kCmmBadXform.
    KavriCmmStatus Begin();
    // 'Apply()' - One pixel record of four floats (red, green, blue, unused), output over input.
    void Apply(float pixel[4]);

    // 'convertLine()' - One raster line (3 bytes a pixel) to the RIP's pixel line (4 bytes a
    // pixel, byte 3 zero) through the transform: the bytes one Apply per pixel would give.
    void convertLine(const unsigned char *raster, unsigned char *pixels, unsigned width);
    // 'exact()' - True when Begin found a transform that its tables give exactly (a pair of
    // matrix-shaper profiles), so no pixel goes through the float pipeline.
    bool exact() const { return exact_ != nullptr; }

private:
    // Transforms the pixels queued in the batch and stores their bytes and cache entries.
    void flushBatch(unsigned char *pixels);
    // Keeps a copy of the pipeline Little CMS builds for the transform (an optimisation hook
    // of the stage's own context that changes nothing).
    static cmsBool capturePipeline(cmsPipeline **lut, cmsUInt32Number, cmsUInt32Number *, cmsUInt32Number *,
                                   cmsUInt32Number *);
    // Splits off the pipeline's leading per-channel curves as tables of the 256 raster values.
    void splitPipeline();
    // Builds the exact tables of a curves-matrix-curves pipeline, checked against the transform.
    void buildExactTables();
    // One line through the exact tables.
    void convertLineExact(const unsigned char *raster, unsigned char *pixels, unsigned width) const;

    static constexpr unsigned kBatch = 256;     // pixels a transform call takes at most
    static constexpr unsigned kCacheBits = 14;  // direct-mapped cache of 16384 colours

    struct CacheEntry {
        uint32_t key; // 0x01RRGGBB when filled, 0 when empty
        unsigned char rgb[3];
    };

    cmsContext ctx_ = nullptr;
    cmsHPROFILE profiles_[2] = {};
    cmsUInt32Number intents_[2] = {};
    int count_ = 0;
    cmsHTRANSFORM xform_ = nullptr;
    cmsPipeline *captured_ = nullptr; // the transform's pipeline, as Little CMS evaluates it
    cmsPipeline *rest_ = nullptr;     // its stages after the leading curves, when split
    float firstStage_[3][256] = {};   // the leading curves' outputs for each raster value

    // A matrix-shaper pair's transform as Little CMS evaluates it in float, in tables: the
    // matrix's products of each leading curve's 256 outputs, summed in the library's order,
    // and each trailing curve's output byte for each 16-bit step it quantizes its input to.
    struct ExactTables {
        double product[3][3][256]; // [output][input][raster value]
        double offset[3];
        bool hasOffset;
        unsigned char byteOfStep[3][65536];
    };
    ExactTables *exact_ = nullptr;

    CacheEntry *cache_ = nullptr;
    float batchIn_[kBatch][4] = {};
    uint32_t batchKey_[kBatch] = {};
    unsigned batchAt_[kBatch] = {};
    unsigned batchCount_ = 0;
};

// 'kavriProfilePath()' - "<data directory>/profiles/<name>" in a buffer of 256 bytes, the data
// directory $CUPS_DATADIR or /usr/share/cups; null when it does not fit (never a cut path).
const char *kavriProfilePath(char (&buffer)[256], const char *name);

// 'kavriConvertLine()' - One raster line (3 bytes a pixel) to the RIP's pixel line (4 bytes a
// pixel, byte 3 zero): through the stage when performcmm is 1, else the raster's bytes as they are.
void kavriConvertLine(KavriColourStage &cmm, int performcmm, const unsigned char *raster, unsigned char *pixels,
                      unsigned width);

// 'kavriSetUpColourTransform()' - Adds the profiles and begins the transform when the job
// options ask for ICC colour management, with the set-up messages; returns performcmm (1 when
// the transform is usable, else 0).  The caller logs the result.
int kavriSetUpColourTransform(KavriColourStage &cmm);
