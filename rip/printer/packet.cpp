// Packet framing, the decimal formatter of command parameters, and memory
// files sent to the printer.  Every byte of the stream leaves through
// OemWritePrinterBytes.

#include "rip/core/memory_file.h"
#include "rip/platform/platform.h"
#include "rip/printer/printer.h"

extern "C" {

// Wraps commands in length headers and writes them, together with the content of memory files, to
// the printer. OemSendCommandPacket sends a header and then its body, and larger blocks call the
// same pieces separately. A failed write is reported upwards without a retry, so callers must stop
// there.
DWORD OemHeaderPacketData(BYTE *pHeader, DWORD dwLength)
{
    pHeader[0] = 0x1B;
    pHeader[1] = '_';
    pHeader[2] = '0';
    pHeader[3] = '0';
    pHeader[4] = (BYTE)(dwLength >> 24);
    pHeader[5] = (BYTE)(dwLength >> 16);
    pHeader[6] = (BYTE)(dwLength >> 8);
    pHeader[7] = (BYTE)dwLength;
    return PACKET_HEADER_LEN;
}

BOOL OemWritePrinterBytes(PDEV *pdev, const void *pData, DWORD cbData)
{
    if (cbData == 0)
        return TRUE;
    DWORD written = 0;
    // A short write counts as a failure too, since the rest of the announced length would be
    // missing.
    if (!EngWritePrinter(pdev->hPrinter, pData, cbData, &written) || written != cbData) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL OemSendHeaderPacket(PDEV *pdev, DWORD dwType, LONG lLength)
{
    // The end-of-panel bytes lie inside a block whose header already counts them, so another
    // header here would corrupt that block.
    if (lLength <= 0 || dwType == PACKET_END_OF_PANEL)
        return TRUE;
    BYTE header[PACKET_HEADER_LEN];
    OemHeaderPacketData(header, (DWORD)lLength);
    return OemWritePrinterBytes(pdev, header, sizeof(header));
}

BOOL OemSendCommandPacket(PDEV *pdev, DWORD dwType, const BYTE *pCmd, DWORD cbCmd)
{
    return OemSendHeaderPacket(pdev, dwType, (LONG)cbCmd) && OemWritePrinterBytes(pdev, pCmd, cbCmd);
}

DWORD LONGToASCII(LONG lValue, char *pBuf)
{
    // Widened so that the most negative value has a magnitude too.
    long long v = lValue;
    DWORD n = 0;
    if (v < 0) {
        pBuf[n++] = '-';
        v = -v;
    }
    // Ten digits hold the largest magnitude, 2147483648. They are produced lowest first and copied
    // out backwards: -40 yields 0, then 4, and becomes -40. The loop runs at least once, so zero
    // gives one digit.
    char digits[10];
    int k = 0;
    do {
        digits[k++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (k)
        pBuf[n++] = digits[--k];
    pBuf[n] = '\0';
    return n;
}

BOOL OemSendOemFile(PDEV *pdev, OemFile *pFile)
{
    if (!pFile) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    OemFileRewind(pFile);
    for (;;) {
        BYTE *data = nullptr;
        DWORD n = 0;
        if (!OemFileReadBlock(pFile, &data, &n)) {
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
        // An empty block marks the end, so an empty file succeeds without writing.
        if (n == 0)
            return TRUE;
        if (!OemWritePrinterBytes(pdev, data, n))
            return FALSE;
    }
}
}
