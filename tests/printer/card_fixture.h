// A device with the default settings and card geometry, its line buffers and
// spool files, the printer stream it writes, and builders of the expected
// bytes (packets, commands, spooled line records) written from the stream's
// own layout rules.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "rip/core/buffer_families.h"
#include "rip/core/memory_file.h"
#include "rip/core/pdev.h"
#include "rip/image/compress.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "rip/printer/printer.h"
#include "rip/ribbons/ribbons.h"
#include "tests/support/device_fixture.h"

using Bytes = std::vector<BYTE>;

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes &operator+=(Bytes &a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ESC 00 02 followed by the command text.
inline Bytes Cmd(const std::string &text)
{
    Bytes b;
    b.reserve(3 + text.size());
    b.push_back(0x1B);
    b.push_back(0x00);
    b.push_back(0x02);
    for (char ch : text)
        b.push_back((BYTE)ch);
    return b;
}

// Packet header ESC _ 0 0 with the length most significant byte first.
inline Bytes Header(DWORD n)
{
    return {0x1B, 0x5F, 0x30, 0x30, (BYTE)(n >> 24), (BYTE)(n >> 16), (BYTE)(n >> 8), (BYTE)n};
}
inline Bytes Packet(const Bytes &body) { return Header((DWORD)body.size()) + body; }

// A panel block: one header for the panel start, the data and the 4-byte end of panel.
inline Bytes PanelBlock(const std::string &start, const Bytes &data)
{
    Bytes body = Cmd(start) + data + Cmd("c");
    return Packet(body);
}

// Data bytes with the level on head positions [from, to): position p is the
// low nibble of byte p below 384, the high nibble of byte p - 384 above.
inline Bytes Paint(Bytes d, int level, long from, long to)
{
    for (long p = from; p < to && p < 768; p++) {
        if (p < 0)
            continue;
        if (p < 384)
            d[p] = (BYTE)((d[p] & 0xF0) | level);
        else
            d[p - 384] = (BYTE)((d[p - 384] & 0x0F) | (level << 4));
    }
    return d;
}
inline Bytes DataLine(int level, long from, long to) { return Paint(Bytes(384, 0), level, from, to); }

// The spooled record of a line: 8F, repeat, low nibbles of data bytes 368..382
// moved up, the 384 data bytes, high nibbles of data bytes 0..74 moved down.
inline Bytes Record(const Bytes &data, BYTE repeat)
{
    Bytes r = {0x8F, repeat};
    for (int k = 0; k < 15; k++)
        r.push_back((BYTE)(data[368 + k] << 4));
    r += data;
    for (int k = 0; k < 75; k++)
        r.push_back((BYTE)(data[k] >> 4));
    return r;
}

// Records of one line for lines lines: repeat counts 255 while more than 256 remain.
inline Bytes Records(const Bytes &data, long lines)
{
    Bytes r;
    for (; lines > 0; lines -= 256)
        r += Record(data, (BYTE)((lines > 256 ? 256 : lines) - 1));
    return r;
}

// What a kernel gives for a line and panel: the level across the imageable
// width (0 = a blank line), or -1 for no line at all.
using Kernel = std::function<int(DWORD line, int panel)>;

class CardFixture : public ::testing::Test, protected TestDevice {
protected:
    static constexpr long kWidth = 634;  // imageable width of a CR80 card
    static constexpr long kHeight = 1011; // imageable height

    void SetUp() override { ASSERT_TRUE(SetPrinterGeometry(pdev)); }

    // A fresh device and stream, for tests that loop over cases.
    void Reset()
    {
        TestDevice::reset();
        printer.clear();
        SetUp();
    }

    DevMode &dm() { return pdev->devmode; }

    // Line buffers and spool files of the ribbon, and the track buffers and pass-through
    // file the magnetic block encodes through, as the surface enable creates them.
    void Build()
    {
        ASSERT_TRUE(CreateFamilies(pdev, {OemPLinesCreate, OemSpoolFilesCreate, OemMagTrackBufsCreate, OemPassThruBufsCreate}));
    }

    OemFile *File(DWORD i) { return reinterpret_cast<OemFile *>(pdev->spoolFiles.pBuffers + (size_t)i * pdev->spoolFiles.elemSize); }

    Bytes FileBytes(DWORD i)
    {
        Bytes b;
        OemFileRewind(File(i));
        BYTE *p;
        DWORD n;
        while (OemFileReadBlock(File(i), &p, &n) && n)
            b.insert(b.end(), p, p + n);
        return b;
    }

    long Margin() { return (long)ripGetMarginWidth(pdev); }
    // A line of the level on every dot of the imageable width.
    Bytes Full(int level) { return DataLine(level, Margin(), Margin() + kWidth); }

    // Page start as the page flow does it: the side's spool files erased, compression reset.
    void StartPage()
    {
        bool backPage = (dm().dwFeatureCaps & 1) && dm().dmDuplex != 1 && (pdev->dwPageCount & 1);
        ASSERT_TRUE(OemSpoolFilesReset(pdev));
        OemCompressInitialize(pdev);
        pdev->dwLineNumber = 0;
        memset(backPage ? pdev->dwLeadingBlankBack : pdev->dwLeadingBlankFront, 0, 5 * sizeof(DWORD));
    }

    // One line through the kernels (as given), the compression and the spooling.
    void Line(const Kernel &kernel)
    {
        // The kernels fill the spooled panels of the page's side, no more.
        bool backPage = (dm().dwFeatureCaps & 1) && dm().dmDuplex != 1 && (pdev->dwPageCount & 1);
        LONG panels = OemRibbonsGetPanelCount(&dm(), 65, backPage ? 2 : 1, 0);
        for (int i = 0; i < panels && i < 5; i++) {
            int level = kernel(pdev->dwLineNumber, i);
            if (level < 0 || !pdev->pipe.pCurPLine[i])
                continue;
            BYTE *line = pdev->pipe.pCurPLine[i];
            line[0] = 0x8C;
            line[1] = 0;
            Bytes d = Full(level);
            memcpy(line + 2, d.data(), 384);
            pdev->pipe.dwCurPLineLen[i] = PLINE_LEN;
        }
        OemCompressPLine(pdev);
        OemSpoolPLineData(pdev);
        pdev->dwLineNumber++;
    }

    // A whole card side: every line of the imageable height, page end, the card stream.
    BOOL Page(const Kernel &kernel)
    {
        StartPage();
        for (long y = 0; y < kHeight; y++)
            Line(kernel);
        OemCompressFinalize(pdev);
        BOOL ok = OemSendPage(&so);
        if (ok)
            pdev->dwPageCount++;
        return ok;
    }

    PrinterStream printer;
    Bytes &out = printer.bytes;
    std::vector<unsigned long> &writes = printer.writes;
    long &failAfterWrites = printer.failAfterWrites; // writes accepted before the callback refuses; -1 never
};

// Kernels of the test cards.
inline int WhiteCard(DWORD, int) { return 0; }
inline int BlackCard(DWORD, int) { return 15; }
