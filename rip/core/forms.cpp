/*
 * The forms database: printer forms from the value store, the platform's
 * form, matching a request and measuring a form.
 */

#include "rip/core/forms.h"

#include <stdint.h>
#include <string.h>

#include "rip/platform/platform.h"
#include "rip/ribbons/ribbons.h"

namespace {

// Reads lists of card forms into a single memory block, finds the form that fits a request and
// works out a form's size and printable area. A list is an array of fixed records followed by the
// names, and each record reaches its name by an offset from its own start, so moving names means
// adjusting offsets. Loading runs in two passes, one to learn the sizes and one to fill the block.
// Matching and measuring both load a fresh block, copy out what they need and free it before
// returning.
constexpr DWORD kRecordBytes = sizeof(FORM_INFO_1);

// The platform's own forms list: one card form named like the printer's first.
constexpr WCHAR kPlatformFormName[] = L"CR-80";
// The name slot stays 0 here, because the offset is only known once EnumFormsW has placed record
// and name in the caller's buffer.
constexpr FORM_INFO_1 kPlatformForm = {FORM_FLAG_PRINTER, 0, {54018, 85937}, {170, 170, 53849, 85768}};
constexpr DWORD kPlatformFormsBytes = kRecordBytes + sizeof(kPlatformFormName);
static_assert(kPlatformFormsBytes == 56);

// Custom card sizes, micrometres.
constexpr LONG kCustomMinWidth = 25400, kCustomMaxWidth = 69900;
// The limits are inclusive: custom_length returns the limit itself for anything beyond it.
constexpr LONG kCustomMinHeight = 76200, kCustomMaxHeight = 101600;

// Lets a failing path set the error code and return FALSE in one statement.
BOOL fail(DWORD err)
{
    SetLastError(err);
    return FALSE;
}

// Names live in fixed 32-character slots that need not hold a terminator.
bool names_equal(LPCWSTR a, LPCWSTR b)
{
    // The comparison stops at 32 characters, so a slot filled to its end is not read past. A null
    // name equals nothing, not even another null.
    return a && b && wcsncmp(a, b, FORM_NAME_CHARS) == 0;
}

// 'custom_length()' - A custom width or height (0: the form's own), held within the card limits.
LONG custom_length(DWORD custom, LONG formLength, LONG lo, LONG hi)
{
    // Widened to 64 bits so that a custom value above the LONG range is cut to hi instead of
    // turning negative and landing on lo. For widths, 20000 gives 25400, and 0 with a form of
    // 54018 gives 54018.
    int64_t v = custom ? (int64_t)custom : formLength;
    return (LONG)(v < lo ? lo : (v > hi ? hi : v));
}

// An imageable area that reaches beyond the card edge would give a negative margin; it counts as
// none.
int64_t margin(int64_t v) { return v > 0 ? v : 0; }

// Subtracts in 64 bits, so two LONG values of opposite sign cannot overflow.
int64_t distance(LONG a, LONG b) { return a > b ? (int64_t)a - b : (int64_t)b - a; }

// 'settings_valid()' - A settings record new enough to carry the form options.
bool settings_valid(const DevMode *pdm)
{
    // The signature is read last, only after the version and the size of the driver's extra data
    // have passed.
    return pdm && pdm->dmDriverVersion >= 0x120 && pdm->dmDriverExtra >= 448 &&
           pdm->dwSignature == DEVMODE_SIGNATURE;
}

} // namespace

extern "C" {

// Adds the slot to the address of the record itself, so a record copied without its name no longer
// leads to it.
LPCWSTR OemFormGetName(const FORM_INFO_1 *pForm)
{
    if (!pForm || !pForm->pName)
        return nullptr;
    return reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE *>(pForm) + pForm->pName);
}

BOOL OemFormSetName(FORM_INFO_1 *pForm, LPCWSTR pName)
{
    if (!pForm)
        return FALSE;
    // A name at the record's own address is refused too, since its offset would be 0, which means
    // no name. On refusal the slot keeps its old value.
    uintptr_t rec = reinterpret_cast<uintptr_t>(pForm), name = reinterpret_cast<uintptr_t>(pName);
    if (!pName || name <= rec || name - rec > UINT32_MAX)
        return FALSE;
    pForm->pName = (uint32_t)(name - rec);
    return TRUE;
}

LPCWSTR OemFormSelectionGetName(const FormSelection *pSel)
{
    if (!pSel || !pSel->pFormName)
        return nullptr;
    return reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE *>(pSel) + pSel->pFormName);
}

BOOL EnumFormsW(HANDLE /*hPrinter*/, DWORD /*Level*/, BYTE *pForm, DWORD cbBuf, DWORD *pcbNeeded,
                DWORD *pcReturned)
{
    // Stored before the buffer check, so a call with a null buffer fails but still tells the
    // caller the size.
    if (pcbNeeded)
        *pcbNeeded = kPlatformFormsBytes;
    if (!pForm || cbBuf < kPlatformFormsBytes)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    auto *rec = reinterpret_cast<FORM_INFO_1 *>(pForm);
    *rec = kPlatformForm;
    memcpy(pForm + kRecordBytes, kPlatformFormName, sizeof(kPlatformFormName));
    // The name directly follows the 32-byte record, so the slot becomes 32.
    OemFormSetName(rec, reinterpret_cast<LPCWSTR>(pForm + kRecordBytes));
    if (pcReturned)
        *pcReturned = 1;
    return TRUE;
}

BOOL OemFormEnumForms(HANDLE hPrinter, DWORD Level, BYTE *pForm, DWORD cbBuf, DWORD *pcbNeeded,
                      DWORD *pcReturned, DWORD dwWhich)
{
    if (Level != 1)
        return fail(ERROR_INVALID_LEVEL_SERVED);
    // The records and names are stored under this key and their count under the key after it. Any
    // dwWhich other than the alternate list reads the printer's forms.
    DWORD formsKey = dwWhich == FORM_LIST_ALTERNATE ? REGKEY_ALTFORMS : REGKEY_FORMS;

    DWORD size = 0;
    if (!OemRegistryGetDataSize(hPrinter, &size, formsKey))
        return FALSE;
    if (pcbNeeded)
        *pcbNeeded = size;
    // OemFormGetDatabase relies on this error code to tell a sizing call that worked from a list
    // it cannot use.
    if (!pForm || cbBuf < size)
        return fail(ERROR_INSUFFICIENT_BUFFER);

    DWORD needed = 0, count = 0;
    if (!OemRegistryGetData(hPrinter, pForm, cbBuf, &needed, formsKey) ||
        !OemRegistryGetData(hPrinter, reinterpret_cast<BYTE *>(&count), sizeof(count), &needed, formsKey + 1))
        return FALSE;
    // A count that does not fit the stored records and name slots would point names outside the block.
    if ((uint64_t)count * (kRecordBytes + FORM_NAME_SLOT_BYTES) > size)
        return fail(ERROR_INVALID_DATA);

    auto *rec = reinterpret_cast<FORM_INFO_1 *>(pForm);
    // All records come first, then one 128-byte slot per name. With two forms, the names start at
    // bytes 64 and 192; record 1 starts at 32, so its offset is 192 - 32 = 160. The stored pName
    // values are overwritten.
    for (DWORD i = 0; i < count; i++)
        OemFormSetName(&rec[i], reinterpret_cast<LPCWSTR>(pForm + kRecordBytes * count + FORM_NAME_SLOT_BYTES * i));
    if (pcReturned)
        *pcReturned = count;
    return TRUE;
}

FORM_INFO_1 *OemFormGetDatabase(HANDLE hPrinter, DWORD *pdwCount, DWORD dwWhich)
{
    if (dwWhich > FORM_LIST_ALTERNATE)
        return nullptr;
    const bool printer = dwWhich != FORM_LIST_PLATFORM;
    const bool platform = dwWhich == FORM_LIST_PLATFORM || dwWhich == FORM_LIST_PRINTER_AND_PLATFORM;
    // The combined list reads the same stored printer forms as the plain printer list; only the
    // alternate list uses the other key.
    const DWORD printerList = dwWhich == FORM_LIST_ALTERNATE ? FORM_LIST_ALTERNATE : FORM_LIST_PRINTER;

    // Each sizing call must report a buffer too small; anything else means the list is unusable.
    DWORD printerBytes = 0, platformBytes = 0, n = 0;
    if (printer && (OemFormEnumForms(hPrinter, 1, nullptr, 0, &printerBytes, &n, printerList) ||
                    GetLastError() != ERROR_INSUFFICIENT_BUFFER))
        return nullptr;
    if (platform &&
        (EnumFormsW(hPrinter, 1, nullptr, 0, &platformBytes, &n) || GetLastError() != ERROR_INSUFFICIENT_BUFFER))
        return nullptr;

    size_t total = (size_t)printerBytes + platformBytes;
    if (total == 0)
        return nullptr;
    // One allocation holds records and names of both sources, so the caller releases everything
    // with a single GlobalFree.
    auto *block = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, total));
    if (!block)
        return nullptr;
    auto *rec = reinterpret_cast<FORM_INFO_1 *>(block);

    DWORD printerCount = 0, platformCount = 0;
    bool ok = true;
    if (printer)
        ok = OemFormEnumForms(hPrinter, 1, block, printerBytes, &n, &printerCount, printerList);
    if (ok && platform && printerCount) {
        // The platform's records and names go between the printer's records and the printer's names.
        DWORD recordsEnd = kRecordBytes * printerCount;
        // Source and destination can overlap, hence memmove. With two printer forms in 320 bytes
        // and 56 platform bytes, the names move from byte 64 to 120, and bytes 64 to 119 become
        // free for the platform.
        memmove(block + recordsEnd + platformBytes, block + recordsEnd, printerBytes - recordsEnd);
        // The records stayed where they were while their names moved, so each offset grows by the
        // same distance: 64 becomes 120 and 160 becomes 216.
        for (DWORD i = 0; i < printerCount; i++)
            if (rec[i].pName)
                rec[i].pName += platformBytes;
    }
    // The platform record lands right behind the last printer record, which keeps the records one
    // unbroken array. Its own name offset is relative to that record and needs no correction.
    if (ok && platform)
        ok = EnumFormsW(hPrinter, 1, block + kRecordBytes * printerCount, platformBytes, &n, &platformCount);

    DWORD count = printerCount + platformCount;
    // An empty list counts as a failure, so a non-null result holds at least one record.
    if (!ok || count == 0) {
        GlobalFree(block);
        return nullptr;
    }
    if (pdwCount)
        *pdwCount = count;
    return rec;
}

// Tries three matches in turn: the name, then a size within tolerance, then the nearest larger
// form. pSel may be null when only the answer matters, and it is left untouched when nothing
// matches.
BOOL OemFormSupportedOnPrinter(HANDLE hPrinter, const FORM_INFO_1 *pRequest, BOOL bStrict, FormSelection *pSel)
{
    if (!pRequest)
        return fail(ERROR_INVALID_DATA);
    DWORD count = 0;
    FORM_INFO_1 *forms = OemFormGetDatabase(hPrinter, &count, FORM_LIST_PRINTER);
    if (!forms)
        return FALSE;

    // Marks that no form has been found yet; the loops test it to stop at the first hit.
    const DWORD kNone = UINT32_MAX;
    DWORD found = kNone;
    LPCWSTR wanted = OemFormGetName(pRequest);
    if (wanted && wanted[0]) {
        for (DWORD i = 0; i < count && found == kNone; i++)
            if (names_equal(OemFormGetName(&forms[i]), wanted))
                found = i;
    }
    // A strict request for a printer form has to match by name. Without bStrict, or without the
    // printer flag, the size may decide.
    if (found == kNone && !(bStrict && (pRequest->Flags & FORM_FLAG_PRINTER))) {
        const SIZEL want = pRequest->Size;
        // Both sides must differ by less than 354. A request of 54000 x 86000 matches a form of
        // 54018 x 85937, with differences of 18 and 63.
        for (DWORD i = 0; i < count && found == kNone; i++)
            if (distance(forms[i].Size.cx, want.cx) < FORM_SIZE_TOLERANCE_UM &&
                distance(forms[i].Size.cy, want.cy) < FORM_SIZE_TOLERANCE_UM)
                found = i;
        if (found == kNone) {
            // The nearest larger form: least total excess, the first one on a tie.
            int64_t best = INT64_MAX;
            for (DWORD i = 0; i < count; i++) {
                // A form smaller in either direction cannot hold the request, however close the
                // other side is.
                if (forms[i].Size.cx < want.cx || forms[i].Size.cy < want.cy)
                    continue;
                // For a request of 50000 x 80000, a form of 54018 x 85937 has an excess of 4018 +
                // 5937 = 9955.
                int64_t excess = ((int64_t)forms[i].Size.cx - want.cx) + ((int64_t)forms[i].Size.cy - want.cy);
                if (excess < best) {
                    best = excess;
                    found = i;
                }
            }
        }
    }

    if (found != kNone && pSel) {
        const FORM_INFO_1 &f = forms[found];
        pSel->dwFormFlags = f.Flags;
        // Counted from dwFormFlags, while OemFormSelectionGetName adds it to the start of the
        // selection; the two agree as long as dwFormFlags is the first member.
        pSel->pFormName = (uint32_t)(offsetof(FormSelection, szFormName) - offsetof(FormSelection, dwFormFlags));
        memset(pSel->szFormName, 0, sizeof(pSel->szFormName));
        if (LPCWSTR name = OemFormGetName(&f))
            wcsncpy(pSel->szFormName, name, FORM_NAME_CHARS);
        // An index into the printer list, the same list from which OemFormGetInfo1Metrics takes
        // its entry.
        pSel->dwFormIndex = found;
        pSel->szlForm = f.Size;
        pSel->rcFormImageable = f.ImageableArea;
        // The selection keeps both sides: the matched form's measures above, the requested ones
        // here.
        pSel->szlPhysical = pRequest->Size;
        pSel->rcPrintable = pRequest->ImageableArea;
    }
    // Frees the block only now, because the matched record and its name were read from it.
    GlobalFree(forms);
    return found != kNone;
}

} // extern "C"

namespace {

// 'copy_form_metrics()' - Size and imageable area of entry lIndex of a forms list; 13 when absent.
BOOL copy_form_metrics(HANDLE hPrinter, DWORD list, LONG lIndex, FORM_INFO_1 *pForm)
{
    DWORD count = 0;
    FORM_INFO_1 *forms = OemFormGetDatabase(hPrinter, &count, list);
    // The sign is tested before the cast, which would turn a negative index into a large positive
    // one.
    if (!forms || lIndex < 0 || (DWORD)lIndex >= count) {
        if (forms)
            GlobalFree(forms);
        return fail(ERROR_INVALID_DATA);
    }
    // Only the measures are copied. The name slot would be an offset into a block that is about to
    // be freed.
    pForm->Size = forms[lIndex].Size;
    pForm->ImageableArea = forms[lIndex].ImageableArea;
    GlobalFree(forms);
    return TRUE;
}

} // namespace

extern "C" {

BOOL OemFormGetInfo1Metrics(HANDLE hPrinter, const DevMode *pdm, LONG lIndex, FORM_INFO_1 *pForm)
{
    if ((lIndex != 0 && lIndex != 1) || !pForm)
        return fail(ERROR_INVALID_DATA);
    if (!copy_form_metrics(hPrinter, FORM_LIST_PRINTER, lIndex, pForm))
        return FALSE;

    // The feature fields are consulted only in a record that passes this test; otherwise the
    // printer form's measures stand.
    if (settings_valid(pdm)) {
        // The result is not needed: if the alternate list is not wanted or lacks this entry, pForm
        // keeps the values just read.
        OemFormGetInfo1MetricsAlt(hPrinter, pdm, lIndex, pForm);
        OemFormGetInfo1MetricsCustom(hPrinter, pdm, lIndex, pForm);
    }
    return TRUE;
}

BOOL OemFormGetInfo1MetricsAlt(HANDLE hPrinter, const DevMode *pdm, LONG lIndex, FORM_INFO_1 *pForm)
{
    if (!pdm || !pForm || !(pdm->dwFeatureCaps & 0x2000))
        return FALSE;
    // The bit must be set in both the capabilities and the flags. Then the alternate list is used
    // without asking whether the ribbon supports it.
    const bool noMargins = (pdm->dwFeatureCaps & pdm->dwFeatureFlags & 0x4000) != 0;
    if (!noMargins && !OemRibbonsGetAltFormSupport(pdm))
        return FALSE;

    return copy_form_metrics(hPrinter, FORM_LIST_ALTERNATE, lIndex, pForm);
}

// Leaves pForm untouched and returns FALSE unless the top capability bit is set and lIndex is -3.
// pForm must already hold a form's measures, since the margins and any length not customised come
// from it.
BOOL OemFormGetInfo1MetricsCustom(HANDLE /*hPrinter*/, const DevMode *pdm, LONG lIndex, FORM_INFO_1 *pForm)
{
    if (!pdm || !pForm || !(pdm->dwFeatureCaps & 0x80000000u) || lIndex != -3)
        return FALSE;
    const SIZEL old = pForm->Size;
    const RECTL area = pForm->ImageableArea;
    const LONG w = custom_length(pdm->dwCustomWidth, old.cx, kCustomMinWidth, kCustomMaxWidth);
    const LONG h = custom_length(pdm->dwCustomHeight, old.cy, kCustomMinHeight, kCustomMaxHeight);

    // The card changes size but the margins keep their width. A form 54018 wide with its area from
    // 170 to 53849 has margins of 170 and 169; at a width of 60000 the area runs from 170 to
    // 59831.
    int64_t left = margin(area.left), top = margin(area.top);
    int64_t right = margin((int64_t)old.cx - area.right), bottom = margin((int64_t)old.cy - area.bottom);
    // Margins wider than the card would turn the area inside out. They are made to meet in the
    // middle instead, leaving an area of zero width: a width of 25401 gives 12700 and 12701.
    if (left + right > w) {
        left = w / 2;
        right = w - left;
    }
    if (top + bottom > h) {
        top = h / 2;
        bottom = h - top;
    }
    pForm->Size = {w, h};
    pForm->ImageableArea = {(LONG)left, (LONG)top, (LONG)(w - right), (LONG)(h - bottom)};
    return TRUE;
}

} // extern "C"
