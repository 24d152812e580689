/*
 * Memory files.  The chain only grows while a file lives; Erase keeps the
 * first block, so a page of the usual size allocates nothing after the first.
 */
#include "rip/core/memory_file.h"

#include <string.h>
#include <wchar.h>

#include "rip/platform/platform.h"

namespace {

// Stores a byte stream in linked blocks of fixed size, adding blocks only when a write needs them.
// Create must come first; after that writing, in-place spans and reading share one position, so a
// file just written has to be rewound before it can be read back. dwPosition, dwBlockOffset and
// pCursor describe that position together and must move in step. Delete leaves the block pointers
// null, which the other calls test before they touch data.
DWORD Min(DWORD a, DWORD b) { return a < b ? a : b; }

// Zero filling leaves pNext null, which marks the new block as the end of the chain.
OemFileBlock *NewBlock() { return static_cast<OemFileBlock *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(OemFileBlock))); }

/* Makes `block` current at its start; valid covers the file bytes it holds from the position on. */
void EnterBlock(OemFile *f, OemFileBlock *block) {
    // dwPosition must already be the file offset of this block's first byte. In a 70000-byte file
    // the second block starts at 65532 and gets 70000 - 65532 = 4468 valid bytes.
    f->pCurBlock = block;
    f->dwBlockValid = Min(f->dwSize - f->dwPosition, f->dwBlockCapacity);
    f->dwBlockOffset = 0;
    f->pCursor = block->data;
}

void FreeChainAfter(OemFileBlock *block) {
    OemFileBlock *next = block->pNext;
    // Cut first, so the block that stays does not point at freed memory.
    block->pNext = nullptr;
    while (next) {
        OemFileBlock *after = next->pNext;
        GlobalFree(next);
        next = after;
    }
}

} // namespace

extern "C" {

// The needed size is reported even on failure. Old record contents are overwritten unread, so a
// live file has to be deleted first or its chain is lost.
BOOL OemFileCreate(OemFile *pFile, DWORD cbFile, DWORD *pcbNeeded, LPCWSTR pName, DWORD dwTag) {
    if (pcbNeeded)
        *pcbNeeded = sizeof(OemFile);
    if (!pFile || cbFile < sizeof(OemFile)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const size_t nameLen = pName ? wcsnlen(pName, OEMFILE_MAX_NAME) : 0;
    // wcsnlen stops at 260, and reaching it means no room for the terminator; the longest accepted
    // name has 259 characters.
    if (nameLen >= OEMFILE_MAX_NAME) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    OemFileBlock *first = NewBlock();
    if (!first)
        return FALSE;

    memset(pFile, 0, sizeof *pFile);
    pFile->pFirstBlock = first;
    pFile->dwBlockCapacity = OEMFILE_BLOCK_CAPACITY;
    pFile->dwTag = dwTag;
    wmemcpy(pFile->szName, pName ? pName : L"", nameLen);
    EnterBlock(pFile, first);
    return TRUE;
}

BOOL OemFileDelete(OemFile *pFile) {
    if (!pFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pFile->pFirstBlock) {
        FreeChainAfter(pFile->pFirstBlock);
        GlobalFree(pFile->pFirstBlock);
    }
    // With all but the tag cleared, a second delete finds no blocks and still succeeds.
    const DWORD tag = pFile->dwTag;
    memset(pFile, 0, sizeof *pFile);
    pFile->dwTag = tag;
    return TRUE;
}

BOOL OemFileErase(OemFile *pFile) {
    if (!pFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both must be zero before EnterBlock, which then finds no valid bytes; the first block's old
    // contents are not wiped.
    pFile->dwSize = 0;
    pFile->dwPosition = 0;
    if (!pFile->pFirstBlock) // a deleted file has nothing to keep
        return TRUE;
    FreeChainAfter(pFile->pFirstBlock);
    EnterBlock(pFile, pFile->pFirstBlock);
    return TRUE;
}

DWORD OemFileGetSize(OemFile *pFile) {
    if (!pFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return pFile->dwSize;
}

BOOL OemFileRewind(OemFile *pFile) {
    if (!pFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pFile->dwPosition = 0;
    if (pFile->pFirstBlock)
        EnterBlock(pFile, pFile->pFirstBlock);
    return TRUE;
}

// The pointer leads into the block itself, so the bytes last only until the file is erased,
// deleted or overwritten. A rewound 70000-byte file yields 65532 bytes, then 4468, then 0.
BOOL OemFileReadBlock(OemFile *pFile, BYTE **ppData, DWORD *pcbData) {
    if (!pFile || !ppData || !pcbData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD count = pFile->pCurBlock ? pFile->dwBlockValid - pFile->dwBlockOffset : 0;
    *pcbData = count;
    *ppData = count ? pFile->pCursor : nullptr;
    if (!count)
        return TRUE;
    pFile->dwPosition += count;
    pFile->dwBlockOffset += count;
    pFile->pCursor += count;
    // Stepping on at once keeps the next call from finding an empty remainder, which would read as
    // the end of the file.
    if (pFile->dwSize != pFile->dwPosition && pFile->pCurBlock->pNext)
        EnterBlock(pFile, pFile->pCurBlock->pNext);
    return TRUE;
}

BOOL OemFileWrite(OemFile *pFile, const void *pData, DWORD cbData, DWORD *pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pFile || (!pData && cbData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!pFile->pCurBlock) { // deleted, or never created
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const BYTE *src = static_cast<const BYTE *>(pData);
    while (cbData) {
        // A full block is left only when more bytes arrive, so a file of exactly 65532 bytes keeps
        // one block. After a rewind the next block may already exist and is reused.
        if (pFile->dwBlockOffset == pFile->dwBlockCapacity) {
            OemFileBlock *next = pFile->pCurBlock->pNext;
            if (!next) {
                next = NewBlock();
                if (!next)
                    return FALSE; // what was written so far stays in the file
                pFile->pCurBlock->pNext = next;
            }
            EnterBlock(pFile, next);
        }
        const DWORD n = Min(cbData, pFile->dwBlockCapacity - pFile->dwBlockOffset);
        memcpy(pFile->pCursor, src, n);
        src += n;
        cbData -= n;
        pFile->dwPosition += n;
        pFile->dwBlockOffset += n;
        pFile->pCursor += n;
        // Overwriting inside the file must not stretch the readable part past its end.
        if (pFile->dwBlockValid < pFile->dwBlockOffset)
            pFile->dwBlockValid = pFile->dwBlockOffset;
        if (pcbWritten)
            *pcbWritten += n;
        if (pFile->dwPosition > pFile->dwSize)
            pFile->dwSize = pFile->dwPosition;
    }
    return TRUE;
}

} // extern "C"

namespace ripcore {

BYTE *fileSpan(OemFile *pFile, DWORD cbData)
{
    if (!pFile || !pFile->pCurBlock || pFile->dwBlockCapacity - pFile->dwBlockOffset < cbData)
        return nullptr;
    BYTE *span = pFile->pCursor;
    // The span counts as written from here on, so the caller must fill all of it, or old block
    // contents become file data.
    pFile->dwPosition += cbData;
    pFile->dwBlockOffset += cbData;
    pFile->pCursor += cbData;
    if (pFile->dwBlockValid < pFile->dwBlockOffset)
        pFile->dwBlockValid = pFile->dwBlockOffset;
    if (pFile->dwPosition > pFile->dwSize)
        pFile->dwSize = pFile->dwPosition;
    return span;
}

} // namespace ripcore
