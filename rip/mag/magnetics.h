/*
 * The magnetic block of a card: the coercivity command, the bit-level track
 * records of every non-empty track (ISO, custom, raw or JIS encoding) sent in
 * one packet from the pass-through file, and the encode-only command.
 */
#pragma once

#include "rip/core/memory_file.h"
#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

/* dwEncodingMode values. */
#define MAG_ENCODING_ISO 0u
#define MAG_ENCODING_CUSTOM 1u
#define MAG_ENCODING_RAW 2u
#define MAG_ENCODING_JIS 3u

#define MAG_TRACK_BUFFERS 5u  /* tracks 1..3, the character list, the bit output */
#define MAG_RECORD_HEAD_LEN 7u

#ifdef __cplusplus
extern "C" {
#endif

/* The magnetic block when the device encodes (dwPageCaps 0x8000); TRUE on success or when it does not. */
BOOL OemSendMagnetics(PDEV *pdev);
/* Coercivity, track data and encode-only command in turn; FALSE at the first failure. */
BOOL OemMagnetics(PDEV *pdev);
/* ESC 00 02 w (low coercivity) or W in one packet when the printer offers the choice; FALSE on a write failure. */
BOOL OemMagLowCoercivity(PDEV *pdev);
/* Sends the track records (or kept pass-through data) in one packet, none when empty; FALSE on failure. */
BOOL OemMagSendTrackData(PDEV *pdev);
/* Encodes every non-empty track into the pass-through file unless it holds data; the file, or null (13). */
OemFile *OemMagEncodeData(PDEV *pdev);
/* ESC 00 02 i ESC 00 02 e in one packet for an encode-only card: 8, 0 when not encode-only, -1 on a write failure. */
LONG OemMagEncodeOnly(PDEV *pdev);

#ifdef __cplusplus
}
#endif
