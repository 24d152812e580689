// Interim declarations of the command-stream services the magnetic block and
// the metadata comment use, until the printer command stream lands.
#pragma once
#include "rip/core/memory_file.h"
#include "rip/core/pdev.h"
#define PACKET_MAGNETIC 8
#define PACKET_COMMENT 9
extern "C" {
BOOL OemSendHeaderPacket(PDEV *pdev, DWORD dwType, LONG lLength);
BOOL OemWritePrinterBytes(PDEV *pdev, const void *pData, DWORD cbData);
BOOL OemSendOemFile(PDEV *pdev, OemFile *pFile);
BOOL OemSendSkipGraphics(PDEV *pdev);
}
