// The printer object: handles with a per-handle value store, printer and
// driver information, and the printer write that ends in the client's callback.

#include <string.h>

#include "rip/core/devmode.h"
#include "rip/platform/platform.h"
#include "rip/platform/printer_info.h"
#include "rip/platform/resources.h"

namespace {

// Keeps each open printer as a heap handle that owns a linked list of named values. Opening a
// printer stores the built-in forms through the same set path that callers use, and closing it
// frees the whole list, so values live no longer than their handle. The OemRegistry functions sit
// on top: they turn a key number into two value names, one for the size and one for the data, and
// report errors through the last error. Reads check the stored size before they fetch the data.
// Output bypasses the handle and goes to one process-wide callback.
struct ValueNode {
    LPWSTR pName;
    BYTE *pData;
    DWORD cbData;
    ValueNode *pNext;
    // followed by the data bytes, then the name with its terminator
};

// Handle and name share one allocation, so pName must not be freed by itself.
struct PrinterHandle {
    LPWSTR pName;
    ValueNode *pValues;
    // followed by the name with its terminator
};

// The size is a value of its own, which lets a reader compare it with its buffer before asking for
// the data.
struct RegistryKey {
    const WCHAR *sizeName;
    const WCHAR *dataName;
};

// Indexed by the REGKEY_ numbers, so the order must match those defines: entry 5 is
// REGKEY_CARTRIDGE. Each count entry must directly follow its forms entry, because store_forms
// writes the count under formsKey + 1.
constexpr RegistryKey RegistryKeyTable[] = {
    {L"UnknownSize", L"UnknownData"},       {L"FormsSize", L"FormsData"},
    {L"FormsCountSize", L"FormsCountData"}, {L"AltFormsSize", L"AltFormsData"},
    {L"AltFormsCountSize", L"AltFormsCountData"}, {L"CartridgeSize", L"CartridgeData"},
    {L"SmartPath1Size", L"SmartPath1Data"}, {L"SmartPath2Size", L"SmartPath2Data"},
};
constexpr DWORD kRegistryKeys = sizeof(RegistryKeyTable) / sizeof(RegistryKeyTable[0]);

PrinterHandle *as_printer(HANDLE h) { return static_cast<PrinterHandle *>(h); }

// Looks a name up by exact, case-sensitive comparison. On a match, pprev receives the address of
// the link that points to the node, so the caller can unlink the first node and a later one in the
// same way. Without a match, pprev is left unwritten.
ValueNode *find_value(PrinterHandle *ph, LPCWSTR name, ValueNode ***pprev)
{
    ValueNode **prev = &ph->pValues;
    for (ValueNode *n = ph->pValues; n; prev = &n->pNext, n = n->pNext) {
        if (wcscmp(n->pName, name) == 0) {
            if (pprev)
                *pprev = prev;
            return n;
        }
    }
    return nullptr;
}

// 'join_key_value()' - Builds "key"+"value" with each part cut to 127 characters.
void join_key_value(WCHAR out[256], LPCWSTR key, LPCWSTR value)
{
    // A null part counts as empty. Two parts of 127 characters and the terminator need 255 places,
    // which fits the 256 of out.
    size_t k = key ? wcsnlen(key, 127) : 0;
    size_t v = value ? wcsnlen(value, 127) : 0;
    if (k)
        wmemcpy(out, key, k);
    if (v)
        wmemcpy(out + k, value, v);
    out[k + v] = 0;
}

// 'build_forms_blob()' - The forms list of the value store from the built-in form data.
bool store_forms(HANDLE h, DWORD formsKey)
{
    ULONG size = 0;
    const LONG *data = static_cast<const LONG *>(EngFindResource(nullptr, RES_FORMDATA, 0, &size));
    // The resource must hold exactly two forms of six LONGs each; another form needs a change
    // here, in kForms and in the names.
    if (!data || size != 2 * 6 * sizeof(LONG))
        return false;

    constexpr DWORD kForms = 2;
    // Both records come first, then one 128-byte name slot per form: with 32-byte records the
    // slots start at offsets 64 and 192.
    BYTE blob[kForms * (sizeof(FORM_INFO_1) + 128)] = {};
    FORM_INFO_1 *rec = reinterpret_cast<FORM_INFO_1 *>(blob);
    for (DWORD i = 0; i < kForms; i++) {
        const LONG *f = data + 6 * i;
        rec[i].Flags = 2;
        // The stored record carries no address; a form's name is found by its slot position.
        rec[i].pName = 0;
        rec[i].Size = {f[0], f[1]};
        rec[i].ImageableArea = {f[2], f[3], f[4], f[5]};
        WCHAR *slot = reinterpret_cast<WCHAR *>(blob + kForms * sizeof(FORM_INFO_1) + 128 * i);
        // At most 31 characters are copied, so the zero-filled blob always supplies the
        // terminator.
        wcsncpy(slot, gFormName[i], 31);
    }
    DWORD count = kForms;
    // The list goes under formsKey and the count under the next key; the count is not stored if
    // the list fails.
    return OemRegistrySetData(h, blob, sizeof(blob), formsKey) &&
           OemRegistrySetData(h, reinterpret_cast<BYTE *>(&count), sizeof(count), formsKey + 1);
}

} // namespace

// Holds only while FORM_INFO_1 is 32 bytes: 2 * 32 + 2 * 128 = 320.
static_assert(sizeof(FORM_INFO_1) * 2 + 2 * 128 == 320, "two forms make a 320-byte blob");

extern "C" {

// Shared by all handles; while it is null, WritePrinter discards the data.
KAVRIWRITEPROC gpWriteFunc = nullptr;
void *gpWriteParam = nullptr;

// Builds the handle in one block, then has InitRegistry fill its store. A null printer name
// becomes an empty one. If the first allocation fails, *phPrinter is not written, so callers must
// go by the result and not by the handle.
BOOL OpenPrinterW(LPCWSTR pPrinterName, HANDLE *phPrinter, void * /*pDefault*/)
{
    if (!phPrinter)
        return FALSE;
    size_t len = pPrinterName ? wcslen(pPrinterName) : 0;
    auto *ph = static_cast<PrinterHandle *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(PrinterHandle) + (len + 1) * sizeof(WCHAR)));
    if (!ph)
        return FALSE;
    ph->pName = reinterpret_cast<LPWSTR>(ph + 1);
    if (len)
        wmemcpy(ph->pName, pPrinterName, len);
    ph->pName[len] = 0;
    ph->pValues = nullptr;
    // The name and the empty list must be in place first, since InitRegistry already adds values
    // to this handle.
    if (!InitRegistry(ph)) {
        // Also frees any form values stored before the failure.
        ClosePrinter(ph);
        *phPrinter = nullptr;
        return FALSE;
    }
    *phPrinter = ph;
    return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter)
{
    PrinterHandle *ph = as_printer(hPrinter);
    if (!ph)
        return TRUE;
    for (ValueNode *n = ph->pValues; n;) {
        // The link has to be read before the node that holds it is freed.
        ValueNode *next = n->pNext;
        GlobalFree(n);
        n = next;
    }
    GlobalFree(ph);
    return TRUE;
}

// Replaces a value by unlinking the old node and adding a new one, so a name occurs at most once
// in the list. The old node goes first: if the allocation then fails, the name has no value.
DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD /*Type*/, const BYTE *pData, DWORD cbData)
{
    PrinterHandle *ph = as_printer(hPrinter);
    if (!ph || !pValueName)
        return ERROR_INVALID_PARAMETER;
    ValueNode **prev = nullptr;
    if (ValueNode *old = find_value(ph, pValueName, &prev)) {
        *prev = old->pNext;
        GlobalFree(old);
    }
    size_t nameLen = wcslen(pValueName);
    // The extra WCHAR at the end leaves room for the padding that aligns the name.
    auto *n = static_cast<ValueNode *>(
        GlobalAlloc(GMEM_ZEROINIT, sizeof(ValueNode) + cbData + (nameLen + 1) * sizeof(WCHAR) + sizeof(WCHAR)));
    if (!n)
        return E_FAIL_NO_MEMORY;
    n->pData = reinterpret_cast<BYTE *>(n + 1);
    // With a null pData the value still gets cbData bytes, all zero from GlobalAlloc.
    if (cbData && pData)
        memcpy(n->pData, pData, cbData);
    n->cbData = cbData;
    // The name follows the data, aligned for its wide characters.
    uintptr_t at = reinterpret_cast<uintptr_t>(n->pData + cbData);
    // Rounds up to the next multiple of the character size: with 4-byte characters, 5 data bytes
    // put the name at offset 8 from the start of the data.
    at = (at + sizeof(WCHAR) - 1) & ~(uintptr_t)(sizeof(WCHAR) - 1);
    n->pName = reinterpret_cast<LPWSTR>(at);
    wmemcpy(n->pName, pValueName, nameLen + 1);
    n->pNext = ph->pValues;
    ph->pValues = n;
    return 0;
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD * /*pType*/, BYTE *pData, DWORD nSize,
                      DWORD *pcbNeeded)
{
    PrinterHandle *ph = as_printer(hPrinter);
    if (!ph || !pValueName)
        return ERROR_FILE_NOT_FOUND;
    ValueNode *n = find_value(ph, pValueName, nullptr);
    if (!n)
        return ERROR_FILE_NOT_FOUND;
    // Set before the size test, so a call with nSize 0 learns the size of a non-empty value along
    // with the 234.
    if (pcbNeeded)
        *pcbNeeded = n->cbData;
    if (nSize < n->cbData)
        return ERROR_MORE_DATA;
    // An empty value succeeds without touching pData, which may then be null.
    if (n->cbData)
        memcpy(pData, n->pData, n->cbData);
    return 0;
}

DWORD GetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, DWORD *pType, BYTE *pData, DWORD nSize,
                      DWORD *pcbNeeded)
{
    WCHAR wide[512];
    size_t i = 0;
    // The cast keeps bytes above 127 positive, so 0xE9 widens to 0x00E9. The loop stops at 511
    // characters to leave room for the terminator.
    for (; pValueName && pValueName[i] && i < 511; i++)
        wide[i] = (unsigned char)pValueName[i];
    wide[i] = 0;
    return GetPrinterDataW(hPrinter, wide, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                        const BYTE *pData, DWORD cbData)
{
    WCHAR name[256];
    // Must build the name just as GetPrinterDataExW does, cuts included, or the value would not be
    // found again.
    join_key_value(name, pKeyName, pValueName);
    return SetPrinterDataW(hPrinter, name, Type, pData, cbData);
}

DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD *pType,
                        BYTE *pData, DWORD nSize, DWORD *pcbNeeded)
{
    WCHAR name[256];
    join_key_value(name, pKeyName, pValueName);
    return GetPrinterDataW(hPrinter, name, pType, pData, nSize, pcbNeeded);
}

// Fills the caller's buffer with the information record, the settings record and the name, in that
// order. The two pointers in the record point into this same buffer, so they are valid only while
// it stays in place. The needed size is reported for a wrong level or a short buffer too, but not
// for a null handle.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, BYTE *pPrinter, DWORD cbBuf, DWORD *pcbNeeded)
{
    PrinterHandle *ph = as_printer(hPrinter);
    if (!ph)
        return FALSE;
    size_t nameLen = wcslen(ph->pName);
    DWORD needed = (DWORD)(sizeof(PRINTER_INFO_2W) + sizeof(DevMode) + (nameLen + 1) * sizeof(WCHAR));
    if (pcbNeeded)
        *pcbNeeded = needed;
    if (Level != 2 || !pPrinter || cbBuf < needed)
        return FALSE;
    memset(pPrinter, 0, needed);
    auto *info = reinterpret_cast<PRINTER_INFO_2W *>(pPrinter);
    auto *dm = reinterpret_cast<DevMode *>(info + 1);
    auto *name = reinterpret_cast<LPWSTR>(dm + 1);
    wmemcpy(name, ph->pName, nameLen + 1);
    OemDevModeGetDefault(hPrinter, dm, ph->pName);
    info->pPrinterName = name;
    info->pDevMode = dm;
    return TRUE;
}

BOOL GetPrinterDriverW(HANDLE /*hPrinter*/, LPCWSTR /*pEnvironment*/, DWORD Level, BYTE *pDriverInfo,
                       DWORD cbBuf, DWORD *pcbNeeded)
{
    static const WCHAR kDriverPath[] = L"/root";
    static const WCHAR kDataFile[] = L"CUPS Driver";
    // sizeof of the two arrays counts their terminators, so both strings fit in full.
    DWORD needed = (DWORD)(sizeof(DRIVER_INFO_2W) + sizeof(kDriverPath) + sizeof(kDataFile));
    if (pcbNeeded)
        *pcbNeeded = needed;
    if (Level != 2 || !pDriverInfo || cbBuf < needed)
        return FALSE;
    auto *info = reinterpret_cast<DRIVER_INFO_2W *>(pDriverInfo);
    auto *path = reinterpret_cast<LPWSTR>(info + 1);
    // Skips the 6 characters of the path, terminator included.
    auto *data = path + sizeof(kDriverPath) / sizeof(WCHAR);
    memcpy(path, kDriverPath, sizeof(kDriverPath));
    memcpy(data, kDataFile, sizeof(kDataFile));
    *info = {3, nullptr, nullptr, path, data, nullptr};
    return TRUE;
}

// The result is TRUE even when the callback takes fewer bytes than offered, so a caller must
// compare the written count with cbBuf. Without a callback the count is not set.
BOOL WritePrinter(HANDLE /*hPrinter*/, const void *pBuf, DWORD cbBuf, DWORD *pcWritten)
{
    if (gpWriteFunc) {
        unsigned long written =
            gpWriteFunc(static_cast<unsigned char *>(const_cast<void *>(pBuf)), cbBuf, gpWriteParam);
        if (pcWritten)
            *pcWritten = (DWORD)written;
    }
    return TRUE;
}

BOOL EngWritePrinter(HANDLE hPrinter, const void *pBuf, DWORD cbBuf, DWORD *pcWritten)
{
    return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

// Stores the same two forms twice, under keys 1 and 2 and under keys 3 and 4. A failure in either
// makes OpenPrinterW fail.
BOOL InitRegistry(HANDLE hPrinter)
{
    return store_forms(hPrinter, REGKEY_FORMS) && store_forms(hPrinter, REGKEY_ALTFORMS);
}

// Any non-zero code is retried, including a missing value or a short buffer, and the last code is
// returned. Sleep returns at once here, so the retries add no delay.
DWORD myGetPrinterData(HANDLE hPrinter, LPCWSTR pValueName, DWORD *pType, BYTE *pData, DWORD nSize,
                       DWORD *pcbNeeded)
{
    DWORD rc = 0;
    for (int attempt = 0; attempt < 10; attempt++) {
        rc = GetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
        if (rc == 0)
            break;
        Sleep(100);
    }
    return rc;
}

BOOL myGetPrinter(HANDLE hPrinter, DWORD Level, BYTE *pPrinter, DWORD cbBuf, DWORD *pcbNeeded)
{
    BOOL ok = FALSE;
    for (int attempt = 0; attempt < 10; attempt++) {
        // Clears the error before each attempt, so that a 122 left by an earlier call cannot end
        // the loop.
        SetLastError(0);
        ok = GetPrinterW(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
        if (ok || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            break;
        Sleep(100);
    }
    return ok;
}

BOOL OemRegistrySetData(HANDLE hPrinter, const BYTE *pData, DWORD cbData, DWORD dwKey)
{
    if (dwKey >= kRegistryKeys) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Writes the size first and the data only if that worked. For REGKEY_FORMS this gives
    // FormsSize = 320 and then the 320 bytes of FormsData.
    DWORD rc = SetPrinterDataW(hPrinter, RegistryKeyTable[dwKey].sizeName, REG_BINARY,
                               reinterpret_cast<const BYTE *>(&cbData), sizeof(cbData));
    if (rc == 0)
        rc = SetPrinterDataW(hPrinter, RegistryKeyTable[dwKey].dataName, REG_BINARY, pData, cbData);
    if (rc != 0) {
        SetLastError(rc);
        return FALSE;
    }
    return TRUE;
}

BOOL OemRegistryGetDataSize(HANDLE hPrinter, DWORD *pdwSize, DWORD dwKey)
{
    if (dwKey >= kRegistryKeys) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = 0, needed = 0, type = 0;
    DWORD rc = myGetPrinterData(hPrinter, RegistryKeyTable[dwKey].sizeName, &type,
                                reinterpret_cast<BYTE *>(&size), sizeof(size), &needed);
    if (rc != 0) {
        if (pdwSize)
            *pdwSize = 0;
        SetLastError(rc);
        return FALSE;
    }
    if (pdwSize)
        *pdwSize = size;
    return TRUE;
}

BOOL OemRegistryGetData(HANDLE hPrinter, BYTE *pData, DWORD cbData, DWORD *pcbNeeded, DWORD dwKey)
{
    DWORD size = 0;
    if (!OemRegistryGetDataSize(hPrinter, &size, dwKey))
        return FALSE;
    // Checked here so that a short buffer gives 122 and not the store's 234: 100 bytes offered for
    // the 320-byte forms list fail with *pcbNeeded = 320.
    if (cbData < size) {
        if (pcbNeeded)
            *pcbNeeded = size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    DWORD type = 0, needed = 0;
    DWORD rc = myGetPrinterData(hPrinter, RegistryKeyTable[dwKey].dataName, &type, pData, cbData, &needed);
    // Set on failure too; needed stays 0 when the data value does not exist.
    if (pcbNeeded)
        *pcbNeeded = needed;
    if (rc != 0) {
        SetLastError(rc);
        return FALSE;
    }
    return TRUE;
}

BOOL OemRegistryGetPrinterNameFromHandle(HANDLE hPrinter, LPWSTR pBuf, DWORD cchBuf)
{
    PrinterHandle *ph = as_printer(hPrinter);
    if (!ph || !pBuf)
        return FALSE;
    size_t len = wcslen(ph->pName);
    // An equal length is refused because the terminator needs a place: 260 characters of capacity
    // hold a name of up to 259.
    if (len >= cchBuf)
        return FALSE;
    wmemcpy(pBuf, ph->pName, len + 1);
    return TRUE;
}

BOOL OemRegistrySetDevmodeDefault(HANDLE hPrinter, const DevMode *pdm, DWORD cb)
{
    return SetPrinterDataW(hPrinter, L"DevmodeDefault", REG_BINARY, reinterpret_cast<const BYTE *>(pdm), cb) == 0;
}

BOOL OemRegistrySetDevmodeCurrent(HANDLE hPrinter, const DevMode *pdm, DWORD cb)
{
    WCHAR name[260];
    HANDLE second = nullptr;
    // The name is fetched first, so nothing is opened when it does not fit.
    if (!OemRegistryGetPrinterNameFromHandle(hPrinter, name, 260) || !OpenPrinterW(name, &second, nullptr))
        return FALSE;
    BOOL ok = SetPrinterDataW(second, L"DevmodeCurrent", REG_BINARY, reinterpret_cast<const BYTE *>(pdm), cb) == 0;
    // The second handle belongs to this function and is closed whether or not the store succeeded.
    ClosePrinter(second);
    return ok;
}

} // extern "C"
