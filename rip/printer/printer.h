/* The printer command stream: packet framing, the card sequence, panel data,
   the overlay and the split-ribbon finishing. */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

typedef struct _OemFile OemFile;

/* Packet header: ESC _ 0 0 and the body length, most significant byte first. */
#define PACKET_HEADER_LEN 8

/* Internal tags of the commands handed to OemSendHeaderPacket; never sent.
   Only the end of a panel is special: its bytes are counted in the panel's header. */
#define PACKET_PORT_INIT 0
#define PACKET_START_OF_PAGE 1
#define PACKET_START_OF_GRAPHICS 2
#define PACKET_PANEL 3
#define PACKET_END_OF_PANEL 4
#define PACKET_SIDE 5
#define PACKET_END_OF_PAGE 6
#define PACKET_OFFSETS 7
#define PACKET_MAGNETIC 8
#define PACKET_COMMENT 9

/* Command prefix and the end-of-panel command. */
#define CMD_PREFIX_LEN 3
#define CMD_END_OF_PANEL_LEN 4
/* The longest panel-start command: prefix, C, code and four fields of up to 11 characters. */
#define CMD_PANEL_START_MAX 64

/* Command parameters are computed wide and sent as 32-bit values; out-of-range
   settings saturate instead of wrapping. */
static inline LONG OemSaturateLong(long long v)
{
    return v > 2147483647LL ? (LONG)2147483647 : v < -2147483648LL ? (LONG)(-2147483647 - 1) : (LONG)v;
}

#ifdef __cplusplus
extern "C" {
#endif

/* Packet framing (packet.cpp) */

/* Builds the 8 header bytes for a body of dwLength bytes into pHeader; returns 8. */
DWORD OemHeaderPacketData(BYTE *pHeader, DWORD dwLength);
/* Writes the header for lLength bytes; nothing for a length <= 0 or type 4; 0 (29) on a write failure. */
BOOL OemSendHeaderPacket(PDEV *pdev, DWORD dwType, LONG lLength);
/* Writes bytes to the printer unchanged; 0 (29) unless every byte was taken. */
BOOL OemWritePrinterBytes(PDEV *pdev, const void *pData, DWORD cbData);
/* Writes one command: its header (none for type 4) and its bytes; 0 on a write failure. */
BOOL OemSendCommandPacket(PDEV *pdev, DWORD dwType, const BYTE *pCmd, DWORD cbCmd);
/* Decimal text of a value with a NUL into pBuf (12 bytes); returns the characters written. */
DWORD LONGToASCII(LONG lValue, char *pBuf);
/* Sends a memory file's content, one write per stored block; 0 when missing (13), unreadable (30) or on a write failure. */
BOOL OemSendOemFile(PDEV *pdev, OemFile *pFile);

/* Card sequence (card_sequence.cpp) */

/* Writes the card's command stream when its last side has ended; 1, or 0 on failure. */
BOOL OemSendPage(SURFOBJ *pso);
/* 512 NUL bytes in one packet, ahead of the first card; 0 on a write failure. */
BOOL OemSendPortInitNulls(PDEV *pdev);
/* Start of page (R for a CR79 card, then X Z); 0 on a write failure. */
BOOL OemSendStartofPage(PDEV *pdev);
/* The image offsets O and o, when the horizontal offset is not 0; 0 on a write failure. */
BOOL OemSendOffsets(PDEV *pdev);
/* Start of graphics J with the ribbon's type code and print heat; 0 (13) without them. */
BOOL OemSendStartofGraphics(PDEV *pdev);
/* The flip F after the front of a two-sided card; nothing otherwise; 0 on a write failure. */
BOOL OemSendBackSide(PDEV *pdev, DWORD dwSide);
/* One flip packet F when two-sided printing is possible; 0 on a write failure. */
BOOL OemSendFlipSide(PDEV *pdev);
/* End of page j; 0 on a write failure. */
BOOL OemSendEndofPage(PDEV *pdev);
/* 1 when the card is encode-only (no graphics follow the magnetic block); sends nothing. */
BOOL OemSendSkipGraphics(PDEV *pdev);
/* Checks that the spool files hold the panels of the side; 0 (13) otherwise; sends nothing. */
BOOL OemSendTransferImage(PDEV *pdev, DWORD dwSide);

/* Panel data (panel_data.cpp) */

/* Sends every non-empty image panel of the side (0 front, 1 back) in its block; 1, or 0 on failure. */
BOOL OemSendColorPanelData(PDEV *pdev, DWORD dwSide);
/* Builds a panel-start command C code,heat,start,last; into pCmd (CMD_PANEL_START_MAX); returns its length. */
DWORD OemBuildPanelStart(BYTE *pCmd, BYTE bCode, LONG lHeat, LONG lStart, LONG lLast);
/* One panel block: header for command, file and end of panel, then all three; 0 on failure. */
BOOL OemSendPanelBlock(PDEV *pdev, const BYTE *pCmd, DWORD cbCmd, OemFile *pFile);

/* Overlay and finishing (overlay_finish.cpp) */

/* Sends the overlay of a side (0 front, 1 back; 2, 3 from the finishing step) unless skipped; 0 on failure. */
BOOL OemSendOverlay(PDEV *pdev, DWORD dwWhich);
/* 1 when a split-ribbon two-sided card lays its front overlay last, else 0. */
BOOL OemSpecialCMYKORequired(PDEV *pdev);
/* Finishing after a side (step 0, 1), or after the last side (2, 3); >= 0 on success, -1 on failure. */
LONG OemSendLaminationData(PDEV *pdev, DWORD dwStep);

#ifdef __cplusplus
}
#endif
