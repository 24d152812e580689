/*
 * Capture of the magnetic track texts: the characters that follow a track
 * selector of the tilde escapes land in the track buffers (magTrackBufs),
 * one byte per character, until the card is encoded.
 */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Hands one character after a track selector to the selected track; TRUE when stored. */
BOOL OemTildeMagTrack(PDEV *pdev, WCHAR ch);
/* Appends a byte and a NUL to track 1..count's text; FALSE when the track is unknown or full. */
BOOL OemMagTrackAddChar(PDEV *pdev, DWORD dwTrack, BYTE b);
/* Takes a pass-through input {16-bit count, "~", digit 1..3, text} as that track's text: d + 4 for d bytes, 0 when not taken, -1 (13) without track buffers. */
LONG OemMagTrackDoPassthrough(PDEV *pdev, ULONG cjIn, const void *pvIn);

#ifdef __cplusplus
}
#endif
