// The drawing, escape and colour-transform entry points of the driver table,
// called through the table on a device built by DrvEnablePDEV and
// DrvEnableSurface.
//
// The engine services below stand in for the platform's: defined in the test
// program, they take the place of the library's own for every call the library
// makes, so a test sees what reaches the engine and can let a call succeed.
// They answer FALSE, as the platform's do, unless a test says otherwise.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/device.h"
#include "rip/core/devmode.h"
#include "rip/core/draw.h"
#include "rip/core/memory_file.h"
#include "rip/core/page_flow.h"
#include "rip/image/image.h"
#include "tests/support/device_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// One call that reached an engine service, with the brushes as the engine saw them.
struct EngineCall {
    std::string service;
    SURFOBJ *pso = nullptr;
    CLIPOBJ *pco = nullptr;
    XLATEOBJ *pxlo = nullptr;
    RECTL *prcl = nullptr;
    ULONG rop = 0; // raster operation or mix
    const BRUSHOBJ *brush = nullptr, *brush2 = nullptr;
    KavriBrushColor color = {}, color2 = {};
};

// One run of the surface colour hook.
struct SurfaceTranslation {
    SURFOBJ *pso;
    XLATEOBJ *pxlo;
    CLIPOBJ *pco;
    RECTL *prcl;
    RECTL rect; // the rectangle's values at the call
};

struct FakeEngine {
    BOOL result = FALSE;
    std::vector<EngineCall> calls;
    std::vector<SurfaceTranslation> translations;
};

FakeEngine gEngine;

EngineCall &Record(const char *service, SURFOBJ *pso, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, ULONG rop,
                   BRUSHOBJ *brush, BRUSHOBJ *brush2 = nullptr)
{
    EngineCall c;
    c.service = service;
    c.pso = pso;
    c.pco = pco;
    c.pxlo = pxlo;
    c.prcl = prcl;
    c.rop = rop;
    c.brush = brush;
    c.brush2 = brush2;
    // The brush the engine gets may live only for the call: keep its words.
    if (brush)
        c.color = *reinterpret_cast<const KavriBrushColor *>(brush);
    if (brush2)
        c.color2 = *reinterpret_cast<const KavriBrushColor *>(brush2);
    gEngine.calls.push_back(c);
    return gEngine.calls.back();
}

} // namespace

extern "C" {

BOOL EngBitBlt(SURFOBJ *pso, SURFOBJ *, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, POINTL *, POINTL *,
               BRUSHOBJ *pbo, POINTL *, ULONG rop4)
{
    Record("EngBitBlt", pso, pco, pxlo, prcl, rop4, pbo);
    return gEngine.result;
}
BOOL EngStretchBlt(SURFOBJ *pso, SURFOBJ *, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, void *, POINTL *, RECTL *prcl,
                   RECTL *, POINTL *, ULONG iMode)
{
    Record("EngStretchBlt", pso, pco, pxlo, prcl, iMode, nullptr);
    return gEngine.result;
}
BOOL EngStretchBltROP(SURFOBJ *pso, SURFOBJ *, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, void *, POINTL *,
                      RECTL *prcl, RECTL *, POINTL *, ULONG, BRUSHOBJ *pbo, DWORD rop4)
{
    Record("EngStretchBltROP", pso, pco, pxlo, prcl, rop4, pbo);
    return gEngine.result;
}
BOOL EngAlphaBlend(SURFOBJ *pso, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, RECTL *, BLENDOBJ *)
{
    Record("EngAlphaBlend", pso, pco, pxlo, prcl, 0, nullptr);
    return gEngine.result;
}
BOOL EngTransparentBlt(SURFOBJ *pso, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, RECTL *, ULONG iTrans,
                       ULONG)
{
    Record("EngTransparentBlt", pso, pco, pxlo, prcl, iTrans, nullptr);
    return gEngine.result;
}
BOOL EngCopyBits(SURFOBJ *pso, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, POINTL *)
{
    Record("EngCopyBits", pso, pco, pxlo, prcl, 0, nullptr);
    return gEngine.result;
}
BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG, LONG, LONG, LONG, RECTL *prcl, ULONG mix)
{
    Record("EngLineTo", pso, pco, nullptr, prcl, mix, pbo);
    return gEngine.result;
}
BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *, CLIPOBJ *pco, void *, BRUSHOBJ *pbo, POINTL *, LINEATTRS *, ULONG mix)
{
    Record("EngStrokePath", pso, pco, nullptr, nullptr, mix, pbo);
    return gEngine.result;
}
BOOL EngFillPath(SURFOBJ *pso, PATHOBJ *, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *, ULONG mix, FLONG)
{
    Record("EngFillPath", pso, pco, nullptr, nullptr, mix, pbo);
    return gEngine.result;
}
// brush: the stroke brush, brush2: the fill brush.
BOOL EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *, CLIPOBJ *pco, void *, BRUSHOBJ *pboStroke, LINEATTRS *,
                          BRUSHOBJ *pboFill, POINTL *, ULONG mixFill, FLONG)
{
    Record("EngStrokeAndFillPath", pso, pco, nullptr, nullptr, mixFill, pboStroke, pboFill);
    return gEngine.result;
}

// Watched on its way to the library's own hook.
BOOL OemIcmColorTranslateSurfObj(SURFOBJ *pso, XLATEOBJ *pxlo, CLIPOBJ *pco, RECTL *prcl)
{
    gEngine.translations.push_back({pso, pxlo, pco, prcl, prcl ? *prcl : RECTL{}});
    using Hook = BOOL (*)(SURFOBJ *, XLATEOBJ *, CLIPOBJ *, RECTL *);
    static Hook real = reinterpret_cast<Hook>(dlsym(RTLD_NEXT, "OemIcmColorTranslateSurfObj"));
    return real ? real(pso, pxlo, pco, prcl) : FALSE;
}

} // extern "C"

namespace {

// The entry point of the driver table with the given index, typed like the function F.
template <typename F> F *Entry(F *, ULONG index)
{
    DRVENABLEDATA ded = {};
    if (!DrvEnableDriver(DDI_DRIVER_VERSION, sizeof ded, &ded))
        return nullptr;
    for (ULONG i = 0; i < ded.c; i++)
        if (ded.pdrvfn[i].iFunc == index)
            return reinterpret_cast<F *>(ded.pdrvfn[i].pfn);
    return nullptr;
}

#define TABLE(name) Entry(name, INDEX_##name)

// Stand-ins for the objects a host passes through: never looked into.
CLIPOBJ *const kClip = reinterpret_cast<CLIPOBJ *>(0x1000);
XLATEOBJ *const kXlate = reinterpret_cast<XLATEOBJ *>(0x2000);

BRUSHOBJ *Brush(KavriBrushColor &b) { return reinterpret_cast<BRUSHOBJ *>(&b); }

bool SameRect(const RECTL &a, const RECTL &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A pass-through input: the 16-bit count, little-endian, then the bytes.
Bytes Input(const Bytes &payload)
{
    Bytes in(payload.size() + 2);
    in[0] = (BYTE)payload.size();
    in[1] = (BYTE)(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), in.begin() + 2);
    return in;
}

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A command in its packet: ESC _ 0 0, the length most significant byte first, the bytes.
Bytes Packet(const Bytes &body)
{
    const DWORD n = (DWORD)body.size();
    return Cat({{0x1B, '_', '0', '0', (BYTE)(n >> 24), (BYTE)(n >> 16), (BYTE)(n >> 8), (BYTE)n}, body});
}

struct DrawingDevice : ::testing::Test {
    HANDLE h = nullptr;
    PDEV *pdev = nullptr;
    SURFOBJ *so = nullptr;
    GDIINFO gi;
    DEVINFO di;

    void SetUp() override
    {
        gEngine = FakeEngine{};
        ASSERT_TRUE(OpenPrinterW(L"KT450cx", &h, nullptr));
    }
    void TearDown() override
    {
        if (pdev) {
            TABLE(DrvDisableSurface)(pdev);
            TABLE(DrvDisablePDEV)(pdev);
        }
        ClosePrinter(h);
        gEngine = FakeEngine{};
    }
    // A device of the default record; edit changes its settings before the surface is made.
    void Enable(void (*edit)(DevMode &) = nullptr)
    {
        pdev = TABLE(DrvEnablePDEV)(nullptr, nullptr, 0, nullptr, sizeof gi, reinterpret_cast<ULONG *>(&gi),
                                    sizeof di, &di, nullptr, nullptr, h);
        ASSERT_NE(pdev, nullptr);
        if (edit)
            edit(pdev->devmode);
        HSURF hs = TABLE(DrvEnableSurface)(pdev);
        ASSERT_NE(hs, nullptr);
        so = EngLockSurface(hs);
        ASSERT_EQ(so->dhpdev, pdev);
    }

    ULONG Escape(ULONG esc, const Bytes &in) { return Escape(esc, in.data(), (ULONG)in.size()); }
    ULONG Escape(ULONG esc, const void *in, ULONG cj)
    {
        return TABLE(DrvEscape)(so, esc, cj, const_cast<void *>(in), 0, nullptr);
    }
    ULONG Query(WORD esc) { return Escape(QUERYESCSUPPORT, &esc, sizeof esc); }

    OemFile *PassThruFile() { return reinterpret_cast<OemFile *>(pdev->passThruBufs.pBuffers); }
    // Everything the pass-through file holds.
    Bytes PassThruBytes()
    {
        Bytes out;
        OemFile *f = PassThruFile();
        OemFileRewind(f);
        BYTE *p;
        DWORD n;
        while (OemFileReadBlock(f, &p, &n) && n)
            out.insert(out.end(), p, p + n);
        return out;
    }
    std::string Track(DWORD t)
    {
        return reinterpret_cast<const char *>(pdev->magTrackBufs.pBuffers + (t - 1) * pdev->magTrackBufs.elemSize);
    }
};

// ---- drawing calls ----

struct RopCase {
    ULONG rop4;
    bool brushTranslated;   // the engine gets a translated copy of the brush
    bool surfaceTranslated; // the destination is translated after success
};

// Only a plain three-part operation (equal bytes) is classified.
const RopCase kRopCases[] = {
    {0xCCCC, false, true},  {0x0000, false, true},  {0xFFFF, false, true},  {0x5A5A, true, false},
    {0xC0C0, true, false},  {0xFBFB, true, false},  {0xF0F0, true, false},  {0x6666, false, false},
    {0xF0CC, false, false}, {0xCCF0, false, false}, {0xAAAA, false, false},
};

TEST_F(DrawingDevice, RasterOperationsChooseBrushOrSurfaceTranslation)
{
    Enable();
    for (BOOL engineResult : {FALSE, TRUE}) {
        for (const RopCase &c : kRopCases) {
            SCOPED_TRACE(::testing::Message() << "rop4 0x" << std::hex << c.rop4 << " engine " << engineResult);
            gEngine = FakeEngine{};
            gEngine.result = engineResult;
            KavriBrushColor brush = {0x00FF0000, 0x11111111, 0x22222222};
            RECTL dst = {30, 40, 10, 20}; // out of order on purpose
            POINTL org = {0, 0};

            EXPECT_EQ(TABLE(DrvBitBlt)(so, nullptr, nullptr, kClip, kXlate, &dst, nullptr, nullptr, Brush(brush),
                                       &org, c.rop4),
                      engineResult);
            EXPECT_EQ(TABLE(DrvStretchBltROP)(so, nullptr, nullptr, kClip, kXlate, nullptr, nullptr, &dst, nullptr,
                                              nullptr, 3, Brush(brush), c.rop4),
                      engineResult);

            ASSERT_EQ(gEngine.calls.size(), 2u);
            const char *services[] = {"EngBitBlt", "EngStretchBltROP"};
            for (int i = 0; i < 2; i++) {
                const EngineCall &call = gEngine.calls[i];
                EXPECT_EQ(call.service, services[i]);
                EXPECT_EQ(call.pso, so);
                EXPECT_EQ(call.pco, kClip);
                EXPECT_EQ(call.pxlo, kXlate);
                EXPECT_EQ(call.prcl, &dst);
                EXPECT_EQ(call.rop, c.rop4);
                if (c.brushTranslated) {
                    EXPECT_NE(call.brush, Brush(brush)); // a copy, with the same three words
                    EXPECT_EQ(call.color.dwColor, 0x00FF0000u);
                    EXPECT_EQ(call.color.dwWord1, 0x11111111u);
                    EXPECT_EQ(call.color.dwWord2, 0x22222222u);
                } else {
                    EXPECT_EQ(call.brush, Brush(brush));
                }
            }

            if (c.surfaceTranslated && engineResult) {
                ASSERT_EQ(gEngine.translations.size(), 2u);
                // The bit-block transfer's rectangle goes as it is; the stretch's is put in
                // order and takes its right and bottom edges in.
                EXPECT_EQ(gEngine.translations[0].prcl, &dst);
                EXPECT_TRUE(SameRect(gEngine.translations[1].rect, {10, 20, 31, 41}));
                for (const SurfaceTranslation &t : gEngine.translations) {
                    EXPECT_EQ(t.pso, so);
                    EXPECT_EQ(t.pxlo, kXlate);
                    EXPECT_EQ(t.pco, kClip);
                }
            } else {
                EXPECT_TRUE(gEngine.translations.empty());
            }
            EXPECT_TRUE(SameRect(dst, {30, 40, 10, 20})); // the caller's rectangle is left alone
        }
    }
}

TEST_F(DrawingDevice, PatternOperationWithoutBrushPassesNoBrush)
{
    Enable();
    RECTL dst = {0, 0, 5, 5};
    EXPECT_FALSE(TABLE(DrvBitBlt)(so, nullptr, nullptr, nullptr, nullptr, &dst, nullptr, nullptr, nullptr, nullptr,
                                  0xF0F0));
    ASSERT_EQ(gEngine.calls.size(), 1u);
    EXPECT_EQ(gEngine.calls[0].brush, nullptr);
}

using BlitCall = BOOL (*)(SURFOBJ *so, RECTL *dst);

struct BlitCase {
    const char *service;
    BlitCall call;
    RECTL dst;
    RECTL translated; // the rectangle the colour hook runs over after success
};

const BlitCase kBlitCases[] = {
    {"EngStretchBlt",
     [](SURFOBJ *so, RECTL *dst) {
         return TABLE(DrvStretchBlt)(so, nullptr, nullptr, kClip, kXlate, nullptr, nullptr, dst, nullptr, nullptr, 4);
     },
     {100, 7, 50, 3}, {50, 3, 101, 8}},
    {"EngStretchBlt",
     [](SURFOBJ *so, RECTL *dst) {
         return TABLE(DrvStretchBlt)(so, nullptr, nullptr, kClip, kXlate, nullptr, nullptr, dst, nullptr, nullptr, 4);
     },
     {1, 2, 3, 4}, {1, 2, 4, 5}},
    {"EngTransparentBlt",
     [](SURFOBJ *so, RECTL *dst) {
         return TABLE(DrvTransparentBlt)(so, nullptr, kClip, kXlate, dst, nullptr, 0xFFFFFF, 0);
     },
     {9, 8, 7, 6}, {9, 8, 7, 6}},
    {"EngCopyBits",
     [](SURFOBJ *so, RECTL *dst) { return TABLE(DrvCopyBits)(so, nullptr, kClip, kXlate, dst, nullptr); },
     {9, 8, 7, 6}, {9, 8, 7, 6}},
    {"EngAlphaBlend",
     [](SURFOBJ *so, RECTL *dst) { return TABLE(DrvAlphaBlend)(so, nullptr, kClip, kXlate, dst, nullptr, nullptr); },
     {1, 2, 3, 4}, {1, 2, 3, 4}},
};

TEST_F(DrawingDevice, BlitsTranslateTheDestinationOnlyAfterSuccess)
{
    Enable();
    for (const BlitCase &c : kBlitCases) {
        for (BOOL engineResult : {FALSE, TRUE}) {
            SCOPED_TRACE(::testing::Message() << c.service << " engine " << engineResult);
            gEngine = FakeEngine{};
            gEngine.result = engineResult;
            RECTL dst = c.dst;
            EXPECT_EQ(c.call(so, &dst), engineResult);
            ASSERT_EQ(gEngine.calls.size(), 1u);
            EXPECT_EQ(gEngine.calls[0].service, c.service);
            EXPECT_EQ(gEngine.calls[0].pso, so);
            EXPECT_EQ(gEngine.calls[0].prcl, &dst);
            if (!engineResult) {
                EXPECT_TRUE(gEngine.translations.empty());
                continue;
            }
            ASSERT_EQ(gEngine.translations.size(), 1u);
            const SurfaceTranslation &t = gEngine.translations[0];
            EXPECT_EQ(t.pso, so);
            EXPECT_EQ(t.pxlo, kXlate);
            EXPECT_EQ(t.pco, kClip);
            EXPECT_TRUE(SameRect(t.rect, c.translated));
            EXPECT_TRUE(SameRect(dst, c.dst));
        }
    }
}

TEST_F(DrawingDevice, StretchWithoutDestinationTranslatesNoRectangle)
{
    Enable();
    gEngine.result = TRUE;
    EXPECT_TRUE(TABLE(DrvStretchBlt)(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 4));
    ASSERT_EQ(gEngine.translations.size(), 1u);
    EXPECT_EQ(gEngine.translations[0].prcl, nullptr);
}

TEST_F(DrawingDevice, LinesAndPathsGetTranslatedCopiesOfTheirBrushes)
{
    Enable();
    gEngine.result = TRUE;
    KavriBrushColor red = {0x00FF0000, 7, 8}, blue = {0x000000FF, 9, 10};
    const KavriBrushColor redBefore = red;
    RECTL bounds = {0, 0, 10, 10};

    EXPECT_TRUE(TABLE(DrvLineTo)(so, kClip, Brush(red), 0, 0, 9, 9, &bounds, 0x0D0D));
    EXPECT_TRUE(TABLE(DrvStrokePath)(so, nullptr, kClip, nullptr, Brush(red), nullptr, nullptr, 0x0D0D));
    EXPECT_TRUE(TABLE(DrvFillPath)(so, nullptr, kClip, Brush(red), nullptr, 0x0D0D, 1));
    EXPECT_TRUE(TABLE(DrvStrokeAndFillPath)(so, nullptr, kClip, nullptr, Brush(blue), nullptr, Brush(red), nullptr,
                                            0x0D0D, 1));
    ASSERT_EQ(gEngine.calls.size(), 4u);
    const char *services[] = {"EngLineTo", "EngStrokePath", "EngFillPath", "EngStrokeAndFillPath"};
    for (int i = 0; i < 4; i++) {
        const EngineCall &c = gEngine.calls[i];
        SCOPED_TRACE(services[i]);
        EXPECT_EQ(c.service, services[i]);
        EXPECT_EQ(c.pso, so);
        EXPECT_EQ(c.pco, kClip);
        EXPECT_EQ(c.rop, 0x0D0Du);
        EXPECT_NE(c.brush, nullptr);
        EXPECT_NE(c.brush, Brush(red));
        EXPECT_NE(c.brush, Brush(blue));
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(gEngine.calls[i].color.dwColor, 0x00FF0000u);
        EXPECT_EQ(gEngine.calls[i].color.dwWord1, 7u);
        EXPECT_EQ(gEngine.calls[i].color.dwWord2, 8u);
    }
    // Each brush of the combined call goes to its own slot.
    const EngineCall &both = gEngine.calls[3];
    EXPECT_EQ(both.color.dwColor, 0x000000FFu);
    EXPECT_EQ(both.color.dwWord2, 10u);
    EXPECT_NE(both.brush2, nullptr);
    EXPECT_NE(both.brush2, both.brush);
    EXPECT_EQ(both.color2.dwColor, 0x00FF0000u);
    EXPECT_EQ(both.color2.dwWord1, 7u);
    EXPECT_EQ(0, memcmp(&red, &redBefore, sizeof red));
    // No surface translation belongs to these calls.
    EXPECT_TRUE(gEngine.translations.empty());

    // Without brushes the engine gets none.
    gEngine = FakeEngine{};
    EXPECT_FALSE(TABLE(DrvFillPath)(so, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 1));
    EXPECT_FALSE(TABLE(DrvStrokeAndFillPath)(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_EQ(gEngine.calls.size(), 2u);
    EXPECT_EQ(gEngine.calls[0].brush, nullptr);
    EXPECT_EQ(gEngine.calls[1].brush, nullptr);
    EXPECT_EQ(gEngine.calls[1].brush2, nullptr);
}

// ---- escape queries ----

TEST_F(DrawingDevice, EscapeQueryAnswersForQueryAndPassThrough)
{
    Enable();
    EXPECT_EQ(Query(QUERYESCSUPPORT), 1u);
    EXPECT_EQ(Query(PASSTHROUGH), 1u); // the default record encodes: one pass-through file
    for (WORD other : {0, 7, 9, 18, 20, 0x1013})
        EXPECT_EQ(Query(other), 0u) << other;
    // The number is 16 bits: a shorter input asks for nothing.
    const BYTE one = PASSTHROUGH;
    EXPECT_EQ(Escape(QUERYESCSUPPORT, &one, 1), 0u);
    EXPECT_EQ(Escape(QUERYESCSUPPORT, nullptr, 2), 0u);
}

TEST_F(DrawingDevice, EscapeQueryOnDeviceWithoutPassThroughFileAnswersZero)
{
    Enable([](DevMode &dm) {
        dm.dwPageCaps &= ~0x8000u;      // no magnetic encoder
        dm.dwFeatureFlags &= ~0x1000u;  // no pass-through data
    });
    EXPECT_EQ(pdev->passThruBufs.count, 0u);
    EXPECT_EQ(Query(PASSTHROUGH), 0u);
    EXPECT_EQ(Query(QUERYESCSUPPORT), 1u);
    // Pass-through data is then not kept: nothing taken, no failure.
    EXPECT_EQ(Escape(PASSTHROUGH, Input({1, 2, 3})), 0u);
}

TEST_F(DrawingDevice, EscapesOtherThanTheQueryNeedAValidSurface)
{
    Enable();
    const Bytes in = Input({1, 2, 3});
    SURFOBJ broken = *so;
    broken.iBitmapFormat = BMF_1BPP;
    for (SURFOBJ *bad : {static_cast<SURFOBJ *>(nullptr), &broken}) {
        SetLastError(0);
        EXPECT_EQ(TABLE(DrvEscape)(bad, PASSTHROUGH, (ULONG)in.size(), const_cast<BYTE *>(in.data()), 0, nullptr),
                  (ULONG)-1);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
        EXPECT_EQ(TABLE(DrvEscape)(bad, 4096, 0, nullptr, 0, nullptr), (ULONG)-1);
    }
    // The query needs no surface to answer for itself, and knows no device without one.
    WORD esc = QUERYESCSUPPORT;
    EXPECT_EQ(TABLE(DrvEscape)(nullptr, QUERYESCSUPPORT, 2, &esc, 0, nullptr), 1u);
    esc = PASSTHROUGH;
    EXPECT_EQ(TABLE(DrvEscape)(nullptr, QUERYESCSUPPORT, 2, &esc, 0, nullptr), 0u);
    // An escape the device does not know: 0 on a valid surface.
    EXPECT_EQ(Escape(4096, in), 0u);
    EXPECT_EQ(OemFileGetSize(PassThruFile()), 0u);
}

// ---- pass-through data ----

TEST_F(DrawingDevice, PassThroughBytesAreAppendedToThePassThroughFile)
{
    Enable();
    EXPECT_EQ(Escape(PASSTHROUGH, Input({0x1B, 0x00, 0x02, 0x6D, 0x31})), 7u);
    EXPECT_EQ(Escape(PASSTHROUGH, Input({0xAA, 0x00, 0xBB})), 5u);
    EXPECT_EQ(Escape(PASSTHROUGH, Input({})), 2u);
    // Bytes beyond the count are not part of the data.
    Bytes longer = Input({0xCC});
    longer.push_back(0xDD);
    EXPECT_EQ(Escape(PASSTHROUGH, longer), 3u);
    EXPECT_EQ(PassThruBytes(), (Bytes{0x1B, 0x00, 0x02, 0x6D, 0x31, 0xAA, 0x00, 0xBB, 0xCC}));
}

TEST_F(DrawingDevice, PassThroughWriteThatFailsIsReported)
{
    Enable();
    // 65535 bytes outgrow the file's first block; the second one cannot be had.
    const Bytes big(65535, 0x77);
    KavriPlatformFailAllocation(1);
    EXPECT_EQ(Escape(PASSTHROUGH, Input(big)), (ULONG)-1);
    KavriPlatformFailAllocation(0);
    EXPECT_EQ(Escape(PASSTHROUGH, Input({0x01})), 3u);
}

TEST_F(DrawingDevice, MalformedPassThroughInputIsRefused)
{
    Enable();
    struct Case {
        const char *name;
        Bytes in;
    };
    Bytes announcesTen = Input(Bytes(8, 0x41));
    announcesTen[0] = 10; // ten bytes announced, eight there: size 10
    const Case cases[] = {
        {"size 1", {0x01}},
        {"size 0", {}},
        {"count beyond the input", announcesTen},
        {"count 1, no byte", {0x01, 0x00}},
        {"count 0x0100 in the high byte", {0x00, 0x01, 0x41, 0x42}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(Escape(PASSTHROUGH, c.in.data(), (ULONG)c.in.size()), (ULONG)-1);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    }
    SetLastError(0);
    EXPECT_EQ(Escape(PASSTHROUGH, nullptr, 6), (ULONG)-1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(OemFileGetSize(PassThruFile()), 0u);
}

TEST_F(DrawingDevice, InputBinSelectionSetsItsStateBitAndStoresNothing)
{
    Enable();
    ASSERT_EQ(pdev->dwState & 0x60u, 0u);
    Escape(PASSTHROUGH, Input({0x1B, 'U', '2', 'H'}));
    EXPECT_EQ(pdev->dwState & 0x60u, 0x40u);
    Escape(PASSTHROUGH, Input({0x1B, 'U', '1', 'H'}));
    EXPECT_EQ(pdev->dwState & 0x60u, 0x60u);
    EXPECT_EQ(OemFileGetSize(PassThruFile()), 0u);

    // Near misses are data like any other.
    EXPECT_EQ(Escape(PASSTHROUGH, Input({0x1B, 'U', '3', 'H'})), 6u);
    EXPECT_EQ(Escape(PASSTHROUGH, Input({0x1B, 'U', '1', 'H', 0})), 7u);
    EXPECT_EQ(PassThruBytes(), (Bytes{0x1B, 'U', '3', 'H', 0x1B, 'U', '1', 'H', 0}));

    // A new page forgets the selection and the data.
    ASSERT_TRUE(DrvStartDoc(so, L"bins", 1));
    ASSERT_TRUE(DrvStartPage(so));
    EXPECT_EQ(pdev->dwState & 0x60u, 0u);
    EXPECT_EQ(OemFileGetSize(PassThruFile()), 0u);
}

TEST_F(DrawingDevice, TrackTextThroughPassThroughReplacesTheTrack)
{
    Enable();
    ASSERT_EQ(Escape(PASSTHROUGH, Input(Text("~1%LONGER TEXT?"))), 17u);
    ASSERT_EQ(Track(1), "%LONGER TEXT?");
    // d text bytes give d + 4: the count, the tilde and the digit included.
    EXPECT_EQ(Escape(PASSTHROUGH, Input(Text("~1%AB?"))), 8u);
    EXPECT_EQ(Track(1), "%AB?");
    EXPECT_EQ(Escape(PASSTHROUGH, Input(Text("~3;9?"))), 7u);
    EXPECT_EQ(Track(3), ";9?");
    EXPECT_EQ(Track(2), "");
    EXPECT_EQ(Track(1), "%AB?");

    // The copy ends after a NUL; the result still counts every byte of the input.
    EXPECT_EQ(Escape(PASSTHROUGH, Input({'~', '2', 'A', 'B', 0, 'C', 'D'})), 9u);
    EXPECT_EQ(Track(2), "AB");
    const BYTE *t2 = pdev->magTrackBufs.pBuffers + pdev->magTrackBufs.elemSize;
    EXPECT_EQ(t2[3], 0); // the NUL written after the copied one
    // At most 127 text bytes are taken.
    EXPECT_EQ(Escape(PASSTHROUGH, Input(Cat({Text("~2"), Bytes(200, 'x')}))), 131u);
    EXPECT_EQ(Track(2), std::string(127, 'x'));
    // None of it went to the pass-through file.
    EXPECT_EQ(OemFileGetSize(PassThruFile()), 0u);
}

TEST_F(DrawingDevice, InputsThatAreNotTrackTextGoToThePassThroughFile)
{
    Enable();
    const Bytes notTrack[] = {
        Text("~4AB"), Text("~0AB"), Text("-1AB"), Text("~1"), Text("~"), {},
    };
    Bytes expected;
    for (const Bytes &payload : notTrack) {
        EXPECT_EQ(Escape(PASSTHROUGH, Input(payload)), payload.size() + 2);
        expected.insert(expected.end(), payload.begin(), payload.end());
    }
    EXPECT_EQ(PassThruBytes(), expected);
    for (DWORD t = 1; t <= 3; t++)
        EXPECT_EQ(Track(t), "");
}

TEST_F(DrawingDevice, TrackTextOnDeviceWithoutEncoderIsPlainData)
{
    Enable([](DevMode &dm) { dm.dwPageCaps &= ~0x8000u; }); // pass-through data stays allowed
    ASSERT_EQ(pdev->magTrackBufs.count, 0u);
    ASSERT_EQ(pdev->passThruBufs.count, 1u);
    EXPECT_EQ(Escape(PASSTHROUGH, Input(Text("~1AB"))), 6u);
    EXPECT_EQ(PassThruBytes(), Text("~1AB"));
}

// Settings changed after the surface was made leave the families as they were made.
TEST_F(DrawingDevice, FamiliesMissingForLaterSettingsRefuseTheData)
{
    Enable([](DevMode &dm) {
        dm.dwPageCaps &= ~0x8000u;
        dm.dwFeatureFlags &= ~0x1000u;
    });
    pdev->devmode.dwFeatureFlags |= 0x1000u; // pass-through wanted now, but no file was made
    SetLastError(0);
    EXPECT_EQ(Escape(PASSTHROUGH, Input({1, 2})), (ULONG)-1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);

    pdev->devmode.dwPageCaps |= 0x8000u; // an encoder now, but no track buffers
    SetLastError(0);
    EXPECT_EQ(Escape(PASSTHROUGH, Input(Text("~1AB"))), (ULONG)-1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

// ---- pass-through data on the card ----

struct CardCase {
    const char *name;
    std::vector<Bytes> payloads;
    Bytes magneticData; // the packet body after the coercivity packet, empty for none
};

const CardCase kCardCases[] = {
    {"two escapes of raw bytes",
     {{0x1B, 0x00, 0x02, 0x6D, 0x31, 0xD2, 0x02, 0x01, 0x02}, {0xAA, 0xBB}},
     {0x1B, 0x00, 0x02, 0x6D, 0x31, 0xD2, 0x02, 0x01, 0x02, 0xAA, 0xBB}},
    // Track 2 ";123?" at 75 bpi, even LRC, 5-bit characters with odd parity.
    {"track text", {Text("~2;123?")}, {0x1B, 0x00, 0x02, 0x6D, 0x32, 0x4B, 0x07, 0x00, 0x00, 0xC0, 0x0A, 0x62, 0x7E, 0x02}},
    // Collected bytes go out in place of the encoded tracks.
    {"track text and raw bytes", {Text("~2;123?"), {0x01, 0x02, 0x03}}, {0x01, 0x02, 0x03}},
    {"input bin only", {{0x1B, 'U', '1', 'H'}}, {}},
};

TEST_F(DrawingDevice, PassThroughDataReachesTheCardsMagneticBlock)
{
    Enable();
    for (const CardCase &c : kCardCases) {
        SCOPED_TRACE(c.name);
        PrinterStream printer;
        ASSERT_TRUE(DrvStartDoc(so, L"card", 1));
        ASSERT_TRUE(DrvStartPage(so));
        for (const Bytes &p : c.payloads)
            ASSERT_EQ(Escape(PASSTHROUGH, Input(p)), p.size() + 2);
        ASSERT_TRUE(DrvSendPage(so));
        ASSERT_TRUE(DrvEndDoc(so, 0));

        // NUL block, start of page, coercivity W, the data, start of graphics (YMCKO, heat 38).
        const Bytes head = Cat({Packet(Bytes(512, 0)), Packet({0x1B, 0x00, 0x02, 'X', 'Z'}),
                                Packet({0x1B, 0x00, 0x02, 'W'}), c.magneticData.empty() ? Bytes{} : Packet(c.magneticData),
                                Packet({0x1B, 0x00, 0x02, 'J', 0x07, 0x26})});
        ASSERT_GE(printer.bytes.size(), head.size());
        EXPECT_EQ(Bytes(printer.bytes.begin(), printer.bytes.begin() + (long)head.size()), head);
    }
}

TEST_F(DrawingDevice, PassThroughDataBelongsToItsPage)
{
    Enable();
    PrinterStream printer;
    ASSERT_TRUE(DrvStartDoc(so, L"two cards", 1));
    ASSERT_TRUE(DrvStartPage(so));
    ASSERT_EQ(Escape(PASSTHROUGH, Input({0x5A})), 3u);
    ASSERT_TRUE(DrvSendPage(so));
    const size_t first = printer.bytes.size();
    ASSERT_TRUE(DrvStartPage(so));
    ASSERT_TRUE(DrvSendPage(so));
    ASSERT_TRUE(DrvEndDoc(so, 0));

    const Bytes card2 = Cat({Packet({0x1B, 0x00, 0x02, 'X', 'Z'}), Packet({0x1B, 0x00, 0x02, 'W'}),
                             Packet({0x1B, 0x00, 0x02, 'J', 0x07, 0x26})});
    ASSERT_GE(printer.bytes.size(), first + card2.size());
    EXPECT_EQ(Bytes(printer.bytes.begin() + (long)first, printer.bytes.begin() + (long)(first + card2.size())), card2);
}

// ---- colour transforms ----

TEST_F(DrawingDevice, DeviceKeepsNoColourTransform)
{
    Enable();
    int profile = 0;
    SetLastError(0);
    EXPECT_EQ(TABLE(DrvIcmCreateColorTransform)(pdev, nullptr, &profile, 4, &profile, 4, nullptr, 0, 0), nullptr);
    EXPECT_EQ(pdev->hColorTransform, nullptr);
    EXPECT_FALSE(TABLE(DrvIcmDeleteColorTransform)(pdev, reinterpret_cast<HANDLE>(0x1234)));
    BYTE results[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(TABLE(DrvIcmCheckBitmapBits)(pdev, nullptr, so, results));
    EXPECT_EQ(results[0], 0xEE);
    EXPECT_EQ(GetLastError(), 0u);

    // An invalid device is refused with invalid data.
    const DWORD signature = pdev->dwSignature;
    pdev->dwSignature = 0;
    for (PDEV *bad : {static_cast<PDEV *>(nullptr), pdev}) {
        SetLastError(0);
        EXPECT_EQ(TABLE(DrvIcmCreateColorTransform)(bad, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
        SetLastError(0);
        EXPECT_FALSE(TABLE(DrvIcmDeleteColorTransform)(bad, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
        SetLastError(0);
        EXPECT_FALSE(TABLE(DrvIcmCheckBitmapBits)(bad, nullptr, so, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    }
    pdev->dwSignature = signature;
}

} // namespace
