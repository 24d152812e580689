// Pictures of the cards in a KT4 printer stream, made from what the printer is sent:
// one grey picture per panel (dot levels by head position and line) and a colour
// preview of each card side as a person would see the card. Used by kavri-inspect and
// by anything that wants to show the last card (the Printer Application's preview).
//
//   std::vector<unsigned char> png;
//   if (kavriPreviewPng(stream.data(), stream.size(), png)) ... // PNG of the last card
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "tools/lib/stream_reader.h"

// An 8-bit image, rows top to bottom: channels 1 (grey) or 3 (RGB, byte order R G B).
struct KavriImage {
    unsigned width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;

    bool empty() const { return width == 0 || height == 0; }
    const unsigned char *at(unsigned x, unsigned y) const { return &pixels[((size_t)y * width + x) * channels]; }
    unsigned char *at(unsigned x, unsigned y) { return &pixels[((size_t)y * width + x) * channels]; }
};

// One panel as sent: a column per head position (768), a row per line from the top of the
// panel (leading blanks expanded, repeat counts unrolled); grey 255 - 17 x dot level.
struct KavriPanelPicture {
    unsigned side = 0;    // 0 front, 1 back
    char code = 0;        // panel code of the stream ('0' yellow .. '6' fluorescent)
    size_t offset = 0;    // of its panel-start command in the stream
    KavriImage levels;    // grey
};

// One printed card: the preview of each side at the card's size and orientation (300 dpi,
// the short edge across, as the raster page was laid out), and its panels.
struct KavriCardPicture {
    unsigned card = 0;       // 1-based number of the card in the stream (copies count)
    bool twoSided = false;
    bool cr79 = false;
    KavriImage sides[2];     // RGB: front, back (the back is empty on a one-sided card)
    KavriImage preview;      // RGB: the front, and on a two-sided card the back beside it
    std::vector<KavriPanelPicture> panels;
};

// 'kavriRenderCards()' - Pictures of every printed card (encode-only cards have none).
// Returns true when the whole stream is sound; false with *fault set at its first fault,
// and then the cards completed before the fault are still in cards.
bool kavriRenderCards(const unsigned char *data, size_t size, std::vector<KavriCardPicture> &cards,
                      KavriFault *fault = nullptr);

// 'kavriEncodePng()' - The image as PNG bytes in memory (libpng); false on failure.
bool kavriEncodePng(const KavriImage &image, std::vector<unsigned char> &png);
// 'kavriWritePng()' - The image as a PNG file; false on failure.
bool kavriWritePng(const KavriImage &image, const std::string &path);

// 'kavriPreviewPng()' - PNG bytes of the preview of the stream's last printed card (both
// sides side by side for a two-sided card). False when the stream is not sound or holds
// no printed card; *fault (when given) then says why.
bool kavriPreviewPng(const unsigned char *data, size_t size, std::vector<unsigned char> &png,
                     KavriFault *fault = nullptr);
