/*
 * Gives tests a device record with the printer's default settings, a one-pixel surface bound to
 * it, and a sink for the bytes sent to the printer. Resetting a test device replaces its record,
 * so the surface has to be pointed at the new one afterwards. Geometry and families are set up by
 * separate calls, because a new record has just its self pointers, signature and settings. The
 * sink takes over the global write callback for its lifetime and then puts the earlier one back.
 */
#include "tests/support/device_fixture.h"

#include <gtest/gtest.h>

#include "rip/core/device.h"
#include "rip/core/devmode.h"
#include "rip/platform/platform.h"

namespace {

// The printer every device fixture stands for.
const WCHAR kPrinterName[] = L"KT450cx";

PDEV *NewDevice()
{
    auto *p = static_cast<PDEV *>(GlobalAlloc(GMEM_ZEROINIT, sizeof(PDEV)));
    if (!p) {
        ADD_FAILURE() << "no memory for the device record";
        return nullptr;
    }
    p->pSelf = p->pSelf2 = p;
    p->dwSignature = PDEV_SIGNATURE;
    p->devmode = DefaultDevMode();
    return p;
}

void ReleaseDevice(PDEV *p)
{
    if (!p)
        return;
    // Restores the self pointers and signature in case a test changed them, so the record is
    // released as an intact one.
    p->pSelf = p->pSelf2 = p;
    p->dwSignature = PDEV_SIGNATURE;
    OemPDEVFree(p);
}

} // namespace

DevMode DefaultDevMode()
{
    DevMode dm = {};
    HANDLE h = nullptr;
    if (!OpenPrinterW(kPrinterName, &h, nullptr)) {
        ADD_FAILURE() << "the printer does not open";
        return dm;
    }
    // A record named after the printer, as the device enable makes it.
    EXPECT_TRUE(OemDevModeGetDefault(h, &dm, kPrinterName));
    ClosePrinter(h);
    return dm;
}

DevicePtr::DevicePtr() : p_(NewDevice()) {}

DevicePtr::~DevicePtr() { ReleaseDevice(p_); }

void DevicePtr::reset()
{
    ReleaseDevice(p_);
    p_ = NewDevice();
}

BOOL SetPrinterGeometry(PDEV *pdev)
{
    HANDLE h = nullptr;
    if (!OpenPrinterW(kPrinterName, &h, nullptr))
        return FALSE;
    // The printer handle is lent to the record for this one call, and the record's own handle
    // returns even when the call fails.
    HANDLE kept = pdev->hPrinter;
    pdev->hPrinter = h;
    BOOL ok = OemGetFormMetrics(pdev);
    pdev->hPrinter = kept;
    ClosePrinter(h);
    return ok;
}

bool CreateFamilies(PDEV *pdev, std::initializer_list<FamilyCreate> families)
{
    int position = 0;
    // Families are created in list order and the first failure stops the rest, so a family must
    // come after those it builds on.
    for (FamilyCreate create : families) {
        if (!create(pdev)) {
            ADD_FAILURE() << "family " << position << " of the list is not created";
            return false;
        }
        position++;
    }
    return true;
}

TestDevice::TestDevice() { pointSurface(); }

void TestDevice::reset()
{
    pdev.reset();
    pointSurface();
}

void TestDevice::pointSurface()
{
    so = {};
    so.dhpdev = pdev.get();
    so.sizlBitmap = {1, 1};
    so.cjBits = 4;
    so.pvBits = so.pvScan0 = &pixel;
    // A negative stride marks a bottom-up bitmap; with one line of four bytes both pointers meet
    // on the same pixel.
    so.lDelta = -4;
    so.iBitmapFormat = BMF_32BPP;
    pixel = 0xFFFFFF;
}

PrinterStream::PrinterStream() : savedFunc_(gpWriteFunc), savedParam_(gpWriteParam)
{
    gpWriteFunc = &PrinterStream::Take;
    gpWriteParam = this;
}

// Nested streams must end in reverse order, or a stale callback is put back.
PrinterStream::~PrinterStream()
{
    gpWriteFunc = savedFunc_;
    gpWriteParam = savedParam_;
}

void PrinterStream::clear()
{
    bytes.clear();
    writes.clear();
    failAfterWrites = -1;
    byteLimit = SIZE_MAX;
}

unsigned long PrinterStream::Take(unsigned char *data, unsigned long count, void *param)
{
    auto *s = static_cast<PrinterStream *>(param);
    // Zero refuses the write without recording it; a positive value counts down, and a negative
    // one sets no limit.
    if (s->failAfterWrites == 0)
        return 0;
    if (s->failAfterWrites > 0)
        s->failAfterWrites--;
    // With a byteLimit of 10 and 8 bytes held, a write of 5 takes 2 and returns 2, a short write.
    const size_t room = s->byteLimit > s->bytes.size() ? s->byteLimit - s->bytes.size() : 0;
    const size_t n = count < room ? count : room;
    s->bytes.insert(s->bytes.end(), data, data + n);
    s->writes.push_back((unsigned long)n);
    return (unsigned long)n;
}
