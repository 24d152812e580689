// Platform services: value store, registry keys, bitmaps, resources, strings, printer writes.

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "rip/core/devmode.h"
#include "rip/platform/platform.h"
#include "rip/platform/printer_info.h"

namespace {

// Owns one open handle for the length of a test body, so the handle is closed even when a failed
// ASSERT returns early. EXPECT is used in the constructor because ASSERT returns from its
// function, which a constructor does not allow.
struct Printer {
    HANDLE h = nullptr;
    Printer() { EXPECT_TRUE(OpenPrinterW(L"Kavri Card Printer", &h, nullptr)); }
    ~Printer() { ClosePrinter(h); }
};

TEST(ValueStore, StoreReadAndResults)
{
    Printer p;
    const BYTE first[] = {1, 2, 3, 4};
    const BYTE second[] = {9, 8, 7};
    EXPECT_EQ(SetPrinterDataW(p.h, L"Value", REG_BINARY, first, sizeof(first)), 0u);
    EXPECT_EQ(SetPrinterDataW(p.h, L"Value", REG_BINARY, second, sizeof(second)), 0u);

    // The 0xAA filler shows whether a refused read touched the buffer: buf[0] must still hold it
    // after the call that offers 2 bytes for a 3-byte value.
    BYTE buf[8] = {0xAA, 0xAA, 0xAA, 0xAA};
    DWORD needed = 0, type = 0;
    // One byte short: more data, the size needed, nothing copied.
    EXPECT_EQ(GetPrinterDataW(p.h, L"Value", &type, buf, 2, &needed), (DWORD)ERROR_MORE_DATA);
    EXPECT_EQ(needed, 3u);
    EXPECT_EQ(buf[0], 0xAA);
    // The newer data replaced the older one.
    EXPECT_EQ(GetPrinterDataW(p.h, L"Value", &type, buf, sizeof(buf), &needed), 0u);
    EXPECT_EQ(needed, 3u);
    EXPECT_EQ(memcmp(buf, second, 3), 0);
    EXPECT_EQ(GetPrinterDataW(p.h, L"Missing", &type, buf, sizeof(buf), &needed), (DWORD)ERROR_FILE_NOT_FOUND);

    // Narrow names and key-prefixed names reach the same store.
    EXPECT_EQ(GetPrinterDataA(p.h, "Value", &type, buf, sizeof(buf), &needed), 0u);
    // The Ex calls join key and name without a separator: "Key" and "Name" are stored as
    // "KeyName", which the plain read below finds.
    EXPECT_EQ(SetPrinterDataExW(p.h, L"Key", L"Name", REG_BINARY, first, 4), 0u);
    EXPECT_EQ(GetPrinterDataW(p.h, L"KeyName", &type, buf, sizeof(buf), &needed), 0u);
    EXPECT_EQ(GetPrinterDataExW(p.h, L"Key", L"Name", &type, buf, sizeof(buf), &needed), 0u);
}

TEST(ValueStore, FreshHandleHoldsTheForms)
{
    Printer p;
    // A read with room for 0 bytes tells presence from absence: a stored value answers
    // ERROR_MORE_DATA, a missing one ERROR_FILE_NOT_FOUND.
    for (const wchar_t *name : {L"FormsSize", L"FormsData", L"FormsCountSize", L"FormsCountData", L"AltFormsSize",
                                L"AltFormsData", L"AltFormsCountSize", L"AltFormsCountData"}) {
        DWORD needed = 0;
        BYTE dummy;
        EXPECT_EQ(GetPrinterDataW(p.h, name, nullptr, &dummy, 0, &needed), (DWORD)ERROR_MORE_DATA) << name;
    }
    // Keys 1 and 3 hold the form records, and the key after each holds the matching count, hence
    // key + 1 below.
    for (DWORD key : {1u, 3u}) {
        // 320 bytes are two 32-byte records (64) followed by two name slots of 128 bytes each. The
        // names are found by offset, at 64 and 192, since pName in the record is 0.
        BYTE blob[320];
        DWORD needed = 0, count = 0;
        ASSERT_TRUE(OemRegistryGetData(p.h, blob, sizeof(blob), &needed, key));
        EXPECT_EQ(needed, 320u);
        ASSERT_TRUE(OemRegistryGetData(p.h, reinterpret_cast<BYTE *>(&count), 4, &needed, key + 1));
        EXPECT_EQ(count, 2u);
        const FORM_INFO_1 *rec = reinterpret_cast<const FORM_INFO_1 *>(blob);
        EXPECT_EQ(rec[0].Flags, 2u);
        EXPECT_EQ(rec[0].pName, 0u);
        EXPECT_EQ(rec[0].Size.cx, 54018);
        EXPECT_EQ(rec[0].Size.cy, 85937);
        EXPECT_EQ(rec[1].ImageableArea.right, 52070);
        EXPECT_EQ(rec[1].ImageableArea.bottom, 83905);
        EXPECT_STREQ(reinterpret_cast<const wchar_t *>(blob + 64), L"CR80");
        EXPECT_STREQ(reinterpret_cast<const wchar_t *>(blob + 64 + 128), L"CR79");
    }
    // A second handle on the same name starts from its own fresh store.
    SetPrinterDataW(p.h, L"Only", REG_BINARY, reinterpret_cast<const BYTE *>("x"), 1);
    // p is still open here, so the missing value shows that stores belong to handles and are not
    // shared through the printer name.
    Printer q;
    DWORD needed;
    BYTE b;
    EXPECT_EQ(GetPrinterDataW(q.h, L"Only", nullptr, &b, 1, &needed), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Registry, KeyTableAndBufferChecks)
{
    Printer p;
    BYTE data[4] = {1, 2, 3, 4};
    SetLastError(0);
    // Key number 8 is refused as an invalid parameter, unlike a known key without data, which
    // gives ERROR_FILE_NOT_FOUND further down.
    EXPECT_FALSE(OemRegistrySetData(p.h, data, 4, 8));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(OemRegistrySetData(p.h, data, 4, REGKEY_CARTRIDGE));
    DWORD size = 0, needed = 0;
    EXPECT_TRUE(OemRegistryGetDataSize(p.h, &size, REGKEY_CARTRIDGE));
    EXPECT_EQ(size, 4u);
    BYTE small[3];
    // Three bytes offered for four: the registry layer returns false and sets
    // ERROR_INSUFFICIENT_BUFFER, where the value store itself returns ERROR_MORE_DATA. The needed
    // size is reported all the same.
    EXPECT_FALSE(OemRegistryGetData(p.h, small, 3, &needed, REGKEY_CARTRIDGE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, 4u);
    EXPECT_FALSE(OemRegistryGetDataSize(p.h, &size, REGKEY_SMARTPATH1));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // size held 4 from the earlier query, so a failed query clears it rather than leaving the old
    // value.
    EXPECT_EQ(size, 0u);

    WCHAR name[260];
    EXPECT_TRUE(OemRegistryGetPrinterNameFromHandle(p.h, name, 260));
    EXPECT_STREQ(name, L"Kavri Card Printer");
    EXPECT_FALSE(OemRegistryGetPrinterNameFromHandle(p.h, name, 18)); // 18 characters need 19 slots
}

TEST(PrinterInfo, PrinterAndDriverRecords)
{
    Printer p;
    DWORD needed = 0;
    // The usual two-step call: without a buffer it fails but reports the size, here the record, a
    // DevMode and the 18-character name with its terminator.
    EXPECT_FALSE(GetPrinterW(p.h, 2, nullptr, 0, &needed));
    EXPECT_EQ(needed, sizeof(PRINTER_INFO_2W) + sizeof(DevMode) + 19 * sizeof(WCHAR));
    std::vector<BYTE> buf(needed);
    // Level 1 is refused even with enough room. The next call passes needed as its buffer size, so
    // this refusal must not spoil it.
    EXPECT_FALSE(GetPrinterW(p.h, 1, buf.data(), needed, &needed));
    ASSERT_TRUE(GetPrinterW(p.h, 2, buf.data(), needed, &needed));
    auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
    EXPECT_STREQ(info->pPrinterName, L"Kavri Card Printer");
    // The record's pointers lead into the caller's buffer, with the DevMode right behind the
    // record, so info is good for as long as buf lives.
    EXPECT_EQ(reinterpret_cast<BYTE *>(info->pDevMode), buf.data() + sizeof(PRINTER_INFO_2W));
    EXPECT_EQ(info->pServerName, nullptr);

    EXPECT_FALSE(GetPrinterDriverW(p.h, nullptr, 2, nullptr, 0, &needed));
    // Room for two strings with their terminators: "/root" takes 6 characters and "CUPS Driver"
    // 12.
    EXPECT_EQ(needed, sizeof(DRIVER_INFO_2W) + 6 * sizeof(WCHAR) + 12 * sizeof(WCHAR));
    std::vector<BYTE> drv(needed);
    ASSERT_TRUE(GetPrinterDriverW(p.h, nullptr, 2, drv.data(), needed, &needed));
    auto *d = reinterpret_cast<DRIVER_INFO_2W *>(drv.data());
    EXPECT_EQ(d->cVersion, 3u);
    EXPECT_STREQ(d->pDriverPath, L"/root");
    EXPECT_STREQ(d->pDataFile, L"CUPS Driver");
    EXPECT_EQ(d->pConfigFile, nullptr);
}

TEST(Engine, BitmapGeometry)
{
    struct Case {
        LONG cx, cy;
        ULONG format;
        // Expected bytes per row, padded to a multiple of four: 33 one-bit pixels need 5 bytes and
        // get 8, while 634 need 80, which already fits.
        LONG row;
    } cases[] = {{634, 1011, BMF_32BPP, 2536}, {634, 3, BMF_1BPP, 80}, {1, 672, BMF_32BPP, 4}, {33, 1, BMF_1BPP, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cx);
        SURFOBJ *so = static_cast<SURFOBJ *>(EngCreateBitmap({c.cx, c.cy}, 0, c.format, 0xA, nullptr));
        ASSERT_NE(so, nullptr);
        // Rows are stored bottom-up: pvScan0 is the last row in memory and a negative lDelta steps
        // back from it. For 634 x 3 at one bit, cjBits is 240, pvScan0 lies at offset 160 and
        // lDelta is -80.
        EXPECT_EQ(so->lDelta, -c.row);
        EXPECT_EQ(so->cjBits, (ULONG)(c.row * c.cy));
        // The pixels follow the SURFOBJ header directly.
        EXPECT_EQ(so->pvBits, static_cast<void *>(so + 1));
        EXPECT_EQ(so->pvScan0, static_cast<BYTE *>(so->pvBits) + (c.cy - 1) * c.row);
        EXPECT_EQ(so->iBitmapFormat, c.format);
        EXPECT_EQ(EngLockSurface(so), so);
        EXPECT_TRUE(EngDeleteSurface(so));
    }
    EXPECT_EQ(EngCreateBitmap({10, 10}, 0, 3, 0, nullptr), nullptr);
}

TEST(Engine, EraseFillsTheWholeSurface)
{
    SURFOBJ *so = static_cast<SURFOBJ *>(EngCreateBitmap({3, 2}, 12, BMF_32BPP, 0, nullptr));
    RECTL r = {0, 0, 3, 2};
    ASSERT_TRUE(EngEraseSurface(so, &r, 0x00FFFFFF));
    // Three 4-byte pixels fill the 12-byte row without padding, so both rows can be read as six
    // consecutive values.
    const DWORD *px = static_cast<const DWORD *>(so->pvBits);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(px[i], 0x00FFFFFFu);
    SURFOBJ *mono = static_cast<SURFOBJ *>(EngCreateBitmap({8, 1}, 1, BMF_1BPP, 0, nullptr));
    EXPECT_FALSE(EngEraseSurface(mono, &r, 0));
    EngDeleteSurface(so);
    EngDeleteSurface(mono);
}

TEST(Engine, Resources)
{
    struct Case {
        int number;
        ULONG size;
    } cases[] = {{600, 364}, {700, 512}, {3000, 48}, {3001, 48}};
    for (const Case &c : cases) {
        ULONG size = 0;
        EXPECT_NE(EngFindResource(nullptr, c.number, 0, &size), nullptr) << c.number;
        EXPECT_EQ(size, c.size) << c.number;
    }
    // 601 and 3002 are direct neighbours of existing numbers. A failed lookup leaves size as it
    // was, so callers must test the pointer.
    for (int absent : {800, 0, 601, 3002}) {
        ULONG size = 12345;
        EXPECT_EQ(EngFindResource(nullptr, absent, 0, &size), nullptr) << absent;
        EXPECT_EQ(size, 12345u);
    }
    ULONG size;
    const LONG *forms = static_cast<const LONG *>(EngFindResource(nullptr, 3000, 0, &size));
    EXPECT_EQ(forms[0], 54018);
    // The 48 bytes are two records of six LONGs; index 6 + 1 is the second value of the second
    // record.
    EXPECT_EQ(forms[6 + 1], 84150);
}

TEST(Strings, CopyAndCompare)
{
    WCHAR d[6];
    // The filler makes any slot the copy leaves unwritten show up.
    wmemset(d, L'#', 6);
    EXPECT_EQ(Krnlstrcpyn(d, L"abcdefgh", 6), d);
    // The count includes the terminator: of eight letters, five fit in six slots.
    EXPECT_STREQ(d, L"abcde");
    wmemset(d, L'#', 6);
    Krnlstrcpyn(d, L"ab", 6);
    // A short source is padded with zeros to the full count.
    for (int i = 2; i < 6; i++)
        EXPECT_EQ(d[i], 0) << i;
    EXPECT_EQ(Krnlstrcpyn(d, nullptr, 6), nullptr);
    EXPECT_EQ(Krnlstrcpyn(nullptr, L"x", 6), nullptr);
    // A zero count is decided before the null source: the destination comes back, not null as
    // above.
    EXPECT_EQ(Krnlstrcpyn(d, nullptr, 0), d);

    EXPECT_EQ(Krnlstrcmp(L"CR80", L"CR80"), 0);
    // The result is the difference of the first unequal characters, here 1; the later 9 and 0 do
    // not count. A string that ends early compares its terminator, giving 0 - '8' below.
    EXPECT_EQ(Krnlstrcmp(L"CR80", L"CR79"), L'8' - L'7');
    EXPECT_EQ(Krnlstrcmp(L"CR", L"CR80"), -L'8');
    EXPECT_EQ(lstrlenW(L"CR-80"), 5);
    EXPECT_EQ(lstrlenW(nullptr), 0);
}

TEST(Memory, ZeroFilledAndFailureHook)
{
    // The memory is zeroed even without GMEM_ZEROINIT in the flags.
    BYTE *b = static_cast<BYTE *>(GlobalAlloc(0, 64));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(b[i], 0);
    GlobalFree(b);

    // The argument counts allocations from here: the second fails, and the third succeeds again
    // because the hook fires once.
    KavriPlatformFailAllocation(2);
    void *first = GlobalAlloc(GMEM_ZEROINIT, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, 8), nullptr);
    void *third = GlobalAlloc(GMEM_ZEROINIT, 8);
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);

    // Out of memory while opening a printer: no handle.
    KavriPlatformFailAllocation(1);
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenPrinterW(L"P", &h, nullptr));
    // Leaves no failure pending for tests that run later in the same process.
    KavriPlatformFailAllocation(0);
}

std::vector<unsigned char> gWritten;
unsigned long collect(unsigned char *data, unsigned long count, void *param)
{
    EXPECT_EQ(param, &gWritten);
    gWritten.insert(gWritten.end(), data, data + count);
    // All bytes are kept whatever is returned; the lower count lets the test tell the callback's
    // answer from the requested length.
    return count - (count > 3 ? 1 : 0); // a short write for longer pieces
}

TEST(PrinterWrite, EndsInTheCallback)
{
    // The callback and its parameter are globals, so they are put back at the end. The checks
    // between are EXPECTs, which do not return early and skip that.
    KAVRIWRITEPROC savedFunc = gpWriteFunc;
    void *savedParam = gpWriteParam;
    gpWriteFunc = collect;
    gpWriteParam = &gWritten;
    gWritten.clear();
    const unsigned char bytes[] = {0x1B, '_', '0', '0', 9};
    DWORD written = 0;
    EXPECT_TRUE(EngWritePrinter(nullptr, bytes, 3, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(WritePrinter(nullptr, bytes, 5, &written));
    EXPECT_EQ(written, 4u); // what the callback reported
    EXPECT_EQ(gWritten, std::vector<unsigned char>({0x1B, '_', '0', 0x1B, '_', '0', '0', 9}));
    gpWriteFunc = nullptr;
    written = 77;
    // Without a callback the write still reports success and leaves written alone, so written
    // means nothing unless the caller set it first.
    EXPECT_TRUE(WritePrinter(nullptr, bytes, 5, &written));
    EXPECT_EQ(written, 77u);
    gpWriteFunc = savedFunc;
    gpWriteParam = savedParam;
}

TEST(FixedServices, Results)
{
    EXPECT_EQ(EngCreatePalette(4, 0, nullptr, 0, 0, 0), reinterpret_cast<HPALETTE>(0x0c0c0c0c));
    ULONG count = 0;
    GLYPHPOS *pos = nullptr;
    // A stale value in the shared array, so that the 0 checked below must come from the call.
    gpos[0].hg = 99;
    EXPECT_TRUE(STROBJ_bEnumPositionsOnly(nullptr, &count, &pos));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(pos, gpos);
    EXPECT_EQ(gpos[0].hg, 0u);
    EXPECT_EQ(EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(PatBlt(nullptr, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(OemFPanelCreate(nullptr), 1);
    HANDLE module = EngLoadModule(L"/root");
    ASSERT_NE(module, nullptr);
    // The module handle points to the path text itself. It is released with EngFreeModule, which
    // also accepts null.
    EXPECT_STREQ(static_cast<WCHAR *>(module), L"/root");
    EngFreeModule(module);
    EngFreeModule(nullptr);
}

} // namespace
