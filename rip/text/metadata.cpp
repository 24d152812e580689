// Job metadata text captured from the ~d escape.

#include "rip/text/metadata.h"

#include <string.h>

#include "rip/platform/platform.h"

namespace {

// 'text_length()' - Characters before the NUL, bounded by the buffer's capacity.
DWORD text_length(const WCHAR *text, DWORD capacity)
{
    DWORD n = 0;
    while (n < capacity && text[n] != 0)
        n++;
    return n;
}

} // namespace

extern "C" {

BOOL OemMetaDataBufsAddChar(PDEV *pdev, WCHAR ch)
{
    BufFamily &f = pdev->metaDataBufs;
    if (f.count == 0 || !f.pBuffers) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    DWORD capacity = f.elemSize / sizeof(WCHAR);
    WCHAR *text = reinterpret_cast<WCHAR *>(f.pBuffers);
    DWORD len = text_length(text, capacity);
    if (len + 1 >= capacity) {
        const DWORD grown = f.elemSize + METADATA_GROW_BYTES;
        BYTE *p = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, grown));
        if (!p)
            return FALSE;
        memcpy(p, f.pBuffers, f.elemSize);
        GlobalFree(f.pBuffers);
        f.pBuffers = p;
        f.elemSize = grown;
        capacity = grown / sizeof(WCHAR);
        text = reinterpret_cast<WCHAR *>(p);
    }
    text[len] = ch;
    text[len + 1] = 0;
    return TRUE;
}

BOOL OemTildeMetaData(PDEV *pdev, WCHAR ch) { return OemMetaDataBufsAddChar(pdev, ch); }

BOOL OemTildeMetaDataStart(PDEV *pdev)
{
    BufFamily &f = pdev->metaDataBufs;
    if (f.count != 0 && f.pBuffers && f.elemSize >= sizeof(WCHAR))
        reinterpret_cast<WCHAR *>(f.pBuffers)[0] = 0;
    const BOOL tilde = OemMetaDataBufsAddChar(pdev, L'~');
    const BOOL d = OemMetaDataBufsAddChar(pdev, L'd');
    return tilde && d;
}

WCHAR *OemMetaDataBufsGetData(PDEV *pdev, DWORD *pcbData)
{
    const BufFamily &f = pdev->metaDataBufs;
    if (pcbData)
        *pcbData = 0;
    if (f.count == 0 || !f.pBuffers)
        return nullptr;
    WCHAR *text = reinterpret_cast<WCHAR *>(f.pBuffers);
    const DWORD capacity = f.elemSize / sizeof(WCHAR);
    const DWORD len = text_length(text, capacity);
    if (len == 0 || len == capacity)
        return nullptr;
    if (pcbData)
        *pcbData = (len + 1) * (DWORD)sizeof(WCHAR);
    return text;
}
}
