// Job metadata text captured from the ~d escape.

#include "rip/text/metadata.h"

#include <string.h>

#include "rip/printer/printer.h"
#include "rip/platform/platform.h"

namespace {

// The comment command under construction, owned here between MakeCommentCmd and DestroyCommentCmd.
BYTE *pData = nullptr;
DWORD len = 0;

// 'text_length()' - Characters before the NUL, bounded by the buffer's capacity.
DWORD text_length(const WCHAR *text, DWORD capacity)
{
    DWORD n = 0;
    // The bound is tested first so that nothing past the buffer is read; a result equal to
    // capacity means there is no NUL.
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
    DWORD chars = text_length(text, capacity);
    // The new character and its NUL must both fit. With 512 bytes and 4-byte characters capacity
    // is 128, so the buffer grows once 127 characters are stored.
    if (chars + 1 >= capacity) {
        const DWORD grown = f.elemSize + METADATA_GROW_BYTES;
        // The old buffer stays in place until the copy is made, so a failed allocation leaves the
        // text intact. Growing moves the text, and an address got earlier from
        // OemMetaDataBufsGetData is then stale.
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
    text[chars] = ch;
    text[chars + 1] = 0;
    return TRUE;
}

BOOL OemTildeMetaData(PDEV *pdev, WCHAR ch) { return OemMetaDataBufsAddChar(pdev, ch); }

BOOL OemTildeMetaDataStart(PDEV *pdev)
{
    BufFamily &f = pdev->metaDataBufs;
    // Only the first character is cleared: the text restarts as empty and the buffer keeps the
    // size it has grown to.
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
    const DWORD chars = text_length(text, capacity);
    // A text without its NUL inside the buffer is treated as absent.
    if (chars == 0 || chars == capacity)
        return nullptr;
    // The NUL is part of the length: four characters give (4 + 1) x 4 = 20 bytes.
    if (pcbData)
        *pcbData = (chars + 1) * (DWORD)sizeof(WCHAR);
    return text;
}

BYTE *MakeCommentCmd(const WCHAR *pText, DWORD *pcbData)
{
    // Only one command exists at a time, so the pointer returned earlier dies here, even if this
    // call then fails.
    DestroyCommentCmd();
    const DWORD n = *pcbData;
    *pcbData = 0;
    // From 10000 on the first digit below would be 10 and no longer a decimal character.
    if (!pText || n >= COMMENT_MAX_DATA)
        return nullptr;
    pData = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, n + COMMENT_HEAD_LEN));
    if (!pData)
        return nullptr;
    BYTE *p = pData;
    *p++ = 0x1B;
    *p++ = 0x00;
    *p++ = 0x02;
    *p++ = 'D';
    // The data length as four decimal digits with leading zeros.
    for (DWORD scale = 1000, v = n; scale; v %= scale, scale /= 10)
        *p++ = (BYTE)('0' + v / scale);
    // Every character least significant byte first, whatever the host's byte order.
    for (DWORD i = 0; i < n; i++)
        *p++ = (BYTE)((DWORD)pText[i / sizeof(WCHAR)] >> (8 * (i % sizeof(WCHAR))));
    // For 20 bytes of text the digits read 0020 and the whole command is 28 bytes.
    len = n + COMMENT_HEAD_LEN;
    *pcbData = len;
    return pData;
}

BOOL DestroyCommentCmd(void)
{
    if (!pData)
        return FALSE;
    GlobalFree(pData);
    // Cleared so that a second call returns FALSE instead of freeing the block again.
    pData = nullptr;
    len = 0;
    return TRUE;
}

BOOL OemSendMetaData(PDEV *pdev)
{
    DWORD cb = 0;
    const WCHAR *text = OemMetaDataBufsGetData(pdev, &cb);
    if (!text)
        return TRUE;
    const BYTE *cmd = MakeCommentCmd(text, &cb);
    // cb now holds the command's length, head included. A failed step stops the ones after it, and
    // the buffer is freed either way.
    const BOOL ok = cmd && OemSendHeaderPacket(pdev, PACKET_COMMENT, (LONG)cb) && OemWritePrinterBytes(pdev, cmd, cb);
    DestroyCommentCmd();
    return ok;
}
}
