// A hand-built device for the magnetic tests: default settings, the real track,
// pass-through and metadata families, and a write callback that records the stream.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
#include "tests/api/setup_fixture.h"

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

struct MagDevice {
    PDEV *pdev;
    SURFOBJ so = {};
    DWORD pixel = 0xFFFFFF;
    Bytes stream;
    size_t writeLimit = SIZE_MAX; // bytes the printer takes before it stops
    KAVRIWRITEPROC savedFunc;
    void *savedParam;

    explicit MagDevice(DWORD encodingMode = 0, bool create = true)
    {
        pdev = static_cast<PDEV *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(PDEV)));
        pdev->pSelf = pdev->pSelf2 = pdev;
        pdev->dwSignature = PDEV_SIGNATURE;
        FillDefaultSettings(pdev->devmode);
        pdev->devmode.dwEncodingMode = encodingMode;
        pdev->szlPaperPx = {637, 1014};
        if (create) {
            EXPECT_TRUE(OemMagTrackBufsCreate(pdev));
            EXPECT_TRUE(OemPassThruBufsCreate(pdev));
            EXPECT_TRUE(OemMetaDataBufsCreate(pdev));
        }
        so.dhpdev = pdev;
        so.sizlBitmap = {1, 1};
        so.cjBits = 4;
        so.pvBits = so.pvScan0 = &pixel;
        so.lDelta = -4;
        so.iBitmapFormat = BMF_32BPP;
        savedFunc = gpWriteFunc;
        savedParam = gpWriteParam;
        gpWriteFunc = Record;
        gpWriteParam = this;
    }
    ~MagDevice()
    {
        gpWriteFunc = savedFunc;
        gpWriteParam = savedParam;
        OemMagTrackBufsDelete(pdev);
        OemPassThruBufsDelete(pdev);
        OemMetaDataBufsDelete(pdev);
        GlobalFree(pdev);
    }
    MagDevice(const MagDevice &) = delete;
    MagDevice &operator=(const MagDevice &) = delete;

    static unsigned long Record(unsigned char *data, unsigned long count, void *param)
    {
        auto *d = static_cast<MagDevice *>(param);
        const size_t room = d->writeLimit > d->stream.size() ? d->writeLimit - d->stream.size() : 0;
        const size_t n = count < room ? count : room;
        d->stream.insert(d->stream.end(), data, data + n);
        return (unsigned long)n;
    }

    void setTrack(DWORD t, const std::string &text)
    {
        BYTE *p = pdev->magTrackBufs.pBuffers + (t - 1) * pdev->magTrackBufs.elemSize;
        ASSERT_LT(text.size(), pdev->magTrackBufs.elemSize);
        memcpy(p, text.c_str(), text.size() + 1);
    }
};

} // namespace magtest
