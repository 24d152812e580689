// Memory blocks, last error, strings and the debug log of the platform layer.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "rip/platform/platform.h"

extern "C" {

DWORD gLastError = 0;
HANDLE ghInstance = nullptr;

static DWORD gFailCountdown = 0; // test hook: allocations left before one fails

void KavriPlatformFailAllocation(DWORD n) { gFailCountdown = n; }

DWORD KavriPlatformAllocationsBeforeFailure(void) { return gFailCountdown; }

// 'allocation_refused()' - True when the test hook makes this allocation fail.
static bool allocation_refused(void)
{
    if (gFailCountdown == 0)
        return false;
    return --gFailCountdown == 0;
}

void *GlobalAlloc(UINT /*uFlags*/, size_t dwBytes)
{
    if (allocation_refused())
        return nullptr;
    // Every block of the core starts zero-filled, whatever the flags say.
    return calloc(1, dwBytes ? dwBytes : 1);
}

void *GlobalFree(void *hMem)
{
    free(hMem);
    return nullptr;
}

void *LocalAlloc(UINT /*uFlags*/, size_t uBytes)
{
    if (allocation_refused())
        return nullptr;
    return malloc(uBytes ? uBytes : 1);
}

void *LocalFree(void *hMem)
{
    free(hMem);
    return nullptr;
}

DWORD GetLastError(void) { return gLastError; }

void SetLastError(DWORD dwErrCode) { gLastError = dwErrCode; }

void Sleep(DWORD /*dwMilliseconds*/) {}

int lstrlenW(LPCWSTR s) { return s ? (int)wcslen(s) : 0; }

int lstrlenA(LPCSTR s) { return s ? (int)strlen(s) : 0; }

LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s) { return wcscpy(d, s); }

LPSTR lstrcpyA(LPSTR d, LPCSTR s) { return strcpy(d, s); }

LPSTR lstrcatA(LPSTR d, LPCSTR s) { return strcat(d, s); }

int wvsprintfA(LPSTR buf, LPCSTR fmt, va_list args)
{
    // The platform's buffer limit for this call is 1024 characters.
    int n = vsnprintf(buf, 1024, fmt, args);
    return n < 1024 ? n : 1023;
}

int Krnlstrcmp(LPCWSTR a, LPCWSTR b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (int)*a - (int)*b;
}

LPWSTR Krnlstrcpyn(LPWSTR d, LPCWSTR s, int n)
{
    if (n != 0 && (!d || !s))
        return nullptr;
    int i = 0;
    for (; i < n - 1 && s[i]; i++)
        d[i] = s[i];
    for (; i < n; i++)
        d[i] = 0;
    return d;
}

void OutputDebugStringA(LPCSTR text)
{
    static const char kLogPath[] = "/var/spool/cups/tmp/rastertokavri.log";
    struct stat st;
    FILE *fp;

    // The log is kept small: past 10000 bytes it starts over.
    if (stat(kLogPath, &st) == 0 && st.st_size > 10000)
        fp = fopen(kLogPath, "w");
    else
        fp = fopen(kLogPath, "a+");
    if (!fp)
        return;
    fputs(text ? text : "", fp);
    fclose(fp);
}

} // extern "C"
