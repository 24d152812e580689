// The check of a card's magnetic-track texts before anything of the card is
// sent: every character that would land on a track must reach the stripe
// exactly as given, or the job fails with the reason.
#pragma once

#include <string>

#include "rip/api/kavririp.h"

// 'kavriCheckTracks()' - Checks the decoded texts of one card's tracks
// (texts[t - 1] for track t; null for a track the card does not give) against
// the magnetic settings of the RIP h (enabled, the job's settings handed over):
// the texts are followed through the tilde escapes as KavriRipMagEncode would
// hand them over now (so ~d metadata and the like still work), and each character that
// lands on a track must be one its mode and format encode (ISO and custom:
// offset to offset + 2^(data bits) - 1; JIS: 0x00 to 0x7F; raw: hexadecimal
// digit pairs), within its character count.  Returns "" when the card can be
// encoded exactly, else the reason for an "ERROR:" line, e.g.
//   track 1, character 4: 'a' (0x61) is not one the track takes: ' ' (0x20) to '_' (0x5F)
// Control characters in it are already escaped as msgtext() escapes them.
std::string kavriCheckTracks(HKAVRIRIP h, const wchar_t *const texts[3]);

// 'kavriCheckJobTracks()' - Decodes the job's MagTrack1..3 options and checks
// them as kavriCheckTracks(hKavriRip) does (for a two-sided job as handed over
// for the front and again for the back); false after an "ERROR:" line when one
// cannot be decoded or encoded exactly.
bool kavriCheckJobTracks(void);
