/*
 * What a magnetic track can carry exactly: the characters and the count its
 * encoding mode and format word allow, and the check of a card's track texts
 * against them, followed through the tilde escapes as the RIP follows them.
 * The encoder refuses what these rules refuse, so a text either reaches the
 * stripe as given or the card fails before any byte of it is sent.
 */
#pragma once

#include "rip/core/devmode.h"
#include "rip/platform/windef.h"

/* What the text of one track may hold. */
typedef struct _MagTrackRule {
    DWORD dwMode;      /* dwEncodingMode */
    DWORD dwFirst;     /* lowest character code the track takes (raw: of a byte) */
    DWORD dwLast;      /* highest */
    DWORD dwMaxChars;  /* most text characters (raw: bytes), sentinels and LRC left out */
    DWORD dwCharBits;  /* bits of a character on the stripe, parity bit included */
    BOOL bParity;      /* the top one of those bits is parity, not data */
    DWORD dwOffset;    /* subtracted from every character */
    BOOL bHexPairs;    /* raw: two hexadecimal digits give one byte */
} MagTrackRule;

/* Faults of a track text. */
#define MAG_FAULT_NONE 0u
#define MAG_FAULT_CHARACTER 1u   /* a character outside dwFirst..dwLast */
#define MAG_FAULT_LENGTH 2u      /* a character beyond dwMaxChars (raw: beyond dwMaxChars bytes) */
#define MAG_FAULT_HEX_DIGIT 3u   /* raw: a character that is not a hexadecimal digit */
#define MAG_FAULT_ODD_DIGITS 4u  /* raw: the last digit has no partner */
#define MAG_FAULT_ESCAPE 5u      /* a tilde and a character that selects nothing: the rest of the text is lost */
#define MAG_FAULT_OPEN_ESCAPE 6u /* the text ends in a tilde: the next track's selector would be lost */
#define MAG_FAULT_METADATA 7u    /* the text goes to the metadata an earlier ~d holds open */
#define MAG_FAULT_FORMAT 8u      /* the track's mode or format word cannot encode at all */
#define MAG_FAULT_NO_ENCODER 9u  /* the device encodes no magnetic tracks */

/* The first fault of a card's track texts. */
typedef struct _MagTrackFault {
    DWORD dwFault;     /* MAG_FAULT_* */
    int iText;         /* the text it is in: the track (1..3) that text was handed over for */
    int iTrack;        /* the track the character lands on (1..3; 0: none) */
    DWORD dwPosition;  /* 0-based position of the character in its text */
    DWORD dwChar;      /* the character */
    DWORD dwNext;      /* MAG_FAULT_ESCAPE: the character after the tilde */
    DWORD dwHandOver;  /* 0 for the first hand-over of the texts, 1 for the next card side's */
    BOOL bOpenBefore;  /* MAG_FAULT_METADATA: the ~d was open before these texts came */
    MagTrackRule rule; /* the rule of iTrack */
} MagTrackFault;

#ifdef __cplusplus
extern "C" {
#endif

/* The rule of track 1..3 under the settings, for track buffers of cbTrackBuffer bytes; FALSE when it cannot encode. */
BOOL OemMagTrackRule(const DevMode *pdm, DWORD dwTrack, DWORD cbTrackBuffer, MagTrackRule *pRule);
/* Checks the next character of a track text, *pdwCount characters (raw: digits) already taken; MAG_FAULT_*. */
DWORD OemMagRuleAddChar(const MagTrackRule *pRule, DWORD *pdwCount, DWORD dwChar);
/* The fault of a text that ends after *pdwCount characters (raw: an odd digit count); MAG_FAULT_*. */
DWORD OemMagRuleEnd(const MagTrackRule *pRule, DWORD dwCount);

/* Checks the track texts of a card side (pszTexts[t - 1] for track t, null when not given) as
   KavriRipMagEncode hands them over in track order, from where the device's escape parser
   stands now, dwHandOvers times in a row (2: the front and back of a two-sided card), against
   the settings of the handle's device; MAG_FAULT_NONE, or the first fault, in *pFault. */
DWORD KavriRipMagCheckTracks(SURFOBJ *h, const LPCWSTR pszTexts[3], DWORD dwHandOvers, MagTrackFault *pFault);

#ifdef __cplusplus
}
#endif
