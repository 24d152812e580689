// Interim declarations of the memory file store used by spooling and the command stream.
#pragma once
#include "rip/platform/windef.h"
typedef struct _OemFile OemFile;
extern "C" {
BOOL OemFileCreate(OemFile *pFile, DWORD cbFile, DWORD *pcbNeeded, LPCWSTR pszName, DWORD dwTag);
BOOL OemFileDelete(OemFile *pFile);
BOOL OemFileErase(OemFile *pFile);
DWORD OemFileGetSize(OemFile *pFile);
BOOL OemFileRewind(OemFile *pFile);
BOOL OemFileReadBlock(OemFile *pFile, BYTE **ppData, DWORD *pcbData);
BOOL OemFileWrite(OemFile *pFile, const void *pData, DWORD cbData, DWORD *pcbWritten);
}
