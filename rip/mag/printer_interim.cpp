// Interim command-stream services: packet header, byte writes, memory-file
// sending and the encode-only test, until the printer command stream lands.
#include "rip/mag/printer_interim.h"
#include "rip/platform/platform.h"
extern "C" {
// Frames data for the printer: a caller announces the payload length with a header, then sends the
// payload as raw bytes or as a memory file, and everything goes out through this one writer. An
// empty write succeeds without reaching the spooler, and a short write counts as a failure.
BOOL OemWritePrinterBytes(PDEV *pdev, const void *pData, DWORD cbData)
{
    DWORD written = 0;
    if (cbData && (!EngWritePrinter(pdev->hPrinter, pData, cbData, &written) || written != cbData)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
BOOL OemSendHeaderPacket(PDEV *pdev, DWORD dwType, LONG lLength)
{
    if (lLength <= 0 || dwType == 4)
        return TRUE;
    const DWORD n = (DWORD)lLength;
    // The length travels most significant byte first, so 300 ends the header as 00 00 01 2C.
    const BYTE h[8] = {0x1B, '_', '0', '0', (BYTE)(n >> 24), (BYTE)(n >> 16), (BYTE)(n >> 8), (BYTE)n};
    return OemWritePrinterBytes(pdev, h, sizeof h);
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
        // A successful read of zero bytes marks the end, so an empty file succeeds.
        if (n == 0)
            return TRUE;
        if (!OemWritePrinterBytes(pdev, data, n))
            return FALSE;
    }
}
BOOL OemSendSkipGraphics(PDEV *pdev)
{
    const DevMode &dm = pdev->devmode;
    return (dm.dwPageCaps & 0x10000) && (dm.dwFeatureCaps & 0x40) && (dm.dwFeatureFlags & 0x40) && dm.dwLamSides == 0;
}
}
