// Forms database: listing, matching and measuring card forms.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "rip/core/forms.h"
#include "rip/platform/platform.h"

namespace {

// Checks the forms code through a printer handle that is opened afresh for each test: the lists it
// returns, the lookup by name and by size, the measuring calls and their error codes. The lists
// come back as one block of records with their names inside, and the lookups fill a FormSelection
// from a request record. Tests that look at the last error set it to 0 first, so that a stale
// value can't pass for a new one.
struct FormsTest : ::testing::Test {
    HANDLE h = nullptr;
    // A failed open is fatal here: googletest then skips the test body but still runs TearDown.
    void SetUp() override { ASSERT_TRUE(OpenPrinterW(L"KT450cx", &h, nullptr)); }
    void TearDown() override { ClosePrinter(h); }
};

// Tells whether a name's characters lie within the returned block. Five characters cover "CR80"
// with its terminator and "CR-80" without it.
bool inside(const void *p, const void *block, size_t size)
{
    auto *b = static_cast<const BYTE *>(block);
    auto *q = static_cast<const BYTE *>(p);
    return q >= b && q + 5 * sizeof(WCHAR) <= b + size;
}

TEST_F(FormsTest, DatabaseListsHoldTheirFormsWithIntactNames)
{
    // The combined list is the printer's forms followed by the platform's, and its size is the sum
    // of both: 320 + 56 = 376 bytes.
    struct Case {
        DWORD list;
        std::vector<std::wstring> names;
        size_t bytes; // records + names, as laid out in the block
    } cases[] = {
        {FORM_LIST_PLATFORM, {L"CR-80"}, 56},
        {FORM_LIST_PRINTER, {L"CR80", L"CR79"}, 320},
        {FORM_LIST_PRINTER_AND_PLATFORM, {L"CR80", L"CR79", L"CR-80"}, 376},
        {FORM_LIST_ALTERNATE, {L"CR80", L"CR79"}, 320},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        DWORD count = 0;
        FORM_INFO_1 *forms = OemFormGetDatabase(h, &count, c.list);
        ASSERT_NE(forms, nullptr);
        // Must be fatal, because the loop below indexes c.names by the returned count.
        ASSERT_EQ(count, c.names.size());
        for (DWORD i = 0; i < count; i++) {
            LPCWSTR name = OemFormGetName(&forms[i]);
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(inside(name, forms, c.bytes)) << i;
            EXPECT_EQ(std::wstring(name), c.names[i]);
            EXPECT_EQ(forms[i].Flags, 2u);
        }
        // The names live in the same block as the records, so this one call releases both, and no
        // name may be used after it.
        GlobalFree(forms);
    }
}

TEST_F(FormsTest, CombinedListKeepsEachFormsSizes)
{
    DWORD count = 0;
    FORM_INFO_1 *forms = OemFormGetDatabase(h, &count, FORM_LIST_PRINTER_AND_PLATFORM);
    ASSERT_NE(forms, nullptr);
    ASSERT_EQ(count, 3u);
    // Rows follow the list's order: CR80, CR79, CR-80. The first and last have equal sizes, so
    // only the middle row shows a mix-up of neighbours.
    const LONG expected[3][6] = {
        {54018, 85937, 170, 170, 53849, 85768},
        {52400, 84150, 170, 170, 52070, 83905},
        {54018, 85937, 170, 170, 53849, 85768},
    };
    for (int i = 0; i < 3; i++) {
        const FORM_INFO_1 &f = forms[i];
        const LONG got[6] = {f.Size.cx, f.Size.cy, f.ImageableArea.left, f.ImageableArea.top,
                             f.ImageableArea.right, f.ImageableArea.bottom};
        EXPECT_EQ(0, memcmp(got, expected[i], sizeof(got))) << i;
    }
    GlobalFree(forms);
}

TEST_F(FormsTest, LookupBySizeWithinToleranceOrNearestLarger)
{
    // A size within tolerance is matched first, even if the form is slightly smaller: 52500 is 100
    // wider than CR79 and still finds it. Otherwise a form must be at least as large in both
    // directions. 52400 - 52046 = 354 shows that the tolerance itself is excluded.
    struct Case {
        LONG cx, cy;
        const wchar_t *found; // null: nothing
        DWORD index;
    } cases[] = {
        {54000, 85900, L"CR80", 0},  // within 354 um of CR80
        {53000, 84500, L"CR80", 0},  // CR79 is narrower: CR80 is the nearest larger
        {60000, 90000, nullptr, 0},  // larger than every form
        {52500, 84000, L"CR79", 1},  // within tolerance of CR79
        {52046, 84150, L"CR79", 1},  // 354 um off is no longer within tolerance: nearest larger is CR79 itself
        {1000, 1000, L"CR79", 1},    // smallest excess wins
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        FORM_INFO_1 req = {0, 0, {c.cx, c.cy}, {0, 0, c.cx, c.cy}};
        FormSelection sel = {};
        BOOL ok = OemFormSupportedOnPrinter(h, &req, FALSE, &sel);
        // BOOL is an integer, so it is reduced to true or false before the comparison.
        ASSERT_EQ(ok != 0, c.found != nullptr);
        if (!c.found)
            continue;
        EXPECT_STREQ(sel.szFormName, c.found);
        EXPECT_STREQ(OemFormSelectionGetName(&sel), c.found);
        EXPECT_EQ(sel.dwFormIndex, c.index);
        // The physical size and printable area repeat the request, not the form found, so 54000
        // stays 54000 although CR80 is 54018 wide.
        EXPECT_EQ(sel.szlPhysical.cx, c.cx);
        EXPECT_EQ(sel.rcPrintable.bottom, c.cy);
    }
}

TEST_F(FormsTest, SelectionCarriesTheFormAndTheRequest)
{
    // The printable area differs from the size on purpose: it shows that the two parts of the
    // request are carried over separately from the form's own 170 margins.
    FORM_INFO_1 req = {0, 0, {54000, 85900}, {10, 20, 30, 40}};
    FormSelection sel = {};
    ASSERT_TRUE(OemFormSupportedOnPrinter(h, &req, FALSE, &sel));
    EXPECT_EQ(sel.dwFormFlags, 2u);
    EXPECT_EQ(sel.pFormName, 8u); // szFormName follows flags and slot
    EXPECT_EQ(sel.szlForm.cx, 54018);
    EXPECT_EQ(sel.szlForm.cy, 85937);
    EXPECT_EQ(sel.rcFormImageable.left, 170);
    EXPECT_EQ(sel.rcFormImageable.right, 53849);
    EXPECT_EQ(sel.rcFormImageable.bottom, 85768);
    EXPECT_EQ(sel.rcPrintable.left, 10);
    EXPECT_EQ(sel.rcPrintable.top, 20);
}

TEST_F(FormsTest, LookupByName)
{
    // Keeps the record and its name in one block, as the database's own lists do.
    struct {
        FORM_INFO_1 rec;
        WCHAR name[32];
    } req = {};
    // Builds a request and looks it up. Assigning the record resets its name field to 0, so
    // OemFormSetName has to come after it, and clearing the buffer removes the rest of a longer
    // earlier name.
    auto ask = [&](const wchar_t *name, DWORD flags, LONG cx, LONG cy, BOOL strict, FormSelection *sel) {
        req.rec = {flags, 0, {cx, cy}, {0, 0, cx, cy}};
        memset(req.name, 0, sizeof(req.name));
        wcscpy(req.name, name);
        OemFormSetName(&req.rec, req.name);
        return OemFormSupportedOnPrinter(h, &req.rec, strict, sel);
    };
    FormSelection sel = {};
    // The name wins over a size that matches another form.
    EXPECT_TRUE(ask(L"CR79", 2, 54018, 85937, TRUE, &sel));
    EXPECT_EQ(sel.dwFormIndex, 1u);
    // A strict request by an unknown name finds nothing, even with a matching size.
    EXPECT_FALSE(ask(L"CR81", 2, 54018, 85937, TRUE, &sel));
    // Without strictness the size still finds a form.
    EXPECT_TRUE(ask(L"CR81", 2, 54018, 85937, FALSE, &sel));
    EXPECT_EQ(sel.dwFormIndex, 0u);
    // The platform's name is not a printer form's.
    EXPECT_FALSE(ask(L"CR-80", 2, 0, 0, TRUE, nullptr));
}

// Indexes 0 and 1 are the two printer forms, CR80 and CR79. Index -3 is refused here too, although
// the custom variant accepts it.
TEST_F(FormsTest, MeasuringAcceptsIndexZeroAndOneOnly)
{
    FORM_INFO_1 f = {};
    ASSERT_TRUE(OemFormGetInfo1Metrics(h, nullptr, 1, &f));
    EXPECT_EQ(f.Size.cx, 52400);
    EXPECT_EQ(f.Size.cy, 84150);
    EXPECT_EQ(f.ImageableArea.right, 52070);
    EXPECT_EQ(f.ImageableArea.bottom, 83905);
    ASSERT_TRUE(OemFormGetInfo1Metrics(h, nullptr, 0, &f));
    EXPECT_EQ(f.Size.cx, 54018);

    for (LONG index : {2, -1, -3}) {
        SetLastError(0);
        EXPECT_FALSE(OemFormGetInfo1Metrics(h, nullptr, index, &f)) << index;
        EXPECT_EQ(GetLastError(), 13u) << index;
    }
    SetLastError(0);
    // A null output record gives the same error 13 as a bad index.
    EXPECT_FALSE(OemFormGetInfo1Metrics(h, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), 13u);
}

TEST_F(FormsTest, EnumerationErrors)
{
    // Larger than the 320 bytes the printer's list needs, so the refusals below come from the
    // stated size or level and not from the real buffer.
    BYTE buf[400];
    DWORD needed = 0, count = 0;
    SetLastError(0);
    // One byte less than the 56 needed. The call still reports the full size, so a caller can
    // allocate that and try again.
    EXPECT_FALSE(EnumFormsW(h, 1, buf, 55, &needed, &count));
    EXPECT_EQ(GetLastError(), 122u);
    EXPECT_EQ(needed, 56u);

    SetLastError(0);
    EXPECT_FALSE(OemFormEnumForms(h, 2, buf, sizeof(buf), &needed, &count, 1));
    EXPECT_EQ(GetLastError(), 124u);

    SetLastError(0);
    EXPECT_FALSE(OemFormEnumForms(h, 1, buf, 319, &needed, &count, 1));
    EXPECT_EQ(GetLastError(), 122u);
    EXPECT_EQ(needed, 320u);

    ASSERT_TRUE(OemFormEnumForms(h, 1, buf, sizeof(buf), &needed, &count, 3));
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(OemFormGetName(reinterpret_cast<FORM_INFO_1 *>(buf) + 1), L"CR79");
}

TEST_F(FormsTest, StoredCountBeyondTheRecordsIsRefused)
{
    DWORD count = 3; // the stored blob holds two records and two names
    ASSERT_TRUE(OemRegistrySetData(h, reinterpret_cast<BYTE *>(&count), sizeof(count), REGKEY_FORMS_COUNT));
    BYTE buf[400];
    DWORD needed = 0, got = 0;
    SetLastError(0);
    EXPECT_FALSE(OemFormEnumForms(h, 1, buf, sizeof(buf), &needed, &got, 1));
    EXPECT_EQ(GetLastError(), 13u);
    // The list call reports the same broken count by returning null, so there is no block to free.
    EXPECT_EQ(OemFormGetDatabase(h, &got, FORM_LIST_PRINTER), nullptr);
}

TEST_F(FormsTest, AlternateAndCustomVariantsApplyOnlyWhenAsked)
{
    DevMode dm;
    ASSERT_TRUE(OemDevModeGetDefault(h, &dm, L"KT450cx"));
    FORM_INFO_1 f = {};
    ASSERT_TRUE(OemFormGetInfo1Metrics(h, &dm, 0, &f));
    EXPECT_FALSE(OemFormGetInfo1MetricsAlt(h, &dm, 0, &f));   // no-margins is not a capability
    EXPECT_FALSE(OemFormGetInfo1MetricsCustom(h, &dm, -3, &f)); // bit 31 of the capabilities is clear

    // The alternate variant is tried with both the capability and the flag set, since the default
    // settings above were refused.
    dm.dwFeatureCaps |= 0x4000;
    dm.dwFeatureFlags |= 0x4000;
    EXPECT_TRUE(OemFormGetInfo1MetricsAlt(h, &dm, 1, &f));
    EXPECT_EQ(f.Size.cx, 52400);

    dm.dwFeatureCaps |= 0x80000000u;
    EXPECT_FALSE(OemFormGetInfo1MetricsCustom(h, &dm, 0, &f)); // only for index -3

    // The custom size replaces the form's while each margin keeps its width. In the first case the
    // bottom margin is 85937 - 85768 = 169, so the new edge is 90000 - 169 = 89831. In the second,
    // margins of 20000 on each side exceed the clamped width of 25400, so both edges meet at
    // 12700.
    struct Case {
        DWORD w, h;
        RECTL area; // of the form before
        SIZEL size;
        RECTL result;
    } cases[] = {
        // width 0 keeps the form's; margins stay
        {0, 90000, {170, 170, 53849, 85768}, {54018, 90000}, {170, 170, 53849, 89831}},
        // below the limits: clamped; margins too wide for the width are halved
        {1000, 1000, {20000, 170, 34018, 85768}, {25400, 76200}, {12700, 170, 12700, 76031}},
        // beyond the limits
        {99999, 200000, {170, 170, 53849, 85768}, {69900, 101600}, {170, 170, 69731, 101431}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        dm.dwCustomWidth = c.w;
        dm.dwCustomHeight = c.h;
        // The call rewrites the record in place, so each case has to start again from the CR80
        // size and its own area.
        f.Size = {54018, 85937};
        f.ImageableArea = c.area;
        ASSERT_TRUE(OemFormGetInfo1MetricsCustom(h, &dm, -3, &f));
        EXPECT_EQ(f.Size.cx, c.size.cx);
        EXPECT_EQ(f.Size.cy, c.size.cy);
        EXPECT_EQ(f.ImageableArea.left, c.result.left);
        EXPECT_EQ(f.ImageableArea.top, c.result.top);
        EXPECT_EQ(f.ImageableArea.right, c.result.right);
        EXPECT_EQ(f.ImageableArea.bottom, c.result.bottom);
    }
}

} // namespace
