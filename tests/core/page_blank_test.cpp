// The blank-page query: a side is blank when every spool file of its panels is empty.

#include <gtest/gtest.h>

#include "rip/core/buffer_families.h"
#include "rip/core/memory_file.h"
#include "rip/core/page_flow.h"
#include "rip/platform/platform.h"
#include "rip/ribbons/ribbons.h"
#include "tests/support/device_fixture.h"

namespace {

OemFile *spoolFile(PDEV *pdev, LONG i)
{
    return reinterpret_cast<OemFile *>(pdev->spoolFiles.pBuffers + (size_t)i * pdev->spoolFiles.elemSize);
}

void putByte(PDEV *pdev, LONG i)
{
    const BYTE b = 0x5A;
    DWORD written = 0;
    ASSERT_TRUE(OemFileWrite(spoolFile(pdev, i), &b, 1, &written));
}

TEST(PageBlank, EachSideLooksAtItsOwnPanelsOnly)
{
    DevicePtr pdev;
    pdev->devmode.dwFeatureCaps |= 0x1; // two-sided: spool files for the panels of both sides
    pdev->devmode.dmDuplex = 2;
    ASSERT_TRUE(OemSpoolFilesCreate(pdev));
    const DevMode *dm = &pdev->devmode;
    const LONG front = OemRibbonsGetPanelCount(dm, 0xC1, 1, 0);
    const LONG backFirst = OemRibbonsGetPanelCount(dm, 3, 1, 0);
    const LONG back = OemRibbonsGetPanelCount(dm, 0xC1, 2, 0);
    ASSERT_GT(front, 0);
    ASSERT_GT(back, 0);
    ASSERT_GE(backFirst, front);
    ASSERT_GE(pdev->spoolFiles.count, (DWORD)(backFirst + back));

    EXPECT_TRUE(OemIsPageBlank(pdev, 0));
    EXPECT_TRUE(OemIsPageBlank(pdev, 1));
    // Data in the last panel of the front: the front is no longer blank, the back still is.
    putByte(pdev, front - 1);
    EXPECT_FALSE(OemIsPageBlank(pdev, 0));
    EXPECT_TRUE(OemIsPageBlank(pdev, 1));
    EXPECT_TRUE(OemSpoolFilesReset(pdev));
    // Data in the first panel of the back.
    putByte(pdev, backFirst);
    EXPECT_TRUE(OemIsPageBlank(pdev, 0));
    EXPECT_FALSE(OemIsPageBlank(pdev, 1));
    EXPECT_TRUE(OemIsPageBlank(pdev, 7)); // any side other than 1 is the front
    OemSpoolFilesDelete(pdev);
}

TEST(PageBlank, TooFewSpoolFilesIsInvalidData)
{
    DevicePtr pdev;
    SetLastError(0);
    EXPECT_EQ(pdev->spoolFiles.count, 0u);
    EXPECT_FALSE(OemIsPageBlank(pdev, 0));
    EXPECT_EQ(GetLastError(), 13u);
    SetLastError(0);
    EXPECT_FALSE(OemIsPageBlank(pdev, 1));
    EXPECT_EQ(GetLastError(), 13u);
}

} // namespace
