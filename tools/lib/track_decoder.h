// Magnetic track records decoded back to their text. The record says only its track,
// density and bytes, so the decoder tries the layouts the encoder makes (ISO and custom
// character formats, JIS, raw bytes) and keeps the first whose parity and LRC hold.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/stream_reader.h"

struct KavriTrackText {
    std::string layout;        // "ISO", "custom", "JIS" or "raw"
    unsigned track = 0;        // 1..3 as sent (JIS records always say 2)
    unsigned density = 0;      // bits per inch as sent
    unsigned charBits = 8;     // bits per character, parity bit included
    std::string parity;        // "odd", "even" or "none"
    std::string lrc;           // "odd", "even" or "none"
    unsigned asciiOffset = 0;  // added back to every character
    unsigned leadIn = 0;       // zero bits before the first character (shift-left padding included)
    bool parityOk = true;      // every character's parity bit holds
    bool lrcOk = true;         // the LRC character matches the others
    std::vector<unsigned> characters; // as sent, parity bit removed, sentinels and LRC included
    std::string text;          // the track text (raw: two lower-case hex digits per byte)
};

// 'kavriDecodeTrack()' - Decodes a track record (a MagTrack command of the reader).
// Always gives a result: a record that fits no character layout is shown as raw bytes.
KavriTrackText kavriDecodeTrack(const KavriCommand &record);
