// The settings record: default bytes, merging a caller's record, derived fields.

#include <gtest/gtest.h>

#include <string.h>

#include "rip/core/devmode.h"
#include "rip/core/forms.h"
#include "rip/platform/platform.h"

namespace {

// Both records start as the same default. A test changes in, merges it into dm and then reads dm,
// so a value that was refused shows up as the default or as the result of an earlier merge. dm is
// not reset between merges unless the test does it.
struct DevModeTest : ::testing::Test {
    HANDLE h = nullptr;
    DevMode dm;  // the record merged into
    DevMode in;  // the caller's record
    void SetUp() override
    {
        ASSERT_TRUE(OpenPrinterW(L"KT450cx", &h, nullptr));
        ASSERT_TRUE(OemDevModeGetDefault(h, &dm, L"KT450cx"));
        in = dm;
    }
    void TearDown() override { ClosePrinter(h); }
    // A failed ASSERT here only leaves merge(), not the test that called it, so the checks after
    // it still run.
    void merge() { ASSERT_TRUE(OemDevModeMergeInput(h, &dm, &in)); }
};

// Little-endian writer for the expected record image.
struct Image {
    // Starts as zeros, so each byte the test does not set, gaps between fields included, is
    // expected to be zero in the record.
    BYTE b[DEVMODE_SIZE] = {};
    void put(size_t off, int width, int64_t v)
    {
        // The lowest byte goes first: 0x0320 at offset 128 becomes 20 03. A negative value is
        // sign-extended before the shift, so -15 in four bytes becomes F1 FF FF FF.
        for (int i = 0; i < width; i++)
            b[off + i] = (BYTE)((uint64_t)v >> (8 * i));
    }
    void puts(size_t off, const wchar_t *s)
    {
        // Each character takes four bytes. The terminator is not written, since the image is
        // already zero there.
        for (size_t i = 0; s[i]; i++)
            put(off + 4 * i, 4, s[i]);
    }
    void rect(size_t off, LONG l, LONG t, LONG r, LONG btm)
    {
        put(off, 4, l), put(off + 4, 4, t), put(off + 8, 4, r), put(off + 12, 4, btm);
    }
};

TEST_F(DevModeTest, DefaultRecordMatchesItsByteLayout)
{
    Image x;
    x.puts(0, L"KT450cx");
    x.put(128, 2, 0x0320);
    x.put(130, 2, 0x0153);
    // The public part is 352 bytes long, which is why the private signature starts at offset 352.
    // The next field gives the length of the private part, 1444 bytes.
    x.put(132, 2, 352);
    x.put(134, 2, 1444);
    // The orientation, paper code and form name bits are set, while 0x4 and 0x8 for a given size
    // are clear. The length and width below are filled in but do not count as a request.
    x.put(136, 4, 0x05817F03);
    x.put(140, 2, 1);   // portrait
    x.put(142, 2, 257); // first printer form
    // Tenths of a millimetre cut from the form's micrometres: 85937 / 100 gives 859 and 54018 /
    // 100 gives 540.
    x.put(144, 2, 859);
    x.put(146, 2, 540);
    x.put(148, 2, 100);
    x.put(150, 2, 1);
    x.put(152, 2, 256);
    x.put(154, 2, 300);
    x.put(156, 2, 2);
    x.put(158, 2, 1);
    x.put(160, 2, 300);
    x.put(162, 2, 1);
    x.puts(168, L"CR80");
    x.put(320, 4, 3); // colour transform in the RIP on a colour ribbon
    x.put(324, 4, 2);

    x.b[352] = 'D', x.b[353] = 'M', x.b[354] = 'E', x.b[355] = 'O';
    x.put(356, 4, 0x60018500);
    x.put(360, 4, 0x20000410);
    x.put(368, 4, 2); // form flags
    // The selection starts at offset 368, so the name lies at 368 + 8 = 376. Storing an offset and
    // not an address keeps the record valid when it is copied.
    x.put(372, 4, 8); // name slot: offset of the name within the selection
    x.puts(376, L"CR80");
    x.put(508, 4, 54018), x.put(512, 4, 85937);
    x.rect(516, 170, 170, 53849, 85768);
    x.put(532, 4, 54018), x.put(536, 4, 85937);
    x.rect(540, 170, 170, 53849, 85768);
    x.put(572, 4, 3);
    x.put(576, 2, 43), x.put(578, 2, 52), x.put(580, 2, 64), x.put(582, 2, 66);
    x.put(584, 4, 0x02420204), x.put(588, 4, 0x04410201), x.put(592, 4, 0x04410204);
    x.put(596, 4, 3);
    // 511 here and 255 in the six values that follow mean "not set". They lie outside the normal
    // ranges, so they cannot be confused with a chosen value.
    for (int i = 0; i < 12; i++)
        x.put(600 + 2 * i, 2, 511);
    for (int i = 0; i < 6; i++)
        x.put(624 + 2 * i, 2, 255);
    x.put(652, 4, 0x001A31F3);
    x.put(656, 4, 0x00001000);
    x.rect(660, 20, -15, 0, -15);
    x.put(704, 2, 53), x.put(706, 2, 72);
    x.put(720, 4, 0x1800);
    x.put(724, 4, 0x30704000);
    x.put(736, 4, 2);
    x.rect(1112, -15, 0, 0, 0);
    x.put(1644, 4, 0x00080808);
    x.rect(1656, 20, -15, 0, -15);
    x.rect(1672, -15, 0, 0, 0);
    x.put(1698, 2, 210), x.put(1700, 2, 75), x.put(1702, 2, 210);
    x.put(1708, 4, 3);
    x.put(1772, 2, 24);
    x.put(1778, 2, 10000), x.put(1780, 2, 10000), x.put(1782, 2, 10000);
    x.put(1786, 2, 10000);

    const BYTE *got = reinterpret_cast<const BYTE *>(&dm);
    // The loop stops at the first wrong byte, because one misplaced field would shift everything
    // after it and bury the cause.
    for (size_t i = 0; i < DEVMODE_SIZE; i++)
        ASSERT_EQ(got[i], x.b[i]) << "first difference at offset " << i;
}

TEST_F(DevModeTest, DeviceNameIsTruncatedToItsField)
{
    wchar_t longName[40];
    // 39 characters for a field of 32. The field is filled completely and has no terminator, which
    // is why it is compared by length and not as a string.
    for (int i = 0; i < 39; i++)
        longName[i] = L'a' + i % 26;
    longName[39] = 0;
    ASSERT_TRUE(OemDevModeGetDefault(h, &dm, longName));
    EXPECT_EQ(0, wmemcmp(dm.dmDeviceName, longName, 32));
    EXPECT_EQ(dm.dmSpecVersion, 0x0320); // the next field is intact
}

TEST_F(DevModeTest, OlderRecordCopiesFrontHeatsToTheBack)
{
    // Front and back hold different values, so it is clear which of them ended up in the back
    // fields.
    const LONG front[4] = {1, 2, 3, 4}, front2[4] = {5, 6, 7, 8}, back[4] = {9, 9, 9, 9};
    memcpy(in.lResinHeatFront, front, sizeof(front));
    memcpy(in.lHeatFront2, front2, sizeof(front2));
    memcpy(in.lResinHeatBack, back, sizeof(back));
    memcpy(in.lHeatBack2, back, sizeof(back));
    in.lOverlayHeat = 50;
    in.sSharpness = 100;
    in.dwLamTypeCode = 1;

    // With version 0x150 the back heats are taken from the front ones and the caller's own back
    // values are passed over. Overlay heat, sharpness and type code come out as 0, 0 and 3, not as
    // the caller's 50, 100 and 1.
    in.dmDriverVersion = 0x150;
    merge();
    EXPECT_EQ(0, memcmp(dm.lResinHeatBack, front, sizeof(front)));
    EXPECT_EQ(0, memcmp(dm.lHeatBack2, front2, sizeof(front2)));
    EXPECT_EQ(dm.lOverlayHeat, 0);
    EXPECT_EQ(dm.sSharpness, 0);
    EXPECT_EQ(dm.dwLamTypeCode, 3u);

    // The same caller record with only the version raised: now its own back heats and the three
    // other values are taken.
    in.dmDriverVersion = 0x153;
    merge();
    EXPECT_EQ(0, memcmp(dm.lResinHeatBack, back, sizeof(back)));
    EXPECT_EQ(0, memcmp(dm.lHeatBack2, back, sizeof(back)));
    EXPECT_EQ(dm.lOverlayHeat, 50);
    EXPECT_EQ(dm.sSharpness, 100);
    EXPECT_EQ(dm.dwLamTypeCode, 1u);
}

TEST_F(DevModeTest, PrivateBlocksFollowVersionAndSignature)
{
    // One field stands for each private block, with a value that differs from the default, so a
    // merged block can be told from a skipped one. dmCopies is public and must be merged in every
    // case.
    in.lOffsetVertical = 7;          // block 2
    in.dwFeatureFlags = 0x4;         // block 3
    in.dwMagVerifyOption = 4;        // block 4
    in.dwFeatureFlags2 = 0x8;        // block 5
    in.dwResinDither = 1;            // block 1
    in.dmCopies = 5;                 // public
    struct Case {
        WORD version;
        DWORD signature;
        WORD extra;
        bool b1, b2, b3, b4, b5;
    } cases[] = {
        {0x0FF, DEVMODE_SIGNATURE, 1444, false, false, false, false, false},
        {0x100, DEVMODE_SIGNATURE, 1444, true, false, false, false, false},
        {0x110, DEVMODE_SIGNATURE, 1444, true, true, false, false, false},
        {0x120, DEVMODE_SIGNATURE, 1444, true, true, true, false, false},
        {0x140, DEVMODE_SIGNATURE, 1444, true, true, true, true, false},
        {0x150, DEVMODE_SIGNATURE, 1444, true, true, true, true, true},
        {0x153, 0x12345678, 1444, false, false, false, false, false},
        {0x153, DEVMODE_SIGNATURE, 1443, false, false, false, false, false},
    };
    // Each version step adds one block: 0x100 the first, then 0x110, 0x120, 0x140 and 0x150. A
    // wrong signature or a private part one byte short drops all five, even at the newest version.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.signature << " " << std::dec << c.extra);
        // The target is reset in each round. Otherwise a block merged in an earlier case would
        // still be there and look as if it had been taken again.
        ASSERT_TRUE(OemDevModeGetDefault(h, &dm, nullptr));
        in.dmDriverVersion = c.version;
        in.dwSignature = c.signature;
        in.dmDriverExtra = c.extra;
        merge();
        EXPECT_EQ(dm.dmCopies, 5);
        EXPECT_EQ(dm.dwResinDither == 1, c.b1);
        EXPECT_EQ(dm.lOffsetVertical == 7, c.b2);
        EXPECT_EQ(dm.dwFeatureFlags == 0x4, c.b3);
        EXPECT_EQ(dm.dwMagVerifyOption == 4, c.b4);
        EXPECT_EQ(dm.dwFeatureFlags2 == 0x8, c.b5);
    }
}

TEST_F(DevModeTest, FieldsOutsideTheirRangesAreIgnoredOneByOne)
{
    // Good and bad values are mixed in one record, so the test also shows that one refused field
    // does not stop the others from being merged.
    in.dmDefaultSource = 257;
    in.dmCopies = 10001;
    in.dmOrientation = 2;
    in.dmScale = 50;  // scale is not among the record's fields
    in.dmICMIntent = 5;
    in.dmColor = 1;
    in.dwLamSides = 0xFFFFFFFF;  // unsigned: not within 0..3
    in.sDyeSubIntensity = -99;
    in.lRibbonType = 10;
    in.lCardSize = -1;
    in.wLamParamA1 = 10;
    in.wLamParamB1 = 93;
    in.lResinHeatFront[0] = 100;
    in.lResinHeatFront[1] = -99;
    // A rectangle is not refused as a whole: right = 826 is out of range and stays 0, while bottom
    // = 1200 is taken.
    in.rcOverlayFront[0] = {0, 0, 826, 1200};  // member by member
    in.rcResinBack[4] = {-1, 1, 2, 3};
    in.rcReservedA = {0, 1, 0, 0};
    in.dwPanelOption = 1;
    merge();
    EXPECT_EQ(dm.dmDefaultSource, 256);
    EXPECT_EQ(dm.dmCopies, 1);
    EXPECT_EQ(dm.dmOrientation, 2);
    EXPECT_EQ(dm.dmScale, 100);
    EXPECT_EQ(dm.dmICMIntent, 2u);
    EXPECT_EQ(dm.dmColor, 1);
    EXPECT_EQ(dm.dwLamSides, 0u);
    EXPECT_EQ(dm.sDyeSubIntensity, -99);
    EXPECT_EQ(dm.lRibbonType, 0);
    EXPECT_EQ(dm.lCardSize, 0);
    EXPECT_EQ(dm.wLamParamA1, 43);
    EXPECT_EQ(dm.wLamParamB1, 93);
    EXPECT_EQ(dm.lResinHeatFront[0], 20);
    EXPECT_EQ(dm.lResinHeatFront[1], -99);
    EXPECT_EQ(dm.rcOverlayFront[0].right, 0);
    EXPECT_EQ(dm.rcOverlayFront[0].bottom, 1200);
    EXPECT_EQ(dm.rcResinBack[4].left, 0);
    EXPECT_EQ(dm.rcResinBack[4].top, 1);
    EXPECT_EQ(dm.rcResinBack[4].bottom, 3);
    EXPECT_EQ(dm.rcReservedA.top, 0);
    EXPECT_EQ(dm.dwPanelOption, 1u);
}

TEST_F(DevModeTest, CustomSizeMergesOnlyAsAPair)
{
    // The cases build on each other, as dm is not reset. The three refused pairs expect the 30000
    // x 80000 from the first case, so the order must be kept.
    struct Case {
        DWORD w, h;
        DWORD expectW, expectH;
    } cases[] = {
        {30000, 80000, 30000, 80000}, // a valid pair
        {25400, 0, 30000, 80000},     // a width alone changes nothing
        {69901, 80000, 30000, 80000}, // width out of range
        {30000, 101601, 30000, 80000},
        {25400, 101600, 25400, 101600},
        {0, 0, 0, 0}, // both zero clears both
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        in.dwCustomWidth = c.w;
        in.dwCustomHeight = c.h;
        merge();
        EXPECT_EQ(dm.dwCustomWidth, c.expectW);
        EXPECT_EQ(dm.dwCustomHeight, c.expectH);
    }
}

TEST_F(DevModeTest, TextsNeedATerminatorWithinTheirField)
{
    // All 64 places are filled and no terminator is left, so the whole text is ignored and the
    // record's empty text stays.
    for (int i = 0; i < 64; i++)
        in.szText1[i] = L'x';
    wcscpy(in.szText2, L"ABC");
    merge();
    EXPECT_EQ(dm.szText1[0], 0);
    EXPECT_STREQ(dm.szText2, L"ABC");

    // 63 characters and the terminator fit; the rest of the field is cleared.
    in.szText1[63] = 0;
    memset(in.szText2, 0, sizeof(in.szText2));
    in.szText2[0] = L'Z';
    in.szText2[1] = 0;
    in.szText2[5] = L'q'; // after the terminator: not copied
    // A longer text is put in the target first, so that any characters left behind after the
    // shorter "Z" would be seen.
    wcscpy(dm.szText2, L"previous text");
    merge();
    EXPECT_EQ(wcslen(dm.szText1), 63u);
    EXPECT_STREQ(dm.szText2, L"Z");
    for (int i = 1; i < 64; i++)
        EXPECT_EQ(dm.szText2[i], 0) << i;

    // An empty caller text keeps the record's.
    in.szText2[0] = 0;
    merge();
    EXPECT_STREQ(dm.szText2, L"Z");
}

TEST_F(DevModeTest, ColourValuesTakenInRangeOrNotSet)
{
    // The first merge stores values that are neither default nor "not set". A later refused value
    // can then be recognised by the old 100 and -50 still being there.
    in.colorData.sColorTable[0] = 100;
    in.colorData.sContrast = -50;
    merge();
    ASSERT_EQ(dm.colorData.sColorTable[0], 100);

    in.colorData.sColorTable[0] = 300; // ignored
    in.colorData.sColorTable[1] = -256;
    in.colorData.sContrast = 51;       // ignored
    in.colorData.sGamma = 50;
    merge();
    EXPECT_EQ(dm.colorData.sColorTable[0], 100);
    EXPECT_EQ(dm.colorData.sColorTable[1], -256);
    EXPECT_EQ(dm.colorData.sContrast, -50);
    EXPECT_EQ(dm.colorData.sGamma, 50);

    // 511 lies outside the range that refused 300 and is accepted all the same, so a caller can
    // return a colour value to "not set". For the contrast, 255 does the same.
    in.colorData.sColorTable[0] = 511; // "not set" is taken
    in.colorData.sContrast = 255;
    merge();
    EXPECT_EQ(dm.colorData.sColorTable[0], 511);
    EXPECT_EQ(dm.colorData.sContrast, 255);
}

TEST_F(DevModeTest, MagneticTrackFormatsNeedOneBitPerGroup)
{
    in.dwMagTrackFormat[0] = 0x01110102; // 128 bpi, no check, 5 bits, no parity, no offset
    // Low byte 03 sets two bits in the density group where exactly one is allowed. The track then
    // keeps its whole default value, not just the default density.
    in.dwMagTrackFormat[1] = 0x01110103; // two density bits
    in.dwMagTrackFormat[2] = 0x00110102; // no offset group
    merge();
    EXPECT_EQ(dm.dwMagTrackFormat[0], 0x01110102u);
    EXPECT_EQ(dm.dwMagTrackFormat[1], 0x04410201u);
    EXPECT_EQ(dm.dwMagTrackFormat[2], 0x04410204u);
}

TEST_F(DevModeTest, FormMergeChoosesTheCallersForm)
{
    struct Case {
        const char *what;
        DWORD fields;
        SHORT paperSize, width, length;
        const wchar_t *formName;
        SHORT expectPaperSize;
        const wchar_t *expectForm;
        LONG physicalWidth;
    } cases[] = {
        {"given size", 0x4 | 0x8, 0, 540, 859, L"", 257, L"CR80", 54000},
        {"paper code", 0x2, 258, 0, 0, L"", 258, L"CR79", 52400},
        {"form name", 0x10000, 0, 0, 0, L"CR79", 258, L"CR79", 52400},
        {"platform form name", 0x10000, 0, 0, 0, L"CR-80", 1, L"CR80", 54018},
        {"platform paper code", 0x2, 1, 0, 0, L"", 1, L"CR80", 54018},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both records are set up anew, and dmFields is then replaced completely, so each case
        // offers exactly one way of naming the form.
        ASSERT_TRUE(OemDevModeGetDefault(h, &dm, nullptr));
        in = dm;
        in.dmFields = c.fields;
        in.dmPaperSize = c.paperSize;
        in.dmPaperWidth = c.width;
        in.dmPaperLength = c.length;
        memset(in.dmFormName, 0, sizeof(in.dmFormName));
        wcscpy(in.dmFormName, c.formName);
        merge();
        EXPECT_EQ(dm.dmPaperSize, c.expectPaperSize);
        EXPECT_STREQ(dm.dmFormName, c.expectForm);
        EXPECT_EQ(dm.formSel.szlPhysical.cx, c.physicalWidth);
        // Once the form is found, a given size has been turned into a paper code, so its bits are
        // cleared. The card size index follows the form that was chosen.
        EXPECT_EQ(dm.dmFields & 0xC, 0u);
        EXPECT_EQ(dm.lCardSize, (LONG)dm.formSel.dwFormIndex);
    }
}

TEST_F(DevModeTest, MergeFormClearsTheWaysNotGiven)
{
    in.dmFields = 0x2;
    in.dmPaperSize = 258;
    // This is the merging step alone, without the paper update that looks up the form. The name
    // and the sizes are therefore left empty here, while a full merge fills in the name again.
    ASSERT_TRUE(OemDevModeMergeForm(&dm, &in));
    EXPECT_EQ(dm.dmPaperSize, 258);
    EXPECT_EQ(dm.dmFormName[0], 0);
    EXPECT_EQ(dm.dmPaperWidth, 0);
    EXPECT_EQ(dm.dmPaperLength, 0);

    // Nothing taken: nothing changes.
    DevMode before = dm;
    // A paper code of 0 counts as not given even though its bit is set. The other ways must not be
    // cleared then, or the record would lose its form.
    in.dmPaperSize = 0;
    ASSERT_TRUE(OemDevModeMergeForm(&dm, &in));
    EXPECT_EQ(0, memcmp(&before, &dm, sizeof(dm)));

    EXPECT_FALSE(OemDevModeMergeForm(nullptr, &in));
    EXPECT_FALSE(OemDevModeMergeInput(h, &dm, nullptr));
}

TEST_F(DevModeTest, CardSizeIndexChoosesTheForm)
{
    struct Case {
        LONG cardSize;
        SHORT paperSize;
        LONG cardSizeAfter;
    } cases[] = {{-1, 257, 0}, {-2, 257, 0}, {-3, 257, 0}, {0, 257, 0}, {1, 258, 1}, {2, 257, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cardSize);
        // A paper code or form name would be used before the index, so both bits are cleared in
        // each round.
        dm.dmFields &= ~(0x2u | 0x10000u); // neither paper code nor form name
        dm.lCardSize = c.cardSize;
        ASSERT_TRUE(OemDevModeUpdatePaperParams(h, &dm));
        EXPECT_EQ(dm.dmPaperSize, c.paperSize);
        EXPECT_EQ(dm.lCardSize, c.cardSizeAfter);
    }
}

TEST_F(DevModeTest, NoFormLeavesTheRecordUnchanged)
{
    // Each way of finding a form is made to miss: a size that is too large, an unknown code and an
    // unknown name. The form count of zero then takes away the fallback to the card size index.
    dm.dmFields |= 0xC;
    dm.dmPaperWidth = 600; // larger than every form
    dm.dmPaperLength = 900;
    dm.dmPaperSize = 300;  // beyond the printer's list
    wcscpy(dm.dmFormName, L"nothing");
    DevMode before = dm;
    // With the card-size way failing too, nothing is chosen.
    DWORD zero = 0;
    ASSERT_TRUE(OemRegistrySetData(h, reinterpret_cast<BYTE *>(&zero), sizeof(zero), REGKEY_FORMS_COUNT));
    EXPECT_FALSE(OemDevModeUpdatePaperParams(h, &dm));
    // The whole record is compared, so a failed search may not leave even one derived field
    // changed.
    EXPECT_EQ(0, memcmp(&before, &dm, sizeof(dm)));
}

TEST_F(DevModeTest, ResolutionAndColourMethodAreDerived)
{
    // Both resolutions are zeroed first, so the 300 must come from the index and not from the
    // default record.
    dm.dwResolutionIndex = 5;
    dm.dmPrintQuality = dm.dmYResolution = 0;
    ASSERT_TRUE(OemDevModeUpdatePrintResolution(h, &dm));
    EXPECT_EQ(dm.dmPrintQuality, 300);
    EXPECT_EQ(dm.dmYResolution, 300);

    struct Case {
        DWORD matching;
        DWORD method;
    } cases[] = {{3, 3}, {0x10003, 3}, {2, 1}, {1, 1}, {0, 1}, {4, 1}};
    for (const Case &c : cases) {
        dm.dwColorMatching = c.matching;
        ASSERT_TRUE(OemDevModeUpdateICMMethod(h, &dm));
        EXPECT_EQ(dm.dmICMMethod, c.method) << c.matching;
    }
    // A one-panel resin ribbon has no colour to transform.
    dm.dwColorMatching = 3;
    dm.lRibbonType = 3;
    ASSERT_TRUE(OemDevModeUpdateICMMethod(h, &dm));
    EXPECT_EQ(dm.dmICMMethod, 1u);
}

} // namespace
