// A hand-built device for the text and metadata tests: a valid PDEV with its
// track and metadata buffers, and a surface object pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rip/core/pdev.h"
#include "rip/platform/platform.h"

struct TextDevice {
    PDEV *pdev;
    SURFOBJ so = {};
    DWORD pixel = 0xFFFFFF;

    explicit TextDevice(DWORD trackSize = 203)
    {
        pdev = static_cast<PDEV *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(PDEV)));
        pdev->pSelf = pdev->pSelf2 = pdev;
        pdev->dwSignature = PDEV_SIGNATURE;
        pdev->magTrackBufs = {5, trackSize, static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 5 * trackSize))};
        pdev->metaDataBufs = {1, 512, static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 512))};
        so.dhpdev = pdev;
        so.sizlBitmap = {1, 1};
        so.cjBits = 4;
        so.pvBits = so.pvScan0 = &pixel;
        so.lDelta = -4;
        so.iBitmapFormat = BMF_32BPP;
    }
    ~TextDevice()
    {
        GlobalFree(pdev->magTrackBufs.pBuffers);
        GlobalFree(pdev->metaDataBufs.pBuffers);
        GlobalFree(pdev);
    }
    TextDevice(const TextDevice &) = delete;
    TextDevice &operator=(const TextDevice &) = delete;

    std::string track(DWORD t) const
    {
        const BYTE *p = pdev->magTrackBufs.pBuffers + (t - 1) * pdev->magTrackBufs.elemSize;
        return std::string(reinterpret_cast<const char *>(p));
    }
    std::wstring metadata() const { return std::wstring(reinterpret_cast<const WCHAR *>(pdev->metaDataBufs.pBuffers)); }
};

// A text object as the magnetic-encoding call builds it: no colours, zero background.
// It points into the string, which must outlive it.
inline STROBJ TextObject(const std::wstring &text, FLONG accel = 0)
{
    STROBJ so = {};
    so.cGlyphs = (ULONG)text.size();
    so.flAccel = accel;
    so.pwszOrg = const_cast<LPWSTR>(text.c_str());
    return so;
}
STROBJ TextObject(std::wstring &&, FLONG = 0) = delete;
