// The device of the text and metadata tests: default settings, track and
// metadata buffers, and a surface object pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rip/core/buffer_families.h"
#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
#include "tests/support/device_fixture.h"

struct TextDevice : TestDevice {
    // Track buffers of the size given (the real family's is 203) and the real metadata family.
    explicit TextDevice(DWORD trackSize = 203)
    {
        pdev->magTrackBufs = {5, trackSize, static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, 5 * trackSize))};
        EXPECT_TRUE(CreateFamilies(pdev, {OemMetaDataBufsCreate}));
    }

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
