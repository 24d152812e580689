// A whole card with magnetic tracks and metadata: where the comment and the
// magnetic block sit in the card stream, for every copy.

#include <string.h>

#include "rip/api/kavririp.h"
#include "rip/text/metadata.h"
#include "tests/printer/card_fixture.h"

namespace {

class CardMagnetic : public CardFixture {
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        dm().dwMagTrackFormat[0] = 0x02420204;
        dm().dwMagTrackFormat[1] = 0x04410201;
        dm().dwMagTrackFormat[2] = 0x04410204;
        Build();
        ASSERT_TRUE(OemMetaDataBufsCreate(pdev));
    }
    void TearDown() override
    {
        OemMetaDataBufsDelete(pdev);
        CardFixture::TearDown();
    }
    // Start of graphics (YMCKO, heat 38), the overlay of a white side and the end of page.
    Bytes WhiteGraphics()
    {
        return Packet(Cmd("J") + Bytes{0x07, 0x26}) + PanelBlock("C4,11,0,0;", Records(Full(8), kHeight)) +
               Packet(Cmd("j"));
    }
};

TEST_F(CardMagnetic, EveryCopyHasCommentStartMagneticBlockAndGraphics)
{
    ASSERT_EQ(KavriRipMagEncode(&so, L";123?", 2), 1);
    ASSERT_EQ(KavriRipMagEncode(&so, L"~dHI", 2), 1);
    dm().dmCopies = 2;
    ASSERT_TRUE(Page(WhiteCard));

    // ~ d H I and the NUL, 4 bytes each: the comment of 8 + 20 bytes.
    const Bytes comment = Packet(Cmd("D0020") + Bytes{0x7E, 0, 0, 0, 0x64, 0, 0, 0, 0x48, 0, 0, 0, 0x49, 0, 0, 0, 0, 0, 0, 0});
    // Track 2, ;123? at 75 bpi (derived in the track encoder tests).
    const Bytes track2 = Packet(Cmd("m") + Bytes{0x32, 0x4B, 0x07, 0x00, 0x00, 0xC0, 0x0A, 0x62, 0x7E, 0x02});
    const Bytes card = comment + Packet(Cmd("XZ")) + Packet(Cmd("W")) + track2 + WhiteGraphics();
    EXPECT_EQ(out, Packet(Bytes(512, 0)) + card + card);
}

TEST_F(CardMagnetic, EncodeOnlyCardEndsAfterTheMagneticBlock)
{
    dm().dwFeatureFlags |= 0x40;
    ASSERT_EQ(KavriRipMagEncode(&so, L";123?", 2), 1);
    ASSERT_TRUE(Page(BlackCard));
    const Bytes track2 = Packet(Cmd("m") + Bytes{0x32, 0x4B, 0x07, 0x00, 0x00, 0xC0, 0x0A, 0x62, 0x7E, 0x02});
    EXPECT_EQ(out, Packet(Bytes(512, 0)) + Packet(Cmd("XZ")) + Packet(Cmd("W")) + track2 + Packet(Cmd("i") + Cmd("e")));
}

TEST_F(CardMagnetic, OverlongMetadataFailsTheCardBeforeItsStart)
{
    ASSERT_EQ(KavriRipMagEncode(&so, L"~d", 1), 1);
    for (int i = 0; i < 2497; i++)
        ASSERT_TRUE(OemMetaDataBufsAddChar(pdev, L'x'));
    EXPECT_FALSE(Page(WhiteCard));
    EXPECT_EQ(out, Packet(Bytes(512, 0)));
}

TEST_F(CardMagnetic, TextTheTrackCannotCarryFailsTheCardBeforeAnyByte)
{
    const struct {
        const char *what;
        const wchar_t *text;
    } cases[] = {
        {"lower case", L"%abc?"},
        {"a character whose low byte is a good one", L"%A\x141?"}, // 0x141 would be stored as 'A'
        {"a character whose low byte is zero", L"\x100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A failed card is not counted, so its tracks would run on into the next case's.
        memset(pdev->magTrackBufs.pBuffers, 0, (size_t)pdev->magTrackBufs.count * pdev->magTrackBufs.elemSize);
        pdev->mag = {};
        out.clear();
        ASSERT_EQ(KavriRipMagEncode(&so, L";123?", 2), 1);
        ASSERT_EQ(KavriRipMagEncode(&so, c.text, 1), 1);
        SetLastError(0);
        EXPECT_FALSE(Page(WhiteCard));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
        EXPECT_TRUE(out.empty()) << out.size() << " bytes sent";
    }
}

} // namespace
