// A device with the default settings and hand-made work buffers for the image pipeline tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "rip/image/image.h"
#include "tests/support/device_fixture.h"

namespace imagetest {

constexpr DWORD kWhite = 0x00FFFFFF;
constexpr DWORD kBlack = 0x00000000;
constexpr DWORD kSentinel = 0xEE;

inline DWORD rgb(DWORD r, DWORD g, DWORD b) { return r | (g << 8) | (b << 16); }

/* Colour ribbons carry the dye dither table first and the threshold matrix behind it. */
inline bool isColourRibbon(LONG r) { return r == 0 || r == 1 || r == 2 || r == -1 || r == -2; }

// The work buffers are the fixture's own, laid out for inspection; the rest is the shared device.
struct ImageDevice : TestDevice {
    std::vector<BYTE> plines = std::vector<BYTE>(10 * RIP_PLINE_SIZE);
    std::vector<BYTE> history = std::vector<BYTE>(2 * 6 * RIP_HISTORY_ROW);
    std::vector<BYTE> dither = std::vector<BYTE>(RIP_DYE_DITHER_SIZE + RIP_THRESHOLD_SIZE);
    // The two error rows, and behind them the room of the page flow's batch of error-diffused lines.
    std::vector<BYTE> errors = std::vector<BYTE>(2 * RIP_ERROR_ROW_SIZE + RIP_RESIN_BATCH_SIZE);
    std::vector<BYTE> faColor = std::vector<BYTE>(RIP_FACOLOR_SIZE);
    std::vector<BYTE> lumin = std::vector<BYTE>(RIP_LUMIN_SIZE);

    explicit ImageDevice(LONG ribbon, DWORD resinDither = 0)
    {
        PDEV &p = *pdev;
        p.devmode.lRibbonType = ribbon;
        p.devmode.dwResinDither = resinDither;
        setMargin(113);

        p.plines = {10, RIP_PLINE_SIZE, plines.data()};
        for (int i = 0; i < 5; i++)
            p.pipe.pCurPLine[i] = plines.data() + i * RIP_PLINE_SIZE;
        p.historyBufs = {6, RIP_HISTORY_ROW, history.data()};
        p.dithrTblBufs = {1, RIP_DYE_DITHER_SIZE + RIP_THRESHOLD_SIZE, dither.data()};
        p.errorDifBufs = {2, RIP_ERROR_ROW_SIZE, errors.data()};
        p.luminTblBufs = {1, RIP_LUMIN_SIZE, lumin.data()};
        OemLuminTblGetData(lumin.data());
        bool dye = isColourRibbon(ribbon) || ribbon == 8;
        if (dye)
            OemDithrTblGetDataDST(dither.data());
        if (ribbon != 8)
            OemDithrTblGetDataODT(dither.data() + (dye ? RIP_DYE_DITHER_SIZE : 0));
        if (OemFAColorGetData(&p, faColor.data()))
            p.faColorBufs = {1, RIP_FACOLOR_SIZE, faColor.data()};
        poison();
    }
    // The buffers go with the vectors, not with the device.
    ~ImageDevice()
    {
        for (BufFamily PDEV::*f : {&PDEV::plines, &PDEV::historyBufs, &PDEV::dithrTblBufs, &PDEV::errorDifBufs,
                                   &PDEV::faColorBufs, &PDEV::luminTblBufs})
            pdev.get()->*f = {};
    }

    /* Form width giving the margin wanted, with no imageable offset. */
    void setMargin(LONG m)
    {
        pdev->szlPaperPx.cx = 751 - m;
        pdev->rcImageablePx = {0, 0, 0, 0};
        pdev->devmode.lOffsetVertical = 0;
    }

    /* Panel lines and lengths a kernel has not written are recognisable. */
    void poison()
    {
        std::fill(plines.begin(), plines.end(), (BYTE)kSentinel);
        for (DWORD &l : pdev->pipe.dwCurPLineLen)
            l = 0xDEAD;
    }

    const BYTE *line(int panel) const { return plines.data() + panel * RIP_PLINE_SIZE; }
    const BYTE *data(int panel) const { return line(panel) + 2; }
    DWORD length(int panel) const { return pdev->pipe.dwCurPLineLen[panel]; }
    bool untouched(int panel) const
    {
        for (int i = 0; i < RIP_PLINE_SIZE; i++)
            if (line(panel)[i] != kSentinel)
                return false;
        return length(panel) == 0xDEAD;
    }

    /* Dot level of a head position of a panel. */
    DWORD level(int panel, DWORD pos) const
    {
        return pos < RIP_PLINE_DATA ? data(panel)[pos] & 15 : data(panel)[pos - RIP_PLINE_DATA] >> 4;
    }

    BYTE *historyRow(int row) { return history.data() + row * RIP_HISTORY_ROW; }
    SHORT *errorRow(int row) { return reinterpret_cast<SHORT *>(errors.data() + row * RIP_ERROR_ROW_SIZE); }

    BOOL rasterize(std::vector<DWORD> &px, DWORD line = 0)
    {
        return OemRasterizePLine(pdev.get(), px.data(), (DWORD)px.size(), ripGetMarginWidth(pdev.get()), 0, line);
    }
};

/*
 * A CR80 line: 634 pixels at margin 113 reach head positions 113..746.  Pixels
 * 0..270 fill the low nibbles of data bytes 113..383, pixels 271..633 the high
 * nibbles of bytes 0..362.  `first` is pixel 0's level, `last` pixel 633's,
 * `mid` every other pixel's.
 */
constexpr DWORD kCr80Pixels = 634;
constexpr DWORD kCr80Margin = 113;
inline std::vector<BYTE> cr80Panel(DWORD mid, DWORD first, DWORD last)
{
    std::vector<BYTE> d(RIP_PLINE_DATA);
    for (int b = 0; b < RIP_PLINE_DATA; b++) {
        DWORD lo = b >= 113 ? mid : 0;
        DWORD hi = b <= 362 ? mid : 0;
        if (b == 113)
            lo = first;
        if (b == 362)
            hi = last;
        d[b] = (BYTE)(lo | (hi << 4));
    }
    return d;
}
inline std::vector<BYTE> cr80Panel(DWORD level) { return cr80Panel(level, level, level); }

inline std::vector<BYTE> dataOf(const ImageDevice &dev, int panel)
{
    return std::vector<BYTE>(dev.data(panel), dev.data(panel) + RIP_PLINE_DATA);
}

} // namespace imagetest
