// Packet framing, the decimal formatter and memory files sent to the printer.

#include <limits.h>

#include "tests/printer/card_fixture.h"

namespace {

class Packets : public CardFixture {};

TEST_F(Packets, HeaderCarriesTheLengthMostSignificantByteFirst)
{
    BYTE h[8];
    // The result is the header's size: four fixed bytes and a four-byte length.
    EXPECT_EQ(OemHeaderPacketData(h, 0x01020304), 8u);
    EXPECT_EQ(Bytes(h, h + 8), (Bytes{0x1B, 0x5F, 0x30, 0x30, 0x01, 0x02, 0x03, 0x04}));
    ASSERT_TRUE(OemSendHeaderPacket(pdev, PACKET_PANEL, 5));
    EXPECT_EQ(out, (Bytes{0x1B, '_', '0', '0', 0, 0, 0, 5}));
}

TEST_F(Packets, NoHeaderForEmptyLengthsOrTheEndOfPanel)
{
    EXPECT_TRUE(OemSendHeaderPacket(pdev, PACKET_PANEL, 0));
    EXPECT_TRUE(OemSendHeaderPacket(pdev, PACKET_PANEL, -7));
    // A panel's header already counts the four bytes of its end command, so the end gets no header
    // even with a positive length.
    EXPECT_TRUE(OemSendHeaderPacket(pdev, PACKET_END_OF_PANEL, 4));
    EXPECT_TRUE(out.empty());
}

TEST_F(Packets, RefusedWriteIsAWriteFault)
{
    // Zero refuses the very first write.
    failAfterWrites = 0;
    SetLastError(0);
    EXPECT_FALSE(OemSendCommandPacket(pdev, PACKET_END_OF_PAGE, Cmd("j").data(), 4));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
}

TEST_F(Packets, LongToAsciiWritesDigitsWithoutLeadingZeros)
{
    struct Case {
        LONG v;
        const char *text;
    } cases[] = {{0, "0"}, {-15, "-15"}, {26, "26"}, {-1214, "-1214"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case &c : cases) {
        // Twelve bytes just hold the longest text, the eleven characters of -2147483648 and its
        // terminator. The x filling exposes a missing terminator.
        char buf[12];
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(LONGToASCII(c.v, buf), strlen(c.text)) << c.text;
        EXPECT_STREQ(buf, c.text);
    }
}

TEST_F(Packets, OemFileGoesOutOneWritePerBlock)
{
    dm().lRibbonType = 3;
    Build();
    Bytes data(70000);
    // The pattern repeats after 256 bytes, and 65532 is no multiple of that, so a second block
    // read from the wrong place would show.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (BYTE)(i * 7);
    DWORD n = 0;
    ASSERT_TRUE(OemFileWrite(File(0), data.data(), (DWORD)data.size(), &n));
    ASSERT_TRUE(OemSendOemFile(pdev, File(0)));
    // 70000 bytes split into one full block of 65532 and the remaining 4468.
    EXPECT_EQ(writes, (std::vector<unsigned long>{65532, 4468}));
    EXPECT_EQ(out, data);
}

TEST_F(Packets, OemFileEmptyOrMissing)
{
    dm().lRibbonType = 3;
    Build();
    // An empty file succeeds without a write, while a null file is an error.
    EXPECT_TRUE(OemSendOemFile(pdev, File(0)));
    EXPECT_TRUE(out.empty());
    SetLastError(0);
    EXPECT_FALSE(OemSendOemFile(pdev, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

} // namespace
