/*
 * Memory files: growable byte streams in a chain of blocks, with one
 * position for writing and reading.  Panel data, overlay lines and
 * pass-through bytes are collected in them until the page is sent.
 */
#pragma once

#include "rip/platform/windef.h"

#define OEMFILE_BLOCK_CAPACITY 65532u /* data bytes per block */
#define OEMFILE_MAX_NAME 260          /* characters of szName, terminator included */

/* One block of the chain; zero-filled when allocated. */
typedef struct _OemFileBlock {
    struct _OemFileBlock *pNext; /* null at the end of the chain */
    BYTE data[OEMFILE_BLOCK_CAPACITY];
} OemFileBlock;

/* A file record; the storage belongs to the caller. */
typedef struct _OemFile {
    DWORD dwSize;             /* bytes in the file */
    DWORD dwPosition;         /* current position from the start */
    OemFileBlock *pFirstBlock;
    OemFileBlock *pCurBlock;  /* block holding the current position */
    DWORD dwBlockCapacity;    /* data bytes per block */
    DWORD dwBlockValid;       /* bytes of the current block that belong to the file */
    DWORD dwBlockOffset;      /* offset of the position inside the current block */
    BYTE *pCursor;            /* address of the current position */
    DWORD dwTag;              /* caller's value, not interpreted */
    WCHAR szName[OEMFILE_MAX_NAME];
} OemFile;

#ifdef __cplusplus
extern "C" {
#endif

/* Makes pFile an empty file of one block; *pcbNeeded gets the record size. TRUE on success. */
BOOL OemFileCreate(OemFile *pFile, DWORD cbFile, DWORD *pcbNeeded, LPCWSTR pName, DWORD dwTag);
/* Frees every block and clears the record but its tag; TRUE unless pFile is null. */
BOOL OemFileDelete(OemFile *pFile);
/* Empties the file, keeping its first block for reuse; TRUE unless pFile is null. */
BOOL OemFileErase(OemFile *pFile);
/* Size of the file in bytes; 0 for a null record. */
DWORD OemFileGetSize(OemFile *pFile);
/* Moves the position to the start; TRUE unless pFile is null. */
BOOL OemFileRewind(OemFile *pFile);
/* Hands out the rest of the current block without copying (0 bytes and null at the end); TRUE. */
BOOL OemFileReadBlock(OemFile *pFile, BYTE **ppData, DWORD *pcbData);
/* Writes cbData bytes at the position, growing the chain; *pcbWritten counts them. TRUE when all were written. */
BOOL OemFileWrite(OemFile *pFile, const void *pData, DWORD cbData, DWORD *pcbWritten);

#ifdef __cplusplus
}

namespace ripcore {
/*
 * The next cbData bytes of the file at the position, to be filled in place as
 * OemFileWrite would write them, when they fit in the current block; null
 * otherwise (OemFileWrite then moves on to the next block).
 */
BYTE *fileSpan(OemFile *pFile, DWORD cbData);
} // namespace ripcore
#endif
