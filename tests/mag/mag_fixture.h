// The device of the magnetic tests: default settings, the real track,
// pass-through and metadata families, and the printer stream it writes.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
#include "tests/support/device_fixture.h"

// Named apart from the card-stream fixture, which other tests of the same binary use.
namespace magtest {

using Bytes = std::vector<BYTE>;

// "1B 00 02 6D" with "00*7" for a run of seven zero bytes.
inline Bytes Hex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        size_t star = tok.find('*');
        const BYTE v = (BYTE)std::stoul(tok.substr(0, star), nullptr, 16);
        const size_t n = star == std::string::npos ? 1 : std::stoul(tok.substr(star + 1));
        out.insert(out.end(), n, v);
    }
    return out;
}

// Packet header for n bytes: ESC _ 0 0 and n, most significant byte first.
inline Bytes Header(DWORD n)
{
    return {0x1B, '_', '0', '0', (BYTE)(n >> 24), (BYTE)(n >> 16), (BYTE)(n >> 8), (BYTE)n};
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct MagDevice : TestDevice {
    PrinterStream printer;
    Bytes &stream = printer.bytes;
    size_t &writeLimit = printer.byteLimit; // bytes the printer takes before it stops

    explicit MagDevice(DWORD encodingMode = 0, bool create = true)
    {
        pdev->devmode.dwEncodingMode = encodingMode;
        // The card height the track tests derive their start padding from.
        pdev->szlPaperPx = {637, 1014};
        if (create) {
            EXPECT_TRUE(CreateFamilies(pdev, {OemMagTrackBufsCreate, OemPassThruBufsCreate, OemMetaDataBufsCreate}));
        }
    }

    void setTrack(DWORD t, const std::string &text)
    {
        BYTE *p = pdev->magTrackBufs.pBuffers + (t - 1) * pdev->magTrackBufs.elemSize;
        ASSERT_LT(text.size(), pdev->magTrackBufs.elemSize);
        memcpy(p, text.c_str(), text.size() + 1);
    }
};

} // namespace magtest
