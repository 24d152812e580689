// Interim memory file store: a chain of 64 KiB blocks with one position.
#include <string.h>

#include "rip/core/memory_file_interim.h"
#include "rip/platform/platform.h"

namespace {
// A block is its link to the next block and 65532 data bytes.
constexpr DWORD kCapacity = 65532;
// The link's size depends on the platform's pointers: 65540 bytes in total with 8-byte pointers.
constexpr DWORD kBlockBytes = kCapacity + sizeof(void *);

// The link occupies the first bytes of a block, so the block's address is also the address of its
// link.
BYTE **next_of(BYTE *block) { return reinterpret_cast<BYTE **>(block); }
BYTE *data_of(BYTE *block) { return block + sizeof(void *); }
} // namespace

// While a block is current, the offset does not exceed the valid bytes, nor these the capacity,
// and the cursor points at the offset within the block's data. Code that moves the position has to
// update dwPosition, dwBlockOffset and pCursor together.
struct _OemFile {
    // Total bytes written; raised only when the position passes it.
    DWORD dwSize;
    DWORD dwPosition;
    // Head of the chain the file owns; null after deletion.
    BYTE *pFirstBlock;
    BYTE *pCurBlock;
    DWORD dwBlockCapacity;
    // How many bytes of the current block belong to the file; reading stops there, while writing
    // may go on to the capacity.
    DWORD dwBlockValid;
    DWORD dwBlockOffset;
    BYTE *pCursor;
    // Stored for the caller and kept when the file is deleted.
    DWORD dwTag;
    WCHAR szName[260];
};

// Sets the error and returns FALSE, so a null check needs only one return statement.
static BOOL bad_record(void)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

static DWORD min_dw(DWORD a, DWORD b) { return a < b ? a : b; }

extern "C" {

BOOL OemFileCreate(OemFile *f, DWORD cbFile, DWORD *pcbNeeded, LPCWSTR pszName, DWORD dwTag)
{
    if (pcbNeeded)
        *pcbNeeded = sizeof(OemFile);
    if (!f || cbFile < sizeof(OemFile)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    size_t len = pszName ? wcslen(pszName) : 0;
    // Leaves room for the terminator: 259 characters pass and 260 fail.
    if (len >= 260) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    // Clears the record before the allocation, so if that fails the block pointers are null and
    // OemFileDelete finds nothing to free. The zeros also terminate the name copied next.
    memset(f, 0, sizeof(*f));
    if (pszName)
        wmemcpy(f->szName, pszName, len);
    f->pFirstBlock = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, kBlockBytes));
    if (!f->pFirstBlock)
        return FALSE;
    f->pCurBlock = f->pFirstBlock;
    f->dwBlockCapacity = kCapacity;
    f->pCursor = data_of(f->pFirstBlock);
    f->dwTag = dwTag;
    return TRUE;
}

BOOL OemFileDelete(OemFile *f)
{
    if (!f)
        return bad_record();
    for (BYTE *b = f->pFirstBlock; b;) {
        // Reads the link before the block holding it is freed.
        BYTE *n = *next_of(b);
        GlobalFree(b);
        b = n;
    }
    DWORD tag = f->dwTag;
    memset(f, 0, sizeof(*f));
    f->dwTag = tag;
    return TRUE;
}

BOOL OemFileErase(OemFile *f)
{
    if (!f)
        return bad_record();
    if (f->pFirstBlock) {
        // Starts at the second block; the first stays allocated for the next use.
        for (BYTE *b = *next_of(f->pFirstBlock); b;) {
            BYTE *n = *next_of(b);
            GlobalFree(b);
            b = n;
        }
        *next_of(f->pFirstBlock) = nullptr;
        f->pCursor = data_of(f->pFirstBlock);
    }
    f->dwSize = f->dwPosition = 0;
    f->pCurBlock = f->pFirstBlock;
    // The old bytes remain in the kept block, but with a valid count of 0 they can no longer be
    // read.
    f->dwBlockValid = f->dwBlockOffset = 0;
    return TRUE;
}

DWORD OemFileGetSize(OemFile *f)
{
    if (!f) {
        // Called for the error code alone; an empty file also returns 0 but sets no error.
        bad_record();
        return 0;
    }
    return f->dwSize;
}

BOOL OemFileRewind(OemFile *f)
{
    if (!f)
        return bad_record();
    f->dwPosition = 0;
    f->pCurBlock = f->pFirstBlock;
    // The first block holds the whole file or, if that is larger, a full block: 65532 of 70000
    // bytes.
    f->dwBlockValid = min_dw(f->dwSize, f->dwBlockCapacity);
    f->dwBlockOffset = 0;
    f->pCursor = f->pFirstBlock ? data_of(f->pFirstBlock) : nullptr;
    return TRUE;
}

// Hands out a pointer into the block instead of a copy, so the data is good only until the file is
// overwritten, erased or deleted. Both output pointers are written without a check and must not be
// null.
BOOL OemFileReadBlock(OemFile *f, BYTE **ppData, DWORD *pcbData)
{
    if (!f)
        return bad_record();
    DWORD n = f->dwBlockValid - f->dwBlockOffset;
    *pcbData = n;
    *ppData = n ? f->pCursor : nullptr;
    f->dwPosition += n;
    f->dwBlockOffset += n;
    f->pCursor += n;
    DWORD left = f->dwSize - f->dwPosition;
    // Steps to the next block right away if the file goes on. For 70000 bytes the first call
    // returns 65532 and leaves 4468 ready for the second; a third returns 0 and a null pointer.
    if (left && f->pCurBlock && *next_of(f->pCurBlock)) {
        f->pCurBlock = *next_of(f->pCurBlock);
        f->dwBlockValid = min_dw(left, f->dwBlockCapacity);
        f->dwBlockOffset = 0;
        f->pCursor = data_of(f->pCurBlock);
    }
    return TRUE;
}

BOOL OemFileWrite(OemFile *f, const void *pData, DWORD cbData, DWORD *pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!f)
        return bad_record();
    const BYTE *src = static_cast<const BYTE *>(pData);
    while (cbData) {
        // A full block is left only when more data has to be stored, so a write that just fills it
        // adds no block.
        if (f->dwBlockOffset == f->dwBlockCapacity) {
            BYTE *next = *next_of(f->pCurBlock);
            if (!next) {
                next = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, kBlockBytes));
                // The bytes stored so far stay in the file, and pcbWritten tells how many there
                // were.
                if (!next)
                    return FALSE;
                *next_of(f->pCurBlock) = next;
            }
            f->pCurBlock = next;
            // Nonzero when writing over existing data after a rewind; it keeps the old bytes
            // behind the new ones readable.
            f->dwBlockValid = min_dw(f->dwSize - f->dwPosition, f->dwBlockCapacity);
            f->dwBlockOffset = 0;
            f->pCursor = data_of(next);
        }
        DWORD n = min_dw(cbData, f->dwBlockCapacity - f->dwBlockOffset);
        memcpy(f->pCursor, src, n);
        src += n;
        cbData -= n;
        f->dwPosition += n;
        f->dwBlockOffset += n;
        // Raised only beyond the old value, so a short overwrite does not cut off the rest of the
        // block.
        if (f->dwBlockOffset > f->dwBlockValid)
            f->dwBlockValid = f->dwBlockOffset;
        f->pCursor += n;
        if (pcbWritten)
            *pcbWritten += n;
        if (f->dwPosition > f->dwSize)
            f->dwSize = f->dwPosition;
    }
    return TRUE;
}
}
