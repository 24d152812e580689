// The magnetic block as the printer receives it: coercivity, track packet, encode-only command.

#include <gtest/gtest.h>

#include "rip/api/kavririp.h"
#include "rip/mag/magnetics.h"
#include "tests/mag/mag_fixture.h"

namespace {

using namespace magtest;

// Header counts only the payload, so these 4 command bytes get length 4 and the whole packet is 12
// bytes.
const Bytes kHigh = Cat({Header(4), Hex("1B 00 02 57")});
const Bytes kLow = Cat({Header(4), Hex("1B 00 02 77")});
// A bare record without a header, because the packet length depends on what shares the packet. The
// seventh byte, 07, equals the number of bytes after it.
const Bytes kTrack2 = Hex("1B 00 02 6D 32 4B 07 00 00 C0 0A 62 7E 02");
const Bytes kEncodeOnly = Cat({Header(8), Hex("1B 00 02 69 1B 00 02 65")});

// Sets all four conditions that OemMagEncodeOnly checks; EncodeOnlyNeedsAllFourConditions breaks
// them one at a time.
void MakeEncodeOnly(DevMode &dm)
{
    dm.dwPageCaps |= 0x10000;
    dm.dwFeatureCaps |= 0x40;
    dm.dwFeatureFlags |= 0x40;
    dm.dwLamSides = 0;
}

TEST(MagBlock, NoTrackTextSendsOnlyTheCoercivity)
{
    MagDevice d;
    EXPECT_EQ(OemSendMagnetics(d.pdev), TRUE);
    EXPECT_EQ(d.stream, kHigh);
}

TEST(MagBlock, CoercivityVariants)
{
    struct {
        DWORD caps, flags;
        bool sent;
        // Capability bit 0x80 decides whether a command goes out, and the flag with the same value
        // picks the low form. The third case sets the flag without the capability: nothing is
        // sent, yet the call still returns TRUE.
        bool low;
    } cases[] = {{0x80, 0x00, true, false}, {0x80, 0x80, true, true}, {0x00, 0x80, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        MagDevice d;
        d.pdev->devmode.dwFeatureCaps = (d.pdev->devmode.dwFeatureCaps & ~0x80u) | c.caps;
        d.pdev->devmode.dwFeatureFlags = (d.pdev->devmode.dwFeatureFlags & ~0x80u) | c.flags;
        EXPECT_EQ(OemMagLowCoercivity(d.pdev), TRUE);
        EXPECT_EQ(d.stream, c.sent ? (c.low ? kLow : kHigh) : Bytes{});
    }
}

TEST(MagBlock, TrackRecordsGoInOnePacketAfterTheCoercivity)
{
    MagDevice d;
    d.setTrack(2, ";123?");
    d.setTrack(3, ";1?");
    const Bytes track3 = Hex("1B 00 02 6D 33 D2 0B 00*7 C0 0A BF 02");
    EXPECT_EQ(OemSendMagnetics(d.pdev), TRUE);
    // The records are 14 and 18 bytes, so one header announces 32.
    EXPECT_EQ(d.stream, Cat({kHigh, Header((DWORD)(kTrack2.size() + track3.size())), kTrack2, track3}));
}

TEST(MagBlock, EncodeOnlyCardEndsWithTheEncodeOnlyCommand)
{
    MagDevice d;
    MakeEncodeOnly(d.pdev->devmode);
    d.setTrack(2, ";123?");
    // The result counts the payload without its header: 16 bytes reach the stream, 8 are reported.
    // The call writes, so the stream is cleared before the full block is compared.
    EXPECT_EQ(OemMagEncodeOnly(d.pdev), 8);
    d.stream.clear();
    EXPECT_EQ(OemSendMagnetics(d.pdev), TRUE);
    EXPECT_EQ(d.stream, Cat({kHigh, Header(14), kTrack2, kEncodeOnly}));
}

TEST(MagBlock, EncodeOnlyNeedsAllFourConditions)
{
    for (int drop = 0; drop < 4; drop++) {
        SCOPED_TRACE(drop);
        MagDevice d;
        DevMode &dm = d.pdev->devmode;
        MakeEncodeOnly(dm);
        if (drop == 0)
            dm.dwPageCaps &= ~0x10000u;
        if (drop == 1)
            dm.dwFeatureCaps &= ~0x40u;
        if (drop == 2)
            dm.dwFeatureFlags &= ~0x40u;
        if (drop == 3)
            dm.dwLamSides = 1;
        // 0 means not an encode-only card, distinct from 8 when sent and -1 when the write fails.
        EXPECT_EQ(OemMagEncodeOnly(d.pdev), 0);
        EXPECT_TRUE(d.stream.empty());
    }
}

TEST(MagBlock, SecondCopySendsTheKeptRecords)
{
    MagDevice d;
    d.setTrack(2, ";123?");
    ASSERT_EQ(OemSendMagnetics(d.pdev), TRUE);
    // A copy is needed because d.stream refers to the live printer bytes, which are cleared below.
    const Bytes first = d.stream;
    // The texts are not encoded again: the pass-through file already holds the records.
    d.setTrack(2, ";999?");
    d.stream.clear();
    ASSERT_EQ(OemSendMagnetics(d.pdev), TRUE);
    EXPECT_EQ(d.stream, first);
}

TEST(MagBlock, DeviceWithoutEncoderSendsNothing)
{
    MagDevice d;
    d.pdev->devmode.dwPageCaps &= ~0x8000u;
    d.setTrack(2, ";123?");
    EXPECT_EQ(OemSendMagnetics(d.pdev), TRUE);
    EXPECT_TRUE(d.stream.empty());
}

TEST(MagBlock, EncodingFailureStopsAfterTheCoercivity)
{
    MagDevice d;
    d.pdev->devmode.dwMagTrackFormat[1] = 0x04010201; // no character size
    // With encode-only on, a closing command would follow a good track, so its absence shows that
    // the failure ends the block.
    MakeEncodeOnly(d.pdev->devmode);
    d.setTrack(2, ";123?");
    SetLastError(0);
    EXPECT_EQ(OemSendMagnetics(d.pdev), FALSE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(d.stream, kHigh);
}

TEST(MagBlock, WriteFailuresAreWriteFaults)
{
    // The printer stops taking bytes inside each packet in turn.
    for (size_t limit : {2u, 10u, 14u, 30u, 40u}) {
        SCOPED_TRACE(limit);
        MagDevice d;
        MakeEncodeOnly(d.pdev->devmode);
        d.setTrack(2, ";123?");
        // The packets take 12, 22 and 16 bytes. Limits 2 and 10 cut the coercivity header and
        // payload, 14 and 30 the track packet (bytes 12 to 33), and 40 the encode-only header.
        d.writeLimit = limit;
        SetLastError(0);
        EXPECT_EQ(OemSendMagnetics(d.pdev), FALSE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
    }
    MagDevice d;
    MakeEncodeOnly(d.pdev->devmode);
    d.writeLimit = 3;
    EXPECT_EQ(OemMagEncodeOnly(d.pdev), -1);
}

// From the RIP interface to the printer: tracks drawn as text come out as records.
TEST(MagBlock, TracksDrawnThroughTheInterfaceAreEncoded)
{
    MagDevice d;
    HKAVRIRIP h = &d.so;
    ASSERT_EQ(KavriRipMagEncode(h, L";123?", 2), 1);
    EXPECT_EQ(OemSendMagnetics(d.pdev), TRUE);
    // Same bytes as when setTrack fills the buffer directly.
    EXPECT_EQ(d.stream, Cat({kHigh, Header(14), kTrack2}));
}

} // namespace
